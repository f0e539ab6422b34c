// The desktop notification of a run that ended while no window of the program was looked at:
// when it is due and what it says, through a sink of the test's own (no session bus here).

#include "ui/run_notification.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_values.h"
#include "settings/settings.h"
#include "ui/main_window.h"
#include "ui/setup/message_boxes.h"

namespace quarnel {

namespace {

using std::chrono::milliseconds;

// Stands in for the desktop: keeps each notification it is handed in shown, so a test can count
// and read them; shown only empties when a test clears it.
class RecordingSink : public NotificationSink {
public:
    void Notify(const Notification& notification) override { shown.push_back(notification); }
    std::vector<Notification> shown;
};

}  // namespace

class RunNotificationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutABusNothingWaits();
    void dueOnlyForALongRunEndedUnwatched_data();
    void dueOnlyForALongRunEndedUnwatched();
    void windowSendsItWhenARunEndsUnwatched_data();
    void windowSendsItWhenARunEndsUnwatched();

private:
    // Lives as long as the test object and serves as QUARNEL_SEM_DIR whenever the environment sets
    // none.
    QTemporaryDir sem_dir_;
};

void RunNotificationTest::initTestCase() {
    // Set only when empty, so a directory given from outside the test wins.
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir_.path()));
    Quarn.ExcludePauseMs = 0;
}

// A desktop without a session bus (a cron-like session, CI): the notification is dropped at
// once.
void RunNotificationTest::withoutABusNothingWaits() {
    QTemporaryDir dir;
    // A socket path inside a fresh temporary directory cannot exist, so the session bus cannot be
    // reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(dir.filePath("no-such-bus")));
    QElapsedTimer took;
    took.start();
    DesktopNotifications().Notify({"Quarn Vorgang fertig", "1 neue Origins gequarnt"});
    // The notification must give up at once; two seconds is the bound, and on failure the message
    // shows the milliseconds it took.
    QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
}

void RunNotificationTest::dueOnlyForALongRunEndedUnwatched_data() {
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("run_ms");
    QTest::addColumn<bool>("active");
    // An empty title means RunEndNotification must return no notification at all, and then body
    // goes unchecked.
    QTest::addColumn<QString>("title");  // "" for none
    QTest::addColumn<QString>("body");
    QTest::newRow("long, clean") << true << 0 << false << 60000 << false << "Quarn Vorgang fertig"
                                 << "3 neue Origins gequarnt";
    QTest::newRow("long, warnings")
        << true << 2 << false << 10000 << false << "Quarn Vorgang fertig"
        << "3 neue Origins gequarnt\n2 Warnungen: der Laufbericht nennt sie";
    QTest::newRow("long, one warning")
        << true << 1 << false << 10000 << false << "Quarn Vorgang fertig"
        << "3 neue Origins gequarnt\n1 Warnung: der Laufbericht nennt sie";
    QTest::newRow("long, failed")
        << false << 0 << false << 10000 << false
        << "Quarn Vorgang fehlgeschlagen: Origin Datei nicht geschrieben"
        << "Origin Datei /srv/fido/ORIGIN.TXT nicht geladen, nichts gespeichert";
    // The long rows are due at 10000 ms and this one is not at 9999 ms, so a run must last at
    // least 10000 ms to be reported.
    QTest::newRow("just too short") << true << 0 << false << 9999 << false << ""
                                    << "";
    QTest::newRow("window active") << true << 2 << false << 60000 << true << ""
                                   << "";
    QTest::newRow("stopped by the user") << false << 0 << true << 60000 << false << ""
                                         << "";
}

void RunNotificationTest::dueOnlyForALongRunEndedUnwatched() {
    QFETCH(bool, written);
    QFETCH(int, warnings);
    QFETCH(bool, stopped);
    QFETCH(int, run_ms);
    QFETCH(bool, active);
    QFETCH(QString, title);
    QFETCH(QString, body);
    RunReport report;
    report.origin_file = "/srv/fido/ORIGIN.TXT";
    report.origin_file_written = written;
    report.new_origins = 3;
    // A failed write puts the error among the warnings as well; the failed row expects the error
    // text as body, not a count of origins or warnings.
    if (!written) {
        report.error = "Origin Datei /srv/fido/ORIGIN.TXT nicht geladen, nichts gespeichert";
        report.warnings.push_back(report.error);
    }
    // Each warning text differs by its index, e.g. "Message Base /srv/0.SQD fehlt" and
    // "/srv/1.SQD", so none repeats.
    for (int i = 0; i < warnings; ++i)
        report.warnings.push_back("Message Base /srv/" + std::to_string(i) + ".SQD fehlt");
    const std::optional<Notification> shown =
        RunEndNotification(report, stopped, milliseconds(run_ms), active);
    QCOMPARE(shown.has_value(), !title.isEmpty());
    if (!shown) return;
    QCOMPARE(shown->title, title);
    QCOMPARE(shown->body, body);
}

// A real run from the window: the notification goes out when the run ends while no window of
// the program is active, and not while the window is.
void RunNotificationTest::windowSendsItWhenARunEndsUnwatched_data() {
    QTest::addColumn<bool>("watched");
    QTest::newRow("unwatched") << false;
    QTest::newRow("watched") << true;
}

void RunNotificationTest::windowSendsItWhenARunEndsUnwatched() {
    QFETCH(bool, watched);
    // Every message box the window raises is answered Ok at once, so a run never waits on one.
    SetMessageBoxHook([](const BoxCall&) { return QMessageBox::Ok; });
    QTemporaryDir dir;
    // The folder ends in '/', so names below are appended to it directly.
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    {
        QFile base(dir.filePath("A.SQD"));
        QVERIFY(base.open(QIODevice::WriteOnly));
        // One message base with a single origin line, fields ended by CR; the unwatched case
        // expects "1 neue Origins gequarnt" from it.
        base.write("Text\r * Origin: Zebra BBS (2:240/1)\r");
        QFile list(dir.filePath("ORIGL.CFG"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(QByteArray::fromStdString(folder + "A.SQD\r\n"));
    }
    QCOMPARE(OpenSettings(folder + "quarnel.INI"), std::string());
    TSettingsRec rec;
    rec.SysDir = folder;
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    rec.Main = rec.Read = rec.Quarn = rec.Event = 0;
    QCOMPARE(WriteSettings(rec), std::string());
    CloseSettings();

    RecordingSink sink;
    TForm1 window(folder + "quarnel.INI");
    // A threshold of zero makes even this quick run long enough to be reported.
    window.SetNotificationSink(&sink, milliseconds(0));
    if (watched) {
        window.show();
        // Only a shown and active window counts as watched; otherwise the window is never shown.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    window.Form1OnCommand(kCommandStart);
    // The run happens on the window's thread; up to 20 seconds are allowed for it to end.
    QTRY_VERIFY_WITH_TIMEOUT(window.HANDLETHREAD->Terminated(), 20000);
    // Retried until the report says the origin file was written, not checked only once.
    QTRY_VERIFY(window.LastReport().origin_file_written);
    if (watched) {
        QCOMPARE(sink.shown.size(), std::size_t{0});
    } else {
        QCOMPARE(sink.shown.size(), std::size_t{1});
        QCOMPARE(sink.shown[0].title, QString("Quarn Vorgang fertig"));
        QCOMPARE(sink.shown[0].body, QString("1 neue Origins gequarnt"));
    }
    // At the usual threshold this quick run is worth none.
    window.SetNotificationSink(&sink);
    sink.shown.clear();
    window.Form1OnCommand(kCommandStart);
    QTRY_VERIFY_WITH_TIMEOUT(window.HANDLETHREAD->Terminated(), 20000);
    // Gives a notification that is still on its way a moment to reach the sink before asserting
    // there is none.
    QTest::qWait(50);
    QCOMPARE(sink.shown.size(), std::size_t{0});
    // Removes the hook so later tests see real message boxes again.
    SetMessageBoxHook({});
}

}  // namespace quarnel

QTEST_MAIN(quarnel::RunNotificationTest)
#include "run_notification_test.moc"
