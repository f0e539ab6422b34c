// The window as the host of a run: the tick timer, the rate switch, the status lines and
// the error box, each called from a thread of its own as the coordinator calls them.

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "engine/run_values.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/setup/message_boxes.h"

namespace quarnel {

using namespace std::chrono_literals;

// Checks the TForm1 methods a run's coordinator calls from outside the window thread: the tick
// timer, the rate switch, the three status lines and the error box. Each test calls them through
// OnOtherThread and waits on the returned future, while the test thread, acting as the window
// thread, runs the event loop with QTRY_* or qWait. init installs a message-box hook that records
// each BoxCall in boxes_ and answers Ok, so no real box appears, and shows the window. cleanup
// drops the window and the hook and zeroes Quarn.FilePercent, which the timer test changes.
class RunHostTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tickTimerCountsDeliveredTicksAndRefreshesTheDisplay();
    void rateShownFollowsTheLabel();
    void statusLinesReachTheirEdits();
    void errorBoxBlocksTheCallerUntilConfirmed();
    void errorBoxStillQueuedIsReleasedByClosing();
    void errorBoxOpenIsReleasedByClosing();
    void errorBoxAfterClosingReturnsAtOnce();

private:
    // Runs f on a thread of its own, like the coordinator.
    template <typename F>
    std::future<void> OnOtherThread(F f) {
        // std::launch::async forces a new thread; callers either get() the future or wait on it
        // with a timeout.
        return std::async(std::launch::async, f);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> window_;
    std::vector<BoxCall> boxes_;
};

void RunHostTest::init() {
    boxes_.clear();
    SetMessageBoxHook([this](const BoxCall& call) {
        boxes_.push_back(call);
        return QMessageBox::Ok;
    });
    dir_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
    window_->show();
}

void RunHostTest::cleanup() {
    window_.reset();
    dir_.reset();
    SetMessageBoxHook({});
    Quarn.FilePercent = 0;
}

void RunHostTest::tickTimerCountsDeliveredTicksAndRefreshesTheDisplay() {
    OnOtherThread([this] { window_->StartTimer(); }).get();
    // The count starts at 0 whenever the timer starts.
    QCOMPARE(window_->TimerElapsed(), 0);

    Quarn.FilePercent = 42;
    // Each delivered tick copies Quarn.FilePercent into the file bar and adds 100 to the count,
    // which is why it stays a multiple of 100.
    QTRY_COMPARE(window_->AktFile->Position(), 42);
    QTRY_VERIFY(window_->TimerElapsed() >= 300);
    QCOMPARE(window_->TimerElapsed() % 100, 0);

    OnOtherThread([this] { window_->StopTimer(); }).get();
    // Handles any tick queued before the stop, so the count read next is final; the 300 ms wait
    // then shows that neither the count nor the bar moves.
    QCoreApplication::processEvents();
    const std::int32_t stopped_at = window_->TimerElapsed();
    Quarn.FilePercent = 60;
    QTest::qWait(300);
    QCOMPARE(window_->TimerElapsed(), stopped_at);
    QCOMPARE(window_->AktFile->Position(), 42);

    // The next run's timer counts from 0 again.
    OnOtherThread([this] { window_->StartTimer(); }).get();
    QCOMPARE(window_->TimerElapsed(), 0);
    QTRY_COMPARE(window_->AktFile->Position(), 60);
    OnOtherThread([this] { window_->StopTimer(); }).get();
}

void RunHostTest::rateShownFollowsTheLabel() {
    for (bool shown : {true, false, true}) {
        // Each call flips the label; the window starts with it hidden, so the first flip shows it.
        window_->SETKBSECSTATE();
        // seen starts as the opposite of the expected value, so the check fails if the other
        // thread never writes it.
        bool seen = !shown;
        OnOtherThread([this, &seen] { seen = window_->RateShown(); }).get();
        QCOMPARE(seen, shown);
        QCOMPARE(window_->KBSLabel->isVisible(), shown);
    }
}

void RunHostTest::statusLinesReachTheirEdits() {
    OnOtherThread([this] {
        window_->StatusLine(2).Show("Lese");
        window_->StatusLine(1).Show(" Erzeuge Listen ");
        window_->StatusLine(3).Show("Erstelle Liste");
    }).get();
    // The edits change only when the window thread handles the calls, so this waits with the event
    // loop running.
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString(" Erzeuge Listen "));
    QCOMPARE(window_->ToolBar1->StatusInfo2->text(), QString("Lese"));
    QCOMPARE(window_->ToolBar1->statusinfo3->text(), QString("Erstelle Liste"));
}

void RunHostTest::errorBoxBlocksTheCallerUntilConfirmed() {
    std::atomic<bool> returned{false};
    bool checked_while_open = false;
    SetMessageBoxHook([&](const BoxCall& call) {
        boxes_.push_back(call);
        // The box is open: its caller waits, the window goes on.
        QTest::qWait(200);
        checked_while_open = !returned;
        return QMessageBox::Ok;
    });
    auto caller = OnOtherThread([&] {
        window_->ErrorBox(" Mutex Request Error640");
        returned = true;
    });
    QTRY_VERIFY(returned);
    caller.get();
    QVERIFY(checked_while_open);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QCOMPARE(boxes_[0].title, QString("Fehler"));
    QCOMPARE(boxes_[0].text, QString(" Mutex Request Error640"));
}

void RunHostTest::errorBoxStillQueuedIsReleasedByClosing() {
    auto caller = OnOtherThread([this] { window_->ErrorBox(" Sem Close Return code = 6"); });
    // The window thread does not get round to the box before the window closes.
    QCOMPARE(caller.wait_for(200ms), std::future_status::timeout);
    window_->close();
    QCOMPARE(caller.wait_for(5s), std::future_status::ready);
    // Runs anything still queued; boxes_ staying empty shows that closing dropped the queued box.
    QCoreApplication::processEvents();
    QVERIFY(boxes_.empty());
}

void RunHostTest::errorBoxOpenIsReleasedByClosing() {
    SetMessageBoxHook([this](const BoxCall& call) {
        boxes_.push_back(call);
        // The user closes the main window while the box is up.
        window_->close();
        return QMessageBox::Ok;
    });
    // Closing the window from inside the open box must still let the blocked caller return.
    auto caller = OnOtherThread([this] { window_->ErrorBox(" Mutex Release Error288"); });
    QTRY_COMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(caller.wait_for(5s), std::future_status::ready);
    QVERIFY(!window_->isVisible());
}

void RunHostTest::errorBoxAfterClosingReturnsAtOnce() {
    window_->close();
    // With the window already closed, ErrorBox returns without opening a box.
    QCOMPARE(
        OnOtherThread([this] { window_->ErrorBox(" Mutex Close Return code = 6"); }).wait_for(5s),
        std::future_status::ready);
    QCoreApplication::processEvents();
    QVERIFY(boxes_.empty());
}

}  // namespace quarnel

QTEST_MAIN(quarnel::RunHostTest)
#include "run_host_test.moc"
