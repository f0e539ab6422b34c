#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "control/run_host.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "settings/settings.h"
#include "ui/origins_window.h"
#include "ui/run_notification.h"
#include "ui/run_report.h"
#include "ui/setup/design_units.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quarnel {

class FirstRunNotice;
class ProgressBar;
class ReportWindow;
class StatusLine;

// Command numbers of the main menu and the start button.
inline constexpr int kCommandStart = 36965;
inline constexpr int kCommandOptions = 36966;
inline constexpr int kCommandRate = 36967;
inline constexpr int kCommandQuit = 32777;
inline constexpr int kCommandStop = 36968;
inline constexpr int kCommandOrigins = 36969;
inline constexpr int kCommandReport = 36971;

// Whether the settings profile can be harvested with.
enum class ProfileState {
    kReady,     // it exists and was read
    kNew,       // it does not exist yet: the setup dialog's OK creates it
    kUnusable,  // it cannot be opened (or no place for one was found)
};

// How status line 1 marks the end of the last run.
enum class RunMark {
    kNone,      // no run yet, a run going on, or a clean run
    kWarnings,  // the origin file was written, but the run kept warnings (yellow)
    kFailed,    // the origin file was not written (red), unless the user stopped the run
};

// The status tool bar along the bottom edge of the main window: cyan, bevelled, with the
// three status lines at fixed places (design units). The lines are read-only; a text too
// long for its line is shortened with an ellipsis (StatusField), and each line's tooltip shows
// its whole text; the first line's also sums up the last run's outcome and warnings.
class TToolBar1 : public QToolBar {
    Q_OBJECT

public:
    explicit TToolBar1(DesignUnits units, QWidget* parent = nullptr);

    void ToolBar1OnCreate();

    // Owned by the tool bar.
    QLineEdit* StatusInfo1;
    QLineEdit* StatusInfo2;
    QLineEdit* statusinfo3;

    // The texts the first line's tooltip lists below its own text.
    void SetRunTexts(const QStringList& texts);
    // A click on the first line opens the run report: the pointer says so.
    void SetReportOffered(bool offered);
    void SetRunMark(RunMark mark);
    RunMark Mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateToolTip(QLineEdit* edit);

    QStringList run_texts_;
    RunMark mark_ = RunMark::kNone;
};

// The main window: start button, the two progress bars, the rate label, the status tool bar
// and the menu. It owns the coordinator's thread object and is the RunHost of every run.
//
// Positions and sizes are design units (DesignUnits): at a desktop font larger than the
// one the window was drawn for, the whole window grows so the status lines' usual texts and
// the total bar's "100 %" fit.
//
// When a run ends the window shows its outcome without the user having watched: status
// line 1 is marked (RunMark), its tooltip sums up the outcome and the first warnings, and a
// run that did not write the origin file ends with the error box saying why. After a run
// with warnings or an error, a click on status line 1 (or Program, Run report) opens the
// report window (ReportWindow) with the whole outcome. A run stopped by the user ("Stop
// harvest", Esc) gets no box; the bars turn grey and the file bar and the rate label say it
// was stopped. Closing the window during a run asks first.
//
// A run that took longer than about ten seconds and ends while no window of the program is
// active is announced by a desktop notification with its outcome (RunEndNotification).
//
// While the profile is not ready, a notice at the top of the window says so in place (no
// modal box): where a new profile will be, with a button to the setup dialog, or why the
// profile cannot be used. Start then opens the setup dialog (new profile) or does nothing
// (unusable): a run on the defaults would put its files in whatever folder the program was
// started from.
//
// Everything but the RunHost members runs on the window thread. The RunHost members are
// called from the coordinator's thread; they reach the widgets only through queued calls.
class TForm1 : public QMainWindow, public RunHost {
    Q_OBJECT

public:
    // Opens the settings profile at profile_path (empty: the default profile).
    explicit TForm1(const std::string& profile_path = {}, QWidget* parent = nullptr);
    ~TForm1() override;  // Form1OnDestroy, unless closing has already run it

    // Components, owned by the window. Client is the area below the notice that holds the
    // button, the bars and the labels, at its fixed size.
    FirstRunNotice* Notice;
    QWidget* Client;
    QPushButton* StartBtn;
    ProgressBar* Gesamt;
    ProgressBar* AktFile;
    QLabel* Rechte;
    TToolBar1* ToolBar1;
    QLabel* KBSLabel;

    // The settings as last read from the profile.
    TSettingsRec INIREC;
    // Runs HandleThreadProc; null once the window has been destroyed.
    std::unique_ptr<platform::Thread> HANDLETHREAD;

    void Form1OnCommand(int command);
    // One tick of the run's tick timer.
    void Form1OnTimer();
    // seconds_left: the rest of the run, once it can be estimated (else -1); the rate label
    // shows it beside the rate.
    void AKTUALISIERE(const std::string& file_name, std::uint8_t file_percent,
                      std::uint8_t total_percent, std::int32_t rate,
                      std::int64_t seconds_left = -1);
    void SETKBSECSTATE();

    // The menu item that sends a command; null for numbers no item sends.
    QAction* MenuItem(int command) const;

    // RunHost, called on the coordinator's thread.
    StatusSink& StatusLine(int number) override;
    void StartTimer() override;
    void StopTimer() override;
    std::int32_t TimerElapsed() const override;
    bool RateShown() const override;
    // Waits until the box is confirmed; returns at once, or as soon as it happens, when the
    // window is closing or the run is being stopped.
    void ErrorBox(const std::string& text) override QUARNEL_EXCLUDES(box_mu_);

    // Shows how the run ended: status line 1's mark and tooltip, and for a run that did
    // not write its origin file (and was not stopped by the user) the error box. Called
    // on the window thread once the coordinator has returned.
    void RunEnded(const RunReport& report);

    DesignUnits Units() const { return units_; }
    ProfileState Profile() const { return profile_state_; }
    // The report of the last run that ended (empty before the first).
    const RunReport& LastReport() const { return last_report_; }
    // Whether the last run left something to report (warnings, or no origin file written).
    bool ReportOffered() const { return report_offered_; }
    // Shows the report window of the last run; null until it was first opened.
    void OpenReport();
    // Where the notification of a run that ended unwatched goes, and after how long a run is
    // worth one; null: the desktop's notification service again. The sink is not owned.
    void SetNotificationSink(NotificationSink* sink,
                             std::chrono::milliseconds notify_after = kNotifyAfter);
    ReportWindow* ReportView() const { return report_window_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The menu's keys reach the menu even while a status line has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildClientArea();
    void FitRateLabel();
    void Form1OnCreate();
    // Looks whether the profile exists now and shows or hides the notice.
    // Opens the profile again, so that changes saved by others since count; then
    // UpdateProfileState.
    void RereadProfile();
    void UpdateProfileState();
    // Releases HANDLETHREAD (ending a running coordinator by force) and closes the profile.
    // Runs once, at the first close or at destruction.
    void Form1OnDestroy();
    void OnTick();
    bool RunGoingOn() const;
    // Ends the coordinator's box waits of this run and asks the run to stop.
    void StopRun();
    void BoxConfirmed(std::uint64_t ticket);
    // The bars and the rate label at the end of a run: after a stop they say so.
    void ShowEndOfProgress(bool stopped);
    // Opens the origins window on the profile's files, or brings it to the front.
    void OpenOrigins();
    // The files of the profile as it is now, for the Origins window.
    OriginsWindow::Files OriginsFiles();

    std::string profile_path_;
    DesignUnits units_;
    ProfileState profile_state_ = ProfileState::kReady;
    platform::FileError profile_error_;  // why the profile cannot be used (kUnusable)
    bool destroyed_ = false;
    bool stop_asked_ = false;  // the user stopped the running run
    RunReport last_report_;
    bool last_stopped_ = false;  // the last run was stopped by the user before it wrote
    bool report_offered_ = false;
    ReportWindow* report_window_ = nullptr;  // owned by the window (a child)
    DesktopNotifications desktop_notifications_;
    NotificationSink* notifications_ = &desktop_notifications_;
    std::chrono::milliseconds notify_after_ = kNotifyAfter;
    QElapsedTimer run_clock_;                 // since the last start
    QPointer<OriginsWindow> origins_window_;  // deletes itself when closed

    std::array<std::unique_ptr<quarnel::StatusLine>, 3> status_lines_;

    // The run's tick timer. Lives on the window thread; the coordinator starts and stops it
    // through queued calls.
    QTimer* tick_timer_;
    std::atomic<std::int32_t> elapsed_{0};  // ms of delivered ticks since the last start

    // Mirrors KBSLabel's visibility for the coordinator.
    std::atomic<bool> rate_shown_{false};

    // The coordinator's error boxes: one state under box_mu_. Whoever ends a wait changes
    // it under the lock and wakes box_cv_: the window thread when the user confirms a box,
    // the stop command, closing the window. The coordinator waits once on a predicate.
    struct BoxState {
        std::uint64_t asked = 0;      // boxes the coordinator asked for
        std::uint64_t confirmed = 0;  // the highest ticket the user confirmed
        bool run_stopping = false;    // this run is being stopped: its boxes do not wait
        bool closing = false;         // the window is going: no more boxes
    };
    platform::Mutex box_mu_;
    platform::CondVar box_cv_;
    BoxState box_ QUARNEL_GUARDED_BY(box_mu_);

    // What the progress display showed at the last tick; kept for the window's life.
    std::string last_file_name_;
    std::uint8_t last_file_percent_ = 0;
    std::uint8_t last_total_percent_ = 0;
    std::int32_t last_rate_ = 0;
    // The file bar said the run was stopped: the next tick names the file again.
    bool show_next_name_ = false;
};

}  // namespace quarnel
