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
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "control/coordinator.h"
#include "control/start_command.h"
#include "engine/run_values.h"
#include "settings/dialog/message_boxes.h"
#include "settings/dialog/setup_dialog.h"
#include "ui/engine_text.h"
#include "ui/main_window_texts.h"
#include "ui/progress_bar.h"
#include "ui/status_line.h"

namespace quarnel {

namespace {

namespace text = main_window_text;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// The window description counts y upwards from the bottom-left corner of the parent's client
// area; Qt counts downwards from the top-left corner.
QRect FromBottomLeft(int parent_height, int left, int bottom, int width, int height) {
    return QRect(left, parent_height - bottom - height, width, height);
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

const QColor kBlue(0, 0, 255);
const QColor kCyan(0, 255, 255);
const QColor kYellow(255, 255, 0);

}  // namespace

TToolBar1::TToolBar1(QWidget* parent) : QToolBar(parent) {
    setObjectName("ToolBar1");
    setMovable(false);
    setFloatable(false);
    setToolTip(T(text::kToolBarHint));
    setFixedSize(kClientWidth, kToolBarHeight);
    // The status lines sit at fixed places, so the tool bar's own layout stays empty.
    layout()->setContentsMargins(0, 0, 0, 0);

    auto make_edit = [this](const char* name, int left, int width, bool read_only) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(read_only);
        edit->setGeometry(FromBottomLeft(kToolBarHeight, left, 2, width, 19));
        return edit;
    };
    StatusInfo1 = make_edit("StatusInfo1", 3, 155, true);
    StatusInfo2 = make_edit("StatusInfo2", 163, 147, true);
    statusinfo3 = make_edit("statusinfo3", 314, 106, false);
    StatusInfo2->setText(T(text::kStatus2Initial));
    setTabOrder(StatusInfo1, StatusInfo2);
    setTabOrder(StatusInfo2, statusinfo3);

    ToolBar1OnCreate();
}

void TToolBar1::ToolBar1OnCreate() { StatusInfo1->setText(T(text::kStatus1Initial)); }

void TToolBar1::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QBrush fill(kCyan);
    qDrawShadePanel(&painter, rect(), palette(), false, 1, &fill);
}

TForm1::TForm1(const std::string& profile_path, QWidget* parent)
    : QMainWindow(parent), profile_path_(profile_path) {
    setObjectName("Form1");
    setWindowTitle(T(text::kTitle));
    setWindowIcon(QIcon::fromTheme("quarnel"));
    // No menu to hide the tool bar.
    setContextMenuPolicy(Qt::NoContextMenu);

    BuildMenu();
    BuildClientArea();

    ToolBar1 = new TToolBar1(this);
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
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.left() + kWindowLeft, desktop.bottom() + 1 - kWindowBottom - kWindowHeight);
    }

    Form1OnCreate();
}

TForm1::~TForm1() { Form1OnDestroy(); }

void TForm1::BuildMenu() {
    auto add_item = [this](QMenu* menu, const char* item, const char* key, int command) {
        QAction* action = menu->addAction(T(item));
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
    QMenu* program = menuBar()->addMenu(T(text::kMenuProgram));
    add_item(program, text::kItemStart, text::kKeyStart, kCommandStart);
    add_item(program, text::kItemQuit, text::kKeyQuit, kCommandQuit);
    QMenu* setup = menuBar()->addMenu(T(text::kMenuSetup));
    add_item(setup, text::kItemOptions, text::kKeyOptions, kCommandOptions);
    add_item(setup, text::kItemRate, text::kKeyRate, kCommandRate)->setCheckable(true);
}

void TForm1::BuildClientArea() {
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    StartBtn = new QPushButton(T(text::kStartButton), client);
    StartBtn->setObjectName("StartBtn");
    StartBtn->setGeometry(
        FromBottomLeft(kClientHeight, 322, 32, 95, StartBtn->sizeHint().height()));
    connect(StartBtn, &QPushButton::clicked, this, [this] { Form1OnCommand(kCommandStart); });

    Gesamt = new ProgressBar(Qt::Vertical, ProgressBar::Text::kPercent, kBlue, kCyan, client);
    Gesamt->setObjectName("Gesamt");
    Gesamt->setGeometry(FromBottomLeft(kClientHeight, 6, 7, 48, 148));

    AktFile = new ProgressBar(Qt::Horizontal, ProgressBar::Text::kCaption, kYellow, kBlue, client);
    AktFile->setObjectName("AktFile");
    AktFile->SetCaption(T(text::kFileBarInitial));
    AktFile->setGeometry(FromBottomLeft(kClientHeight, 57, 95, 360, 59));

    Rechte = new QLabel(T(text::kRightsNotice), client);
    Rechte->setObjectName("Rechte");
    Rechte->setGeometry(FromBottomLeft(kClientHeight, 87, 8, 236, 16));

    KBSLabel = new QLabel(T(text::kRateLabelInitial), client);
    KBSLabel->setObjectName("KBSLabel");
    KBSLabel->setGeometry(FromBottomLeft(kClientHeight, 80, 38, kRateLabelWidth, 13));
    FitRateLabel();
    KBSLabel->hide();
}

void TForm1::FitRateLabel() {
    // 47 pixels held "1500 KB/s" in the small font the window was drawn for; with today's
    // fonts and rates the label grows to the right so the whole rate stays readable.
    const int needed = KBSLabel->fontMetrics().horizontalAdvance(KBSLabel->text()) + 2;
    KBSLabel->resize(std::max(kRateLabelWidth, needed), KBSLabel->height());
}

void TForm1::Form1OnCreate() {
    const std::string error = OpenSettings(profile_path_);
    INIREC = ReadSettings();
    if (!error.empty()) {
        // The window still works with the default settings; saving them will fail too.
        const QString message = FromEngine(error, EngineText::kStatus);
        QTimer::singleShot(0, this, [this, message] { quarnel::ErrorBox(this, message); });
    }
    HANDLETHREAD = std::make_unique<platform::Thread>([this] { HandleThreadProc(*this); },
                                                      kCoordinatorStack, INIREC.PRI);
}

void TForm1::Form1OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    {
        // A coordinator waiting for its error box would never return from the forced end.
        std::lock_guard lock(box_mu_);
        closing_ = true;
    }
    box_cv_.notify_all();
    tick_timer_->stop();
    HANDLETHREAD.reset();  // ends a running coordinator by force and waits for it
    CloseSettings();
}

void TForm1::closeEvent(QCloseEvent* event) {
    Form1OnDestroy();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        for (int command : {kCommandStart, kCommandQuit, kCommandOptions, kCommandRate}) {
            // Left unaccepted, the key goes on to the menu item.
            if (MenuItem(command)->shortcut() == key) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Form1OnCommand(int command) {
    switch (command) {
        case kCommandStart:
            if (!HANDLETHREAD) return;
            if (!HANDLETHREAD->Terminated()) {
                (void)platform::DosSleep(static_cast<std::uint32_t>(std::max(Quarn.MainDelay, 0)));
                InformationBox(this, T(text::kBusy));
                return;
            }
            INIREC = ReadSettings();
            CopySettingsToRunValues(INIREC, kExcludePauseMs);
            HANDLETHREAD->Start();
            return;
        case kCommandOptions: {
            TForm2 dialog(nullptr);
            if (dialog.exec() == kCmdCancel) WarningBox(this, T(text::kSettingsNotSaved));
            return;
        }
        case kCommandRate:
            SETKBSECSTATE();
            return;
        case kCommandQuit:
            close();
            return;
        default:
            return;
    }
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

void TForm1::Form1OnTimer() {
    AKTUALISIERE(Quarn.CurrentFile.Get(), Quarn.FilePercent.load(), Quarn.TotalPercent.load(),
                 Quarn.KBPerSec.load());
}

void TForm1::AKTUALISIERE(const std::string& file_name, std::uint8_t file_percent,
                          std::uint8_t total_percent, std::int32_t rate) {
    if (file_name != last_file_name_)
        AktFile->SetCaption(FromEngine(file_name, EngineText::kFileName));
    // A bar follows only rising values: a new file or a new run starting low leaves it
    // where it is until its value rises again.
    if (file_percent > last_file_percent_) AktFile->SetPosition(file_percent);
    if (total_percent > last_total_percent_) Gesamt->SetPosition(total_percent);
    // The text changes even while the label is hidden, so showing it shows the latest rate.
    if (rate != 0) {
        KBSLabel->setText(QString::number(rate) + T(text::kRateSuffix));
        FitRateLabel();
    }
    last_total_percent_ = total_percent;
    last_file_percent_ = file_percent;
    last_file_name_ = file_name;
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
    auto confirmed = std::make_shared<bool>(false);  // guarded by box_mu_
    {
        std::lock_guard lock(box_mu_);
        if (closing_) return;
    }
    const QString message = FromEngine(text, EngineText::kStatus);
    QPointer<TForm1> self(this);
    QMetaObject::invokeMethod(
        this,
        [this, self, confirmed, message] {
            {
                std::lock_guard lock(box_mu_);
                if (closing_) return;
            }
            quarnel::ErrorBox(this, message);  // beeps first
            if (!self) return;                 // the window went while the box was open
            {
                std::lock_guard lock(box_mu_);
                *confirmed = true;
            }
            box_cv_.notify_all();
        },
        Qt::QueuedConnection);

    // Only the coordinator waits; the workers and the window go on. A forced end of the
    // coordinator's thread must not wait for a user who may never answer.
    std::unique_lock lock(box_mu_);
    while (!*confirmed && !closing_ && !platform::StopRequested())
        box_cv_.wait_for(lock, std::chrono::milliseconds(50));
}

}  // namespace quarnel
