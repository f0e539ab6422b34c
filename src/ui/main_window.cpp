#include "ui/main_window.h"

#include <qdrawutil.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/coordinator.h"
#include "control/start_command.h"
#include "engine/run_values.h"
#include "settings/file_names.h"
#include "ui/engine_text.h"
#include "ui/first_run_notice.h"
#include "ui/main_window_texts.h"
#include "ui/origins_window.h"
#include "ui/program_icon.h"
#include "ui/progress_bar.h"
#include "ui/report_window.h"
#include "ui/report_window_texts.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_dialog.h"
#include "ui/status_field.h"
#include "ui/status_line.h"

namespace quarnel {

namespace {

namespace text = main_window_text;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// The window description counts y upwards from the bottom-left corner of the parent's client
// area, in design units; Qt counts pixels downwards from the top-left corner. Each edge is
// scaled on its own, so that things that meet in design units meet on the screen.
QRect FromBottomLeft(const DesignUnits& u, int parent_height, int left, int bottom, int width,
                     int height) {
    const int top = parent_height - u(bottom + height);
    return QRect(u(left), top, u(left + width) - u(left), u(bottom + height) - u(bottom));
}

constexpr int kClientWidth = 425;
constexpr int kClientHeight = 160;
constexpr int kToolBarHeight = 24;
// The frame of the window on the desktop: left 199, bottom 29, 433 x 231.
constexpr int kWindowLeft = 199;
constexpr int kWindowBottom = 29;
constexpr int kWindowHeight = 231;

constexpr int kRateLabelWidth = 47;  // at least

// The exclusion step's last text stays readable this long before the run goes on.
constexpr std::uint32_t kExcludePauseMs = 1000;

// Status line 1's tooltip lists this many of the run's warnings; the report lists them all.
constexpr std::size_t kTipWarnings = 5;

const QColor kBlue(0, 0, 255);
const QColor kCyan(0, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// Pixels a line edit takes beside its text: its frame and margins.
QSize LineEditChrome(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, 200, 100);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    // QLineEdit keeps 2 pixels on either side of the text and 1 above and below it.
    return {200 - contents.width() + 4, 100 - contents.height() + 2};
}

// The smallest factor at which the window's usual texts fit their fields at this font.
DesignUnits WindowUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    QLineEdit edit;
    edit.setFont(font);
    const QSize chrome = LineEditChrome(edit);
    DesignUnits units;
    auto fit_texts = [&](const std::vector<std::string>& texts, int width) {
        for (const std::string& t : texts)
            units.Fit(
                metrics.horizontalAdvance(FromEngine(t, EngineText::kStatus)) + chrome.width(),
                width);
    };
    fit_texts(text::Status1Room(), 155);
    fit_texts(text::Status2Room(), 147);
    fit_texts(text::Status3Room(), 106);
    units.Fit(metrics.height() + chrome.height(), 19);
    units.Fit(metrics.horizontalAdvance(T(text::kFullPercent)) + 2 * ProgressBar::kFrame + 2, 48);
    QLabel rights(UiText(text::kRightsNotice));
    rights.setFont(font);
    units.Fit(rights.sizeHint().width(), 236);
    units.Fit(rights.sizeHint().height(), 16);
    units.Fit(rights.sizeHint().height(), 13);  // KBSLabel
    return units;
}

}  // namespace

TToolBar1::TToolBar1(DesignUnits units, QWidget* parent) : QToolBar(parent) {
    setObjectName("ToolBar1");
    setMovable(false);
    setFloatable(false);
    setToolTip(UiText(text::kToolBarHint));
    setFixedSize(units(kClientWidth), units(kToolBarHeight));
    // The status lines sit at fixed places, so the tool bar's own layout stays empty.
    layout()->setContentsMargins(0, 0, 0, 0);

    auto make_edit = [this, units](const char* name, int left, int width) {
        auto* edit = new StatusField(this);
        edit->setObjectName(name);
        edit->setGeometry(FromBottomLeft(units, height(), left, 2, width, 19));
        // Without a tooltip of its own a field would show the tool bar's hint.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { UpdateToolTip(edit); });
        return edit;
    };
    StatusInfo1 = make_edit("StatusInfo1", 3, 155);
    StatusInfo2 = make_edit("StatusInfo2", 163, 147);
    statusinfo3 = make_edit("statusinfo3", 314, 106);
    int number = 0;
    for (QLineEdit* edit : {StatusInfo1, StatusInfo2, statusinfo3})
        edit->setAccessibleName(
            UiText(text::kStatusLineName, {{"number", QString::number(++number)}}));
    StatusInfo2->setText(UiText(text::kStatus2Initial));
    setTabOrder(StatusInfo1, StatusInfo2);
    setTabOrder(StatusInfo2, statusinfo3);

    ToolBar1OnCreate();
}

void TToolBar1::ToolBar1OnCreate() { StatusInfo1->setText(UiText(text::kStatus1Initial)); }

void TToolBar1::SetRunTexts(const QStringList& texts) {
    run_texts_ = texts;
    UpdateToolTip(StatusInfo1);
}

void TToolBar1::SetReportOffered(bool offered) {
    if (offered) {
        StatusInfo1->setCursor(Qt::PointingHandCursor);
    } else {
        StatusInfo1->unsetCursor();
    }
}

void TToolBar1::UpdateToolTip(QLineEdit* edit) {
    QString tip = edit->text();
    if (edit == StatusInfo1) {
        // A refused run ends with its reason on the line itself: said once is enough.
        QStringList below = run_texts_;
        below.removeAll(tip);
        if (!below.isEmpty()) {
            if (!tip.isEmpty()) tip += u"\n\n";
            tip += below.join(u'\n');
        }
    }
    // An empty tip leaves the tool bar's hint.
    edit->setToolTip(tip);
}

void TToolBar1::SetRunMark(RunMark mark) {
    mark_ = mark;
    if (mark == RunMark::kNone) {
        StatusInfo1->setPalette(QPalette());  // the desktop's colours again
        return;
    }
    QPalette palette = StatusInfo1->palette();
    if (mark == RunMark::kWarnings) {
        palette.setColor(QPalette::Base, kYellow);
        palette.setColor(QPalette::Text, Qt::black);
    } else {
        palette.setColor(QPalette::Base, kRed);
        palette.setColor(QPalette::Text, Qt::white);
    }
    StatusInfo1->setPalette(palette);
}

void TToolBar1::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QBrush fill(kCyan);
    qDrawShadePanel(&painter, rect(), palette(), false, 1, &fill);
}

TForm1::TForm1(const std::string& profile_path, QWidget* parent)
    : QMainWindow(parent), profile_path_(profile_path), units_(WindowUnits(font())) {
    setObjectName("Form1");
    setWindowTitle(T(text::kTitle));
    setWindowIcon(ProgramIcon());
    // No menu to hide the tool bar.
    setContextMenuPolicy(Qt::NoContextMenu);

    BuildMenu();
    BuildClientArea();

    ToolBar1 = new TToolBar1(units_, this);
    addToolBar(Qt::BottomToolBarArea, ToolBar1);

    status_lines_[0] = std::make_unique<quarnel::StatusLine>(ToolBar1->StatusInfo1);
    status_lines_[1] = std::make_unique<quarnel::StatusLine>(ToolBar1->StatusInfo2);
    status_lines_[2] = std::make_unique<quarnel::StatusLine>(ToolBar1->statusinfo3);

    tick_timer_ = new QTimer(this);
    tick_timer_->setObjectName("TickTimer");
    tick_timer_->setInterval(kTickMs);
    tick_timer_->setTimerType(Qt::PreciseTimer);
    connect(tick_timer_, &QTimer::timeout, this, &TForm1::OnTick);

    setTabOrder(StartBtn, ToolBar1->StatusInfo1);
    StartBtn->setFocus();
    // An edit field takes Ctrl+K (delete to the end of the line) and others for itself.
    for (QLineEdit* edit : {ToolBar1->StatusInfo1, ToolBar1->StatusInfo2, ToolBar1->statusinfo3})
        edit->installEventFilter(this);
    // F10 opens the menu bar, as on most desktops; Alt with a menu's letter opens that menu.
    auto* menu_key = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menu_key, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(menuBar()->actions().constFirst()); });
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    Form1OnCreate();

    // The notice, while shown, makes the window taller: it still ends above the screen's
    // bottom edge.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        const int notice = Notice->isHidden() ? 0 : Notice->height();
        move(desktop.left() + kWindowLeft,
             desktop.bottom() + 1 - kWindowBottom - units_(kWindowHeight) - notice);
    }
}

TForm1::~TForm1() { Form1OnDestroy(); }

void TForm1::BuildMenu() {
    auto add_item = [this](QMenu* menu, Msg item, const char* key, int command) {
        QAction* action = menu->addAction(UiText(item));
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, action, command] {
            if (action->isCheckable()) {
                // Qt toggles a checkable item before it reports the trigger; the command
                // sets the check mark itself.
                const QSignalBlocker quiet(action);
                action->setChecked(!action->isChecked());
            }
            Form1OnCommand(command);
        });
        return action;
    };
    QMenu* program = menuBar()->addMenu(UiText(text::kMenuProgram));
    add_item(program, text::kItemStart, text::kKeyStart, kCommandStart);
    // Enabled while a run is going on, so Esc does nothing else meanwhile.
    add_item(program, text::kItemStop, text::kKeyStop, kCommandStop)->setEnabled(false);
    add_item(program, text::kItemOrigins, text::kKeyOrigins, kCommandOrigins);
    add_item(program, text::kItemReport, text::kKeyReport, kCommandReport)->setEnabled(false);
    add_item(program, text::kItemQuit, text::kKeyQuit, kCommandQuit);
    QMenu* setup = menuBar()->addMenu(UiText(text::kMenuSetup));
    add_item(setup, text::kItemOptions, text::kKeyOptions, kCommandOptions);
    add_item(setup, text::kItemRate, text::kKeyRate, kCommandRate)->setCheckable(true);
}

void TForm1::BuildClientArea() {
    // The notice stands above the client area and is hidden while the profile is ready.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Notice = new FirstRunNotice(central);
    Notice->hide();
    connect(Notice->SetUpBtn, &QPushButton::clicked, this,
            [this] { Form1OnCommand(kCommandOptions); });
    auto* client = new QWidget(central);
    client->setObjectName("Client");
    Client = client;
    const int height = units_(kClientHeight);
    client->setFixedSize(units_(kClientWidth), height);
    column->addWidget(Notice);
    column->addWidget(client);
    setCentralWidget(central);

    StartBtn = new QPushButton(UiText(text::kStartButton), client);
    StartBtn->setObjectName("StartBtn");
    QRect start = FromBottomLeft(units_, height, 322, 32, 95, 0);
    start.setTop(start.bottom() + 1 - StartBtn->sizeHint().height());
    StartBtn->setGeometry(start);
    connect(StartBtn, &QPushButton::clicked, this, [this] { Form1OnCommand(kCommandStart); });

    Gesamt = new ProgressBar(Qt::Vertical, ProgressBar::Text::kPercent, kBlue, kCyan, client);
    Gesamt->setObjectName("Gesamt");
    Gesamt->setAccessibleName(UiText(text::kTotalBarName));
    Gesamt->setGeometry(FromBottomLeft(units_, height, 6, 7, 48, 148));

    AktFile = new ProgressBar(Qt::Horizontal, ProgressBar::Text::kCaption, kYellow, kBlue, client);
    AktFile->setObjectName("AktFile");
    AktFile->setAccessibleName(UiText(text::kFileBarName));
    AktFile->SetCaption(UiText(text::kFileBarInitial));
    AktFile->setGeometry(FromBottomLeft(units_, height, 57, 95, 360, 59));

    Rechte = new QLabel(UiText(text::kRightsNotice), client);
    Rechte->setObjectName("Rechte");
    Rechte->setGeometry(FromBottomLeft(units_, height, 87, 8, 236, 16));

    KBSLabel = new QLabel(UiText(text::kRateLabelInitial), client);
    KBSLabel->setObjectName("KBSLabel");
    KBSLabel->setGeometry(FromBottomLeft(units_, height, 80, 38, kRateLabelWidth, 13));
    FitRateLabel();
    KBSLabel->hide();
}

void TForm1::FitRateLabel() {
    // 47 units held "1500 KB/s" in the small font the window was drawn for; with today's
    // fonts and rates the label grows to the right so the whole rate stays readable.
    const int needed = KBSLabel->fontMetrics().horizontalAdvance(KBSLabel->text()) + 2;
    KBSLabel->resize(std::max(units_(kRateLabelWidth), needed), KBSLabel->height());
}

void TForm1::Form1OnCreate() {
    const std::string error = OpenSettings(profile_path_, &profile_error_);
    INIREC = ReadSettings();
    if (!error.empty()) {
        // The window still opens, but harvests nothing until a profile can be read.
        const QString message = FromEngine(error, EngineText::kStatus);
        QTimer::singleShot(0, this, [this, message] { quarnel::ErrorBox(this, message); });
    }
    UpdateProfileState();
    HANDLETHREAD = std::make_unique<platform::Thread>(
        [this] {
            HandleThreadProc(*this);
            // Taken here, before the thread reports terminated, so the next run cannot
            // have started.
            RunReport report = TakeRunReport();
            QMetaObject::invokeMethod(
                this, [this, report = std::move(report)] { RunEnded(report); },
                Qt::QueuedConnection);
        },
        kCoordinatorStack, INIREC.PRI);
}

void TForm1::RereadProfile() {
    // The open profile holds the file as it was read; what another window, a hand edit or
    // the profile's creation elsewhere saved since counts from now on.
    const std::string open = SettingsPath();
    (void)OpenSettings(open.empty() ? profile_path_ : open, &profile_error_);
    UpdateProfileState();
}

void TForm1::UpdateProfileState() {
    if (SettingsPath().empty()) {
        profile_state_ = ProfileState::kUnusable;
        Notice->Show(
            UiText(text::kProfileUnusable,
                   {{"file", FromEngine(profile_error_.file, EngineText::kFileName)},
                    {"reason", FromEngine(profile_error_.reason.Shown(), EngineText::kStatus)}}),
            false, Client->width());
    } else if (!SettingsFileExists()) {
        profile_state_ = ProfileState::kNew;
        Notice->Show(UiText(text::kNoProfileYet,
                            {{"file", FromEngine(SettingsPath(), EngineText::kFileName)}}),
                     true, Client->width());
    } else {
        profile_state_ = ProfileState::kReady;
        Notice->hide();
    }
}

void TForm1::Form1OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    {
        // A coordinator waiting for its error box would never return from the forced end.
        platform::MutexLock lock(&box_mu_);
        box_.closing = true;
    }
    box_cv_.NotifyAll();
    // The boxes of runs go with the window.
    for (QMessageBox* box : findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        if (!box->testAttribute(Qt::WA_DeleteOnClose)) continue;
        box->disconnect();
        box->close();
    }
    tick_timer_->stop();
    HANDLETHREAD.reset();  // ends a running coordinator by force and waits for it
    CloseSettings();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!destroyed_ && RunGoingOn() && !AskYesNo(this, UiText(text::kAskStopAndQuit))) {
        event->ignore();
        return;
    }
    Form1OnDestroy();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Status line 1 leads to the run report: a click, or Enter or Space while it has the focus.
    if (watched == ToolBar1->StatusInfo1 && report_offered_) {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if (click || key) {
            OpenReport();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        for (int command : {kCommandStart, kCommandStop, kCommandOrigins, kCommandReport,
                            kCommandQuit, kCommandOptions, kCommandRate}) {
            // Left unaccepted, the key goes on to the menu item.
            const QAction* item = MenuItem(command);
            if (item->isEnabled() && item->shortcut() == key) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::RunGoingOn() const { return HANDLETHREAD && !HANDLETHREAD->Terminated(); }

void TForm1::Form1OnCommand(int command) {
    switch (command) {
        case kCommandStart:
            if (!HANDLETHREAD) return;
            if (!HANDLETHREAD->Terminated()) {
                (void)platform::DosSleep(static_cast<std::uint32_t>(std::max(Quarn.MainDelay, 0)));
                InformationBox(this, UiText(text::kBusy));
                return;
            }
            RereadProfile();
            // Without a profile the run's names would count from the launch folder: set one up
            // first. The notice says why.
            if (profile_state_ == ProfileState::kNew) {
                Form1OnCommand(kCommandOptions);
                return;
            }
            if (profile_state_ == ProfileState::kUnusable) {
                QApplication::beep();
                return;
            }
            INIREC = ReadSettings();
            CopySettingsToRunValues(INIREC, kExcludePauseMs);
            {
                platform::MutexLock lock(&box_mu_);
                box_.run_stopping = false;
            }
            stop_asked_ = false;
            ToolBar1->SetRunMark(RunMark::kNone);
            ToolBar1->SetRunTexts({});
            report_offered_ = false;
            ToolBar1->SetReportOffered(false);
            MenuItem(kCommandReport)->setEnabled(false);
            AktFile->SetHalted(false);
            Gesamt->SetHalted(false);
            MenuItem(kCommandStop)->setEnabled(true);
            run_clock_.start();
            // At a limit on threads or memory no run starts: it ends as one that wrote
            // nothing, and says why on the first line, as a refused run does.
            if (!HANDLETHREAD->Start()) {
                const RunReport report = NotStartedReport();
                StatusLine(1).Show(report.error);
                RunEnded(report);
            }
            return;
        case kCommandStop:
            if (RunGoingOn()) StopRun();
            return;
        case kCommandReport:
            if (report_offered_) OpenReport();
            return;
        case kCommandOptions: {
            RereadProfile();
            {
                TForm2 dialog(nullptr);
                if (dialog.exec() == kCmdCancel) WarningBox(this, UiText(text::kSettingsNotSaved));
            }
            UpdateProfileState();
            // An open Origins window shows the files the profile names now.
            if (origins_window_) origins_window_->SetFiles(OriginsFiles());
            return;
        }
        case kCommandRate:
            SETKBSECSTATE();
            return;
        case kCommandOrigins:
            OpenOrigins();
            return;
        case kCommandQuit:
            close();
            return;
        default:
            return;
    }
}

OriginsWindow::Files TForm1::OriginsFiles() {
    RereadProfile();
    INIREC = ReadSettings();
    const std::string profile = SettingsPath();
    const auto file = [this, &profile](const std::string& name) {
        return ResolveSettingsName(name, INIREC.SysDir, profile);
    };
    return {file(INIREC.OrigSave), file(INIREC.ExcludeName), {file(INIREC.ConfName), profile}};
}

void TForm1::OpenOrigins() {
    if (!origins_window_) {
        origins_window_ = new OriginsWindow(OriginsFiles(), this);
        origins_window_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // The profile may name other files since it opened (the setup dialog, another window).
        origins_window_->SetFiles(OriginsFiles());
    }
    origins_window_->show();
    origins_window_->raise();
    origins_window_->activateWindow();
}

void TForm1::StopRun() {
    stop_asked_ = true;
    {
        platform::MutexLock lock(&box_mu_);
        box_.run_stopping = true;
    }
    box_cv_.NotifyAll();
    // The coordinator returns at its next pass and ends the workers at their safe points;
    // RunEnded follows.
    HANDLETHREAD->RequestStop();
}

void TForm1::RunEnded(const RunReport& report) {
    if (destroyed_) return;
    last_report_ = report;
    MenuItem(kCommandStop)->setEnabled(false);
    const bool stopped = stop_asked_ && !report.origin_file_written;
    const bool failed = !report.origin_file_written && !stopped;
    last_stopped_ = stopped;
    ShowEndOfProgress(stopped);
    const std::chrono::milliseconds run_time(run_clock_.isValid() ? run_clock_.elapsed() : 0);
    if (const std::optional<Notification> notification = RunEndNotification(
            report, stopped, run_time, QApplication::activeWindow() != nullptr, notify_after_))
        notifications_->Notify(*notification);

    const std::vector<std::string> warnings = WarningsBesideTheError(report);
    report_offered_ = failed || !warnings.empty();
    MenuItem(kCommandReport)->setEnabled(report_offered_);
    ToolBar1->SetReportOffered(report_offered_);
    // An open report shows this run's.
    if (report_window_ != nullptr) report_window_->SetReport(report, stopped);

    // The tooltip: the outcome first, then the first warnings, then where the rest is.
    QStringList texts;
    const QString error = FromEngine(report.error, EngineText::kStatus);
    if (failed && !error.isEmpty()) texts.append(error);
    for (std::size_t i = 0; i < std::min(warnings.size(), kTipWarnings); ++i)
        texts.append(FromEngine(warnings[i], EngineText::kStatus));
    const std::size_t count = WarningCount(report);
    if (count > kTipWarnings) {
        const std::size_t more = count - kTipWarnings;
        texts.append(UiCount(report_text::kMoreWarnings, static_cast<std::int64_t>(more)));
    }
    if (report_offered_) texts.append(UiText(report_text::kClickForReport));
    ToolBar1->SetRunTexts(texts);

    if (report.origin_file_written) {
        ToolBar1->SetRunMark(warnings.empty() ? RunMark::kNone : RunMark::kWarnings);
        return;
    }
    // A run the user stopped ends as asked; every other run that did not write says why,
    // the reason first.
    if (stopped) return;
    ToolBar1->SetRunMark(RunMark::kFailed);
    QString box = error;
    if (count > 0) {
        box += QStringLiteral("\n\n") +
               UiCount(report_text::kAlsoWarnings, static_cast<std::int64_t>(count));
    }
    OpenErrorBox(this, box, [] {});
}

void TForm1::ShowEndOfProgress(bool stopped) {
    if (stopped) {
        AktFile->SetCaption(UiText(text::kFileBarStopped));
        AktFile->SetHalted(true);
        Gesamt->SetHalted(true);
        show_next_name_ = true;
        KBSLabel->setText(UiText(text::kRateStopped));
    } else if (last_rate_ != 0) {
        // The time left is over; the rate stays.
        KBSLabel->setText(QString::number(last_rate_) + T(text::kRateSuffix));
    }
    FitRateLabel();
}

void TForm1::SetNotificationSink(NotificationSink* sink, std::chrono::milliseconds notify_after) {
    notifications_ = sink != nullptr ? sink : &desktop_notifications_;
    notify_after_ = notify_after;
}

void TForm1::OpenReport() {
    if (report_window_ == nullptr) report_window_ = new ReportWindow(this);
    report_window_->SetReport(last_report_, last_stopped_);
    report_window_->show();
    report_window_->raise();
    report_window_->activateWindow();
}

QAction* TForm1::MenuItem(int command) const {
    for (QAction* menu : menuBar()->actions()) {
        if (menu->menu() == nullptr) continue;
        for (QAction* item : menu->menu()->actions())
            if (item->data().toInt() == command) return item;
    }
    return nullptr;
}

void TForm1::SETKBSECSTATE() {
    QAction* item = MenuItem(kCommandRate);
    if (item->isChecked()) {
        item->setChecked(false);
        KBSLabel->hide();
    } else {
        KBSLabel->show();
        item->setChecked(true);
    }
    rate_shown_.store(!KBSLabel->isHidden());
}

void TForm1::OnTick() {
    elapsed_.fetch_add(kTickMs);
    Form1OnTimer();
}

namespace {

// The seconds the rest of the run takes at this rate (KB/s), once there is one to go by;
// else -1.
std::int64_t SecondsLeft(std::int64_t total, std::int64_t read, std::int32_t rate) {
    if (rate <= 0 || total <= 0 || read <= 0 || read >= total) return -1;
    const std::int64_t per_second = std::int64_t{rate} * 1024;
    return (total - read + per_second - 1) / per_second;
}

// "1:05", "1:02:05".
QString Duration(std::int64_t seconds) {
    const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    if (hours > 0) return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds % 60);
    return QString::number(minutes) + u':' + two(seconds % 60);
}

}  // namespace

void TForm1::Form1OnTimer() {
    const std::int32_t rate = Quarn.KBPerSec.load();
    AKTUALISIERE(Quarn.CurrentFile.Get(), Quarn.FilePercent.load(), Quarn.TotalPercent.load(), rate,
                 SecondsLeft(Quarn.BytesTotal.load(), Quarn.BytesRead.load(), rate));
}

void TForm1::AKTUALISIERE(const std::string& file_name, std::uint8_t file_percent,
                          std::uint8_t total_percent, std::int32_t rate,
                          std::int64_t seconds_left) {
    if (file_name != last_file_name_ || show_next_name_)
        AktFile->SetCaption(FromEngine(file_name, EngineText::kFileName));
    show_next_name_ = false;
    // A bar follows only rising values: a new file or a new run starting low leaves it
    // where it is until its value rises again.
    if (file_percent > last_file_percent_) AktFile->SetPosition(file_percent);
    if (total_percent > last_total_percent_) Gesamt->SetPosition(total_percent);
    // The text changes even while the label is hidden, so showing it shows the latest rate.
    if (rate != 0) {
        const QString shown_rate = QString::number(rate);
        KBSLabel->setText(seconds_left < 0
                              ? shown_rate + T(text::kRateSuffix)
                              : UiText(text::kRateAndTimeLeft,
                                       {{"rate", shown_rate}, {"time", Duration(seconds_left)}}));
        FitRateLabel();
    }
    last_total_percent_ = total_percent;
    last_file_percent_ = file_percent;
    last_file_name_ = file_name;
    if (rate != 0) last_rate_ = rate;
}

StatusSink& TForm1::StatusLine(int number) {
    return *status_lines_[static_cast<std::size_t>(std::clamp(number, 1, 3) - 1)];
}

void TForm1::StartTimer() {
    elapsed_.store(0);  // the coordinator reads the counter before the first tick arrives
    QMetaObject::invokeMethod(
        this,
        [this] {
            elapsed_.store(0);  // drops a tick that a stop still in the queue let through
            tick_timer_->start();
        },
        Qt::QueuedConnection);
}

void TForm1::StopTimer() {
    QMetaObject::invokeMethod(
        this, [this] { tick_timer_->stop(); }, Qt::QueuedConnection);
}

std::int32_t TForm1::TimerElapsed() const { return elapsed_.load(); }

bool TForm1::RateShown() const { return rate_shown_.load(); }

void TForm1::ErrorBox(const std::string& text) {
    std::uint64_t ticket = 0;
    {
        platform::MutexLock lock(&box_mu_);
        if (box_.closing || box_.run_stopping) return;
        ticket = ++box_.asked;
    }
    const QString message = FromEngine(text, EngineText::kStatus);
    // The window thread shows the box; the window's destruction drops the queued call and
    // closes an open box, after it has ended this wait.
    QMetaObject::invokeMethod(
        this,
        [this, ticket, message] {
            {
                platform::MutexLock lock(&box_mu_);
                if (box_.closing || box_.run_stopping) return;  // no one waits any more
            }
            OpenErrorBox(this, message, [this, ticket] { BoxConfirmed(ticket); });
        },
        Qt::QueuedConnection);

    // Only the coordinator waits; the workers and the window go on.
    // One wait on the state: confirmed, run stopping or window closing.
    platform::MutexLock lock(&box_mu_);
    while (box_.confirmed < ticket && !box_.closing && !box_.run_stopping) box_cv_.Wait(&box_mu_);
}

void TForm1::BoxConfirmed(std::uint64_t ticket) {
    {
        platform::MutexLock lock(&box_mu_);
        box_.confirmed = std::max(box_.confirmed, ticket);
    }
    box_cv_.NotifyAll();
}

}  // namespace quarnel
