// Whole harvest runs started from the main window, over small message bases in a temporary
// folder.

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "platform/semaphores.h"
#include "settings/dialog/message_boxes.h"
#include "settings/settings.h"
#include "ui/main_window.h"

namespace quarnel {

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startHarvestsAndTheNextStartReadsTheSettingsAnew();
    void secondStartDuringARunIsRefused();
    void closingDuringARunKeepsTheOldOriginFile();

private:
    std::string Path(const char* name) const { return dir_->filePath(name).toStdString(); }
    void Write(const std::string& path, const std::string& bytes);
    QByteArray Read(const std::string& path);
    // A message base whose origin lines carry the given texts.
    std::string Base(const char* name, const std::vector<std::string>& origins);
    void List(const std::vector<std::string>& bases);
    // Writes the profile: the three files in the test's folder, the given pauses.
    void Profile(const char* origin_file, int main_delay, int quarn_delay);
    void Open();
    void WaitForRunEnd();

    QTemporaryDir sem_dir_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> window_;
    std::vector<BoxCall> boxes_;
};

void WindowRunTest::initTestCase() {
    // The run's semaphore names are system-wide: a namespace of its own keeps this process
    // apart from runs that other tests make at the same time.
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir_.path()));
}

void WindowRunTest::init() {
    boxes_.clear();
    SetMessageBoxHook([this](const BoxCall& call) {
        boxes_.push_back(call);
        return QMessageBox::Ok;
    });
    Quarn.ExcludePauseMs = 0;
    dir_ = std::make_unique<QTemporaryDir>();
}

void WindowRunTest::cleanup() {
    window_.reset();
    dir_.reset();
    SetMessageBoxHook({});
}

void WindowRunTest::Write(const std::string& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

QByteArray WindowRunTest::Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll();
}

std::string WindowRunTest::Base(const char* name, const std::vector<std::string>& origins) {
    std::string bytes = "\x01MSGID: 2:240/1 1\rHallo\r";
    for (const std::string& o : origins)
        bytes += "Text\r--- Editor\r * Origin: " + o + " (2:240/1)\r";
    const std::string path = Path(name);
    Write(path, bytes);
    return path;
}

void WindowRunTest::List(const std::vector<std::string>& bases) {
    std::string bytes;
    for (const std::string& b : bases) bytes += b + "\r\n";
    Write(Path("ORIGL.CFG"), bytes);
}

void WindowRunTest::Profile(const char* origin_file, int main_delay, int quarn_delay) {
    TSettingsRec rec;
    rec.SysDir = dir_->path().toStdString();
    rec.OrigSave = Path(origin_file);
    rec.ConfName = Path("ORIGL.CFG");
    rec.ExcludeName = Path("ORIGIN.EXC");
    rec.Main = main_delay;
    rec.Read = 0;
    rec.Quarn = quarn_delay;
    rec.Event = 0;
    // The window has the profile open once it exists; before that the test opens it.
    const bool own = window_ == nullptr;
    if (own) QCOMPARE(OpenSettings(Path("quarnel.INI")), std::string());
    QCOMPARE(WriteSettings(rec), std::string());
    if (own) CloseSettings();
}

void WindowRunTest::Open() {
    window_ = std::make_unique<TForm1>(Path("quarnel.INI"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void WindowRunTest::WaitForRunEnd() {
    QTRY_VERIFY_WITH_TIMEOUT(window_->HANDLETHREAD->Terminated(), 20000);
}

void WindowRunTest::startHarvestsAndTheNextStartReadsTheSettingsAnew() {
    List({Base("A.SQD", {"Zebra BBS", "alpha point"}), Base("B.JDT", {"Alpha Point", "_under"})});
    Profile("ORIGIN.TXT", 0, 0);
    Open();

    window_->StartBtn->click();
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("3 neue Origins gequarnt "));
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray("_under\r\nalpha point\r\nZebra BBS\r\n"));

    // Settings saved meanwhile (as the setup dialog would) count from the next start on.
    Profile("NEU.TXT", 0, 0);
    List({Base("C.BBS", {"Neu BBS"})});
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("1 neue Origins gequarnt "));
    QCOMPARE(Read(Path("NEU.TXT")), QByteArray("Neu BBS\r\n"));
    QCOMPARE(window_->INIREC.OrigSave, Path("NEU.TXT"));
    QVERIFY(boxes_.empty());
}

void WindowRunTest::secondStartDuringARunIsRefused() {
    std::vector<std::string> bases;
    for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG"})
        bases.push_back(Base(name, {std::string("Board ") + name}));
    List(bases);
    Profile("ORIGIN.TXT", 60, 100);  // six files of 100 ms each at least
    Open();

    window_->Form1OnCommand(kCommandStart);
    QVERIFY(!window_->HANDLETHREAD->Terminated());
    QElapsedTimer refused;
    refused.start();
    window_->Form1OnCommand(kCommandStart);
    QVERIFY(refused.elapsed() >= 60);  // the pause of MainDelay before the box
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kInformation);
    QCOMPARE(boxes_[0].title, QString("Information"));
    QCOMPARE(boxes_[0].text, QString::fromUtf8("Bitte nicht den Knopf bel\xc3\xa4stigen."));

    // Still one run: a second one would have found the run's semaphores taken.
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("6 neue Origins gequarnt "));
    QCOMPARE(boxes_.size(), std::size_t{1});
}

void WindowRunTest::closingDuringARunKeepsTheOldOriginFile() {
    const std::string old_origins = "Alte Box\r\nZweite Box\r\n";
    Write(Path("ORIGIN.TXT"), old_origins);
    std::vector<std::string> bases;
    for (const char* name : {"1.SQD", "2.SQD", "3.SQD", "4.SQD", "5.SQD", "6.SQD", "7.SQD", "8.SQD",
                             "9.SQD", "10.SQD"})
        bases.push_back(Base(name, {std::string("Box ") + name}));
    List(bases);
    Profile("ORIGIN.TXT", 0, 1000);  // ten seconds of reading at least
    Open();

    window_->Form1OnCommand(kCommandStart);
    QTRY_VERIFY(window_->ToolBar1->StatusInfo1->text().startsWith("Lese Origins aus "));

    QElapsedTimer closing;
    closing.start();
    window_->close();
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    QVERIFY(window_->HANDLETHREAD == nullptr);
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray::fromStdString(old_origins));
    // The run's semaphores are gone, so the next program start can run.
    platform::HEV event = 0;
    QCOMPARE(platform::DosOpenEventSem(kReadOriginsEventName, &event), platform::kErrorSemNotFound);
    QVERIFY(boxes_.empty());
}

}  // namespace quarnel

QTEST_MAIN(quarnel::WindowRunTest)
#include "window_run_test.moc"
