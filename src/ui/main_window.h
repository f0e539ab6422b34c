#pragma once

#include <QMainWindow>
#include <QToolBar>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "control/run_host.h"
#include "platform/thread.h"
#include "settings/settings.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quarnel {

class ProgressBar;
class StatusLine;

// Command numbers of the main menu and the start button.
inline constexpr int kCommandStart = 36965;
inline constexpr int kCommandOptions = 36966;
inline constexpr int kCommandRate = 36967;
inline constexpr int kCommandQuit = 32777;

// The status tool bar along the bottom edge of the main window: cyan, bevelled, with the
// three status lines at fixed places.
class TToolBar1 : public QToolBar {
    Q_OBJECT

public:
    explicit TToolBar1(QWidget* parent = nullptr);

    void ToolBar1OnCreate();

    // Owned by the tool bar. StatusInfo1 and StatusInfo2 are read-only.
    QLineEdit* StatusInfo1;
    QLineEdit* StatusInfo2;
    QLineEdit* statusinfo3;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window: start button, the two progress bars, the rate label, the status tool bar
// and the menu. It owns the coordinator's thread object and is the RunHost of every run.
//
// Everything but the RunHost members runs on the window thread. The RunHost members are
// called from the coordinator's thread; they reach the widgets only through queued calls.
class TForm1 : public QMainWindow, public RunHost {
    Q_OBJECT

public:
    // Opens the settings profile at profile_path (empty: the default profile).
    explicit TForm1(const std::string& profile_path = {}, QWidget* parent = nullptr);
    ~TForm1() override;  // Form1OnDestroy, unless closing has already run it

    // Components, owned by the window.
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
    void AKTUALISIERE(const std::string& file_name, std::uint8_t file_percent,
                      std::uint8_t total_percent, std::int32_t rate);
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
    // window is being destroyed or the calling thread's forced end is requested.
    void ErrorBox(const std::string& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The menu's keys reach the menu even while a status line has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildClientArea();
    void FitRateLabel();
    void Form1OnCreate();
    // Releases HANDLETHREAD (ending a running coordinator by force) and closes the profile.
    // Runs once, at the first close or at destruction.
    void Form1OnDestroy();
    void OnTick();

    std::string profile_path_;
    bool destroyed_ = false;

    std::array<std::unique_ptr<quarnel::StatusLine>, 3> status_lines_;

    // The run's tick timer. Lives on the window thread; the coordinator starts and stops it
    // through queued calls.
    QTimer* tick_timer_;
    std::atomic<std::int32_t> elapsed_{0};  // ms of delivered ticks since the last start

    // Mirrors KBSLabel's visibility for the coordinator.
    std::atomic<bool> rate_shown_{false};

    // Error boxes asked for by the coordinator.
    std::mutex box_mu_;
    std::condition_variable box_cv_;
    bool closing_ = false;  // guarded by box_mu_: the window no longer shows boxes

    // What the progress display showed at the last tick; kept for the window's life.
    std::string last_file_name_;
    std::uint8_t last_file_percent_ = 0;
    std::uint8_t last_total_percent_ = 0;
};

}  // namespace quarnel
