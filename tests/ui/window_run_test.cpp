// Whole harvest runs started from the main window, over small message bases in a temporary
// folder.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "platform/semaphores.h"
#include "settings/settings.h"
#include "test_environment.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/report_window.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/pfade_page.h"
#include "ui/setup/setup_dialog.h"

namespace quarnel {

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void processHasItsOwnFoldersAndLanguage();
    void startHarvestsAndTheNextStartReadsTheSettingsAnew();
    void secondStartDuringARunIsRefused();
    void settingsSavedByAnotherWindowCountAtTheNextStart();
    void relativeNamesCountFromTheSystemDirectory();
    void closingDuringARunAsksFirst_data();
    void closingDuringARunAsksFirst();
    void stopEndsTheRunAndKeepsTheOldOriginFile();
    void fileBarNamesTheFileAsItIsOnDisk();
    void outcomeOfARunStaysVisible_data();
    void outcomeOfARunStaysVisible();
    void outcomeIsSummedUpOnStatusLineOne_data();
    void outcomeIsSummedUpOnStatusLineOne();
    void reportWindowShowsTheOutcomeFirst_data();
    void reportWindowShowsTheOutcomeFirst();
    void coordinatorErrorBoxWaitEndsByConfirmOrStop_data();
    void coordinatorErrorBoxWaitEndsByConfirmOrStop();
    void secondHarvestIsToldInOneSentence();
    void runThreadThatCannotStartEndsAsARunThatWroteNothing();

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
    // A run of ten message bases with a pause of a second each, running when this returns.
    void StartSlowRun(const std::string& old_origins);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> window_;
    std::vector<BoxCall> boxes_;
};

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

// Set before the application was made, whatever the caller's shell exported: Qt's own
// folders follow them too.
void WindowRunTest::processHasItsOwnFoldersAndLanguage() {
    QCOMPARE(QString::fromStdString(test::EnvironmentProblems()), QString());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
             qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                .startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QCOMPARE(QDir::homePath(), qEnvironmentVariable("HOME"));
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

// A second window (or a hand edit) saves the same profile while this window is open: this
// window's next start harvests into the files the profile names now, and its setup dialog
// shows them, so that its OK does not put the old names back.
void WindowRunTest::settingsSavedByAnotherWindowCountAtTheNextStart() {
    List({Base("A.SQD", {"Zebra BBS"})});
    Profile("ORIGIN.TXT", 0, 0);
    Open();
    const QString other = dir_->filePath("OTHER.TXT");
    Write(Path("quarnel.new"), "[FileNames]\nQuarnelSysD=" + dir_->path().toStdString() +
                                   "/\nOrigSave=" + other.toStdString() +
                                   "\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n[PRIOR]\n"
                                   "PRI=3\nMain=0\nRead=0\nQuarn=0\nEvent=0\n");
    // Replaced whole, as every writer of a profile does.
    QCOMPARE(std::rename(Path("quarnel.new").c_str(), Path("quarnel.INI").c_str()), 0);

    window_->StartBtn->click();
    WaitForRunEnd();
    QCOMPARE(Read(other.toStdString()), QByteArray("Zebra BBS\r\n"));
    QVERIFY(!QFile::exists(dir_->filePath("ORIGIN.TXT")));

    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        shown = dialog->NoteBook1->Pfade_Page->SaveName->text();
        dialog->OKBtn->click();
    });
    window_->Form1OnCommand(kCommandOptions);
    QCOMPARE(shown, other);
    QVERIFY2(boxes_.empty(), boxes_.empty() ? "" : qPrintable(boxes_[0].text));
}

// The profile names its files relative to the system directory; the program is started
// from another folder, which holds a list file of the same name: the run uses the files in
// the system directory.
void WindowRunTest::relativeNamesCountFromTheSystemDirectory() {
    List({Base("A.SQD", {"Zebra BBS"})});
    TSettingsRec rec;
    rec.SysDir = dir_->path().toStdString();
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    rec.Main = rec.Read = rec.Quarn = rec.Event = 0;
    QCOMPARE(OpenSettings(Path("quarnel.INI")), std::string());
    QCOMPARE(WriteSettings(rec), std::string());
    CloseSettings();
    QTemporaryDir launch;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(launch.path());
    Write(launch.filePath("ORIGL.CFG").toStdString(), Base("B.SQD", {"Falsche Box"}) + "\r\n");

    Open();
    window_->Form1OnCommand(kCommandStart);
    WaitForRunEnd();
    QDir::setCurrent(old_dir);
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("1 neue Origins gequarnt "));
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray("Zebra BBS\r\n"));
    QVERIFY(!QFile::exists(launch.filePath("ORIGIN.TXT")));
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

void WindowRunTest::StartSlowRun(const std::string& old_origins) {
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
    QVERIFY(window_->MenuItem(kCommandStop)->isEnabled());
}

// Closing the window while a run goes on asks first; Yes stops the run at its next safe
// point, quits, and leaves the old origin file, No lets the run go on.
void WindowRunTest::closingDuringARunAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes stops and quits") << true;
    QTest::newRow("no goes on") << false;
}

void WindowRunTest::closingDuringARunAsksFirst() {
    QFETCH(bool, yes);
    const std::string old_origins = "Alte Box\r\nZweite Box\r\n";
    SetMessageBoxHook([this, yes](const BoxCall& call) {
        boxes_.push_back(call);
        return yes ? QMessageBox::Yes : QMessageBox::No;
    });
    StartSlowRun(old_origins);

    QElapsedTimer closing;
    closing.start();
    QTest::keyClick(window_.get(), Qt::Key_X, Qt::AltModifier);  // "Programm Beenden"
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kQuestion);
    QCOMPARE(boxes_[0].title, QString("Information"));
    QCOMPARE(boxes_[0].text,
             QString::fromUtf8("Ein Quarn Vorgang l\xc3\xa4uft noch. Vorgang abbrechen und das "
                               "Programm beenden?\nDie alte Origin Datei bleibt erhalten."));
    if (!yes) {
        QVERIFY(window_->isVisible());
        QVERIFY(!window_->HANDLETHREAD->Terminated());
        window_.reset();  // ends the run without asking, as the program's end does
        QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray::fromStdString(old_origins));
        return;
    }
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    QVERIFY(!window_->isVisible());
    QVERIFY(window_->HANDLETHREAD == nullptr);
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray::fromStdString(old_origins));
    // The run's semaphores are gone, so the next program start can run.
    platform::HEV event = 0;
    QCOMPARE(platform::DosOpenEventSem(kReadOriginsEventName, &event), platform::kErrorSemNotFound);
    QCoreApplication::processEvents();
    QCOMPARE(boxes_.size(), std::size_t{1});  // no error box for a run the user ended
}

void WindowRunTest::stopEndsTheRunAndKeepsTheOldOriginFile() {
    const std::string old_origins = "Alte Box\r\nZweite Box\r\n";
    StartSlowRun(old_origins);
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(window_.get(), Qt::Key_Escape);  // "Quarn Vorgang abbrechen"
    QTRY_VERIFY_WITH_TIMEOUT(window_->HANDLETHREAD->Terminated(), 3000);
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
    QTRY_VERIFY(!window_->MenuItem(kCommandStop)->isEnabled());
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray::fromStdString(old_origins));
    QCOMPARE(window_->ToolBar1->StatusInfo1->text(),
             QString::fromUtf8("Lauf abgebrochen, Origin Datei unver\xc3\xa4ndert"));
    QVERIFY(!window_->LastReport().origin_file_written);
    // Stopped as asked: no error box, no alarm; the bars turn grey where they stood, and the
    // file bar and the rate label say it was stopped.
    QVERIFY(boxes_.empty());
    QCOMPARE(window_->ToolBar1->Mark(), RunMark::kNone);
    QVERIFY(window_->AktFile->Halted());
    QVERIFY(window_->Gesamt->Halted());
    QCOMPARE(window_->AktFile->FilledColour(), ProgressBar::kHaltedFilled);
    QCOMPARE(window_->AktFile->Caption(), QString("Quarn Vorgang abgebrochen"));
    QCOMPARE(window_->KBSLabel->text(), QString("abgebrochen"));
    QVERIFY(!window_->ReportOffered());
    QTest::keyClick(window_.get(), Qt::Key_Escape);  // idle: nothing to stop
    QVERIFY(boxes_.empty());
    Profile("ORIGIN.TXT", 0, 0);
    window_->Form1OnCommand(kCommandStart);
    QVERIFY(!window_->AktFile->Halted());
    QVERIFY(!window_->Gesamt->Halted());
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("10 neue Origins gequarnt "));
    QVERIFY(window_->AktFile->Caption() != QString("Quarn Vorgang abgebrochen"));
}

// The file bar names each message base as it is on disk, letter case and all, while the run
// reads it.
void WindowRunTest::fileBarNamesTheFileAsItIsOnDisk() {
    const std::string base = Base("Area_Mixed.sqd", {"Zebra BBS"});
    List({base});
    Profile("ORIGIN.TXT", 0, 400);  // the file stays current through a few ticks
    Open();
    window_->Form1OnCommand(kCommandStart);
    QTRY_COMPARE(window_->AktFile->Caption(), QString::fromStdString(base));
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("1 neue Origins gequarnt "));
}

// How a run ended stays visible after it: status line 1's mark, its tooltip, and for a run
// that wrote no origin file the error box saying so and why, each text naming its file whole.
void WindowRunTest::outcomeOfARunStaysVisible_data() {
    QTest::addColumn<QString>("origin_file");  // in the test's folder
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("mark");
    QTest::newRow("clean") << "ORIGIN.TXT" << true << static_cast<int>(RunMark::kNone);
    QTest::newRow("origin file in a missing folder")
        << "fehlt/noch/ein/langer/Ordnername/ORIGIN.TXT" << false
        << static_cast<int>(RunMark::kFailed);
}

void WindowRunTest::outcomeOfARunStaysVisible() {
    QFETCH(QString, origin_file);
    QFETCH(bool, written);
    QFETCH(int, mark);
    List({Base("A.SQD", {"Zebra BBS"})});
    Profile(origin_file.toUtf8().constData(), 0, 0);
    Open();
    window_->Form1OnCommand(kCommandStart);
    WaitForRunEnd();
    QTRY_COMPARE(window_->LastReport().origin_file_written, written);
    // A report of "not written" is also the state before the first report arrives: wait for
    // the mark, which only the report sets.
    QTRY_COMPARE(static_cast<int>(window_->ToolBar1->Mark()), mark);
    QLineEdit* line = window_->ToolBar1->StatusInfo1;
    // The tooltip holds the whole text, however narrow the field.
    QVERIFY2(line->toolTip().startsWith(line->text()), qPrintable(line->toolTip()));
    const QString path = QString::fromStdString(Path(origin_file.toUtf8().constData()));
    if (written) {
        QCOMPARE(line->text(), QString("1 neue Origins gequarnt "));
        QCOMPARE(line->toolTip(), line->text());
        QVERIFY(boxes_.empty());
        QCOMPARE(line->palette().color(QPalette::Base),
                 QApplication::palette(line).color(QPalette::Base));
        return;
    }
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QVERIFY2(boxes_[0].text.contains(path), qPrintable(boxes_[0].text));
    QVERIFY2(boxes_[0].text.contains("nichts gespeichert"), qPrintable(boxes_[0].text));
    QVERIFY2(line->toolTip().contains(path), qPrintable(line->toolTip()));
    QCOMPARE(line->palette().color(QPalette::Base), QColor(255, 0, 0));
}

// Status line 1's tooltip sums up how the run ended: the reason first for a run that did not
// write, then the first warnings, then where the whole report is; a run that did not write
// ends with the error box, its reason first. A run the user stopped gets no box and no report.
void WindowRunTest::outcomeIsSummedUpOnStatusLineOne_data() {
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QStringList>("tip");  // below the line's own text
    QTest::addColumn<QString>("box");      // "" for none
    const QString unreadable =
        "Fehler beim Lesen von /srv/fido/msgbase/sehr/tief/AREA0001.SQD: "
        "Permission denied";
    const QString missing = "Message Base /srv/fido/msgbase/AREA0002.SQD fehlt";
    const QString not_loaded =
        "Origin Datei /srv/fido/ORIGIN.TXT nicht geladen, nichts gespeichert";
    const QString click = QString::fromUtf8(
        "Hier klicken (oder Programm, Laufbericht) f\xc3\xbcr den ganzen Bericht.");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve.append(QString("Message Base /srv/%1.SQD fehlt").arg(i));
    QTest::newRow("written, clean")
        << true << false << QStringList{} << QString() << static_cast<int>(RunMark::kNone)
        << QStringList{} << QString();
    QTest::newRow("written with skipped bases")
        << true << false << QStringList{unreadable, missing} << QString()
        << static_cast<int>(RunMark::kWarnings) << QStringList{unreadable, missing, click}
        << QString();
    QTest::newRow("written with many warnings")
        << true << false << twelve << QString() << static_cast<int>(RunMark::kWarnings)
        << twelve.mid(0, 5) + QStringList{"... und 7 weitere Warnungen", click} << QString();
    QTest::newRow("not written") << false << false << QStringList{unreadable, not_loaded}
                                 << not_loaded << static_cast<int>(RunMark::kFailed)
                                 << QStringList{not_loaded, unreadable, click}
                                 << not_loaded +
                                        QString::fromUtf8(
                                            "\n\nDer Lauf traf au\xc3\x9f"
                                            "erdem auf 1 Warnung; der "
                                            "Laufbericht nennt sie (ein Klick auf Statuszeile 1).");
    QTest::newRow("not written, no warnings")
        << false << false << QStringList{not_loaded} << not_loaded
        << static_cast<int>(RunMark::kFailed) << QStringList{not_loaded, click} << not_loaded;
    // The line already says why (a refused run ends with its reason there): the tooltip does
    // not say it twice.
    QTest::newRow("not written, the line shows the reason")
        << false << false << QStringList{unreadable, not_loaded} << not_loaded
        << static_cast<int>(RunMark::kFailed) << QStringList{unreadable, click}
        << not_loaded + QString::fromUtf8(
                            "\n\nDer Lauf traf au\xc3\x9f"
                            "erdem auf 1 Warnung; der "
                            "Laufbericht nennt sie (ein Klick auf Statuszeile 1).");
    QTest::newRow("stopped by the user")
        << false << true
        << QStringList{QString::fromUtf8("Lauf abgebrochen, Origin Datei unver\xc3\xa4ndert")}
        << QString::fromUtf8("Lauf abgebrochen, Origin Datei unver\xc3\xa4ndert")
        << static_cast<int>(RunMark::kNone) << QStringList{} << QString();
}

void WindowRunTest::outcomeIsSummedUpOnStatusLineOne() {
    QFETCH(bool, written);
    QFETCH(bool, stopped);
    QFETCH(QStringList, warnings);
    QFETCH(QString, error);
    QFETCH(int, mark);
    QFETCH(QStringList, tip);
    QFETCH(QString, box);
    if (stopped) {
        StartSlowRun("");
        window_->Form1OnCommand(kCommandStop);
        WaitForRunEnd();
        QTRY_VERIFY(!window_->MenuItem(kCommandStop)->isEnabled());
    } else {
        Profile("ORIGIN.TXT", 0, 0);
        Open();
    }
    RunReport report;
    report.origin_file = "/srv/fido/ORIGIN.TXT";
    report.origin_file_written = written;
    report.error = error.toStdString();
    for (const QString& w : warnings) report.warnings.push_back(w.toStdString());
    const QString line = QByteArray(QTest::currentDataTag()).endsWith("the line shows the reason")
                             ? error
                             : "Letzter Text";
    window_->ToolBar1->StatusInfo1->setText(line);
    window_->RunEnded(report);

    QCOMPARE(static_cast<int>(window_->ToolBar1->Mark()), mark);
    QCOMPARE(window_->ToolBar1->StatusInfo1->toolTip(),
             tip.isEmpty() ? line : line + "\n\n" + tip.join('\n'));
    // A later text of the line keeps the summary in its tooltip.
    window_->ToolBar1->StatusInfo1->setText("Anderer Text");
    QVERIFY(window_->ToolBar1->StatusInfo1->toolTip().endsWith(tip.join('\n')));
    // The report is offered exactly when the tooltip points to it.
    QCOMPARE(window_->ReportOffered(), !tip.isEmpty());
    QCOMPARE(window_->MenuItem(kCommandReport)->isEnabled(), !tip.isEmpty());
    if (box.isEmpty()) {
        QVERIFY(boxes_.empty());
    } else {
        QCOMPARE(boxes_.size(), std::size_t{1});
        QCOMPARE(boxes_[0].kind, BoxKind::kError);
        QCOMPARE(boxes_[0].text, box);
    }
}

// The report of a real run: opened by a click on status line 1 or from the menu, the outcome
// first, then the count, then each warning naming its file; every text may be selected, and
// "Copy all" puts the whole report on the clipboard. A clean run offers none.
void WindowRunTest::reportWindowShowsTheOutcomeFirst_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("open");     // "click", "key", "menu"
    QTest::addColumn<QString>("outcome");  // with <dir> for the test's folder
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("mark");
    const QString written = "Die Origin Datei <dir>/ORIGIN.TXT wurde geschrieben.\n";
    QTest::newRow("clean") << "clean"
                           << ""
                           << "" << QStringList{} << int(RunMark::kNone);
    QTest::newRow("warnings, by a click")
        << "warnings"
        << "click" << written + "1 neue Origins gequarnt"
        << QStringList{"Fehler beim Lesen von <dir>/FEHLT.SQD: <ENOENT>",
                       "Fehler beim Lesen von <dir>/ORDNER.JDT: <EISDIR>"}
        << int(RunMark::kWarnings);
    QTest::newRow("warnings, by Enter on status line 1")
        << "warnings"
        << "key" << written + "1 neue Origins gequarnt"
        << QStringList{"Fehler beim Lesen von <dir>/FEHLT.SQD: <ENOENT>",
                       "Fehler beim Lesen von <dir>/ORDNER.JDT: <EISDIR>"}
        << int(RunMark::kWarnings);
    QTest::newRow("empty base list")
        << "empty list"
        << "menu" << written + "0 neue Origins gequarnt"
        << QStringList{"Die Message-Base Liste <dir>/ORIGL.CFG nennt keine Message Base; nichts "
                       "gelesen"}
        << int(RunMark::kWarnings);
    QTest::newRow("missing base list")
        << "missing list"
        << "menu" << written + "0 neue Origins gequarnt"
        << QStringList{"Kann Message-Base Liste nicht lesen <dir>/ORIGL.CFG: <ENOENT>"}
        << int(RunMark::kWarnings);
    QTest::newRow("failed, from the menu")
        << "failed"
        << "menu"
        << "Die Origin Datei <dir>/fehlt/ORIGIN.TXT wurde nicht geschrieben:\n"
           "Origin Datei <dir>/fehlt/ORIGIN.TXT nicht verwendet, nichts gespeichert: <ENOENT>"
        << QStringList{} << int(RunMark::kFailed);
}

void WindowRunTest::reportWindowShowsTheOutcomeFirst() {
    QFETCH(QString, setup);
    QFETCH(QString, open);
    QFETCH(QString, outcome);
    QFETCH(QStringList, warnings);
    QFETCH(int, mark);
    const QString dir = dir_->path();
    // The system's reasons, in the language the locale gives them.
    const auto filled = [&dir](QString text) {
        return text.replace("<dir>", dir)
            .replace("<ENOENT>", QStringLiteral("Datei oder Verzeichnis nicht gefunden"))
            .replace("<EISDIR>", QStringLiteral("Ist ein Verzeichnis"));
    };
    if (setup == "empty list") {
        List({});
    } else if (setup == "missing list") {
        QFile::remove(QString::fromStdString(Path("ORIGL.CFG")));
    } else if (setup == "clean" || setup == "failed") {
        List({Base("A.SQD", {"Zebra BBS"})});
    } else {
        QVERIFY(QDir(dir).mkdir("ORDNER.JDT"));
        List({Base("A.SQD", {"Zebra BBS"}), Path("FEHLT.SQD"), Path("ORDNER.JDT")});
    }
    Profile(setup == "failed" ? "fehlt/ORIGIN.TXT" : "ORIGIN.TXT", 0, 0);
    Open();
    window_->Form1OnCommand(kCommandStart);
    WaitForRunEnd();
    QTRY_COMPARE(static_cast<int>(window_->ToolBar1->Mark()), mark);
    QLineEdit* line = window_->ToolBar1->StatusInfo1;
    if (setup == "clean") {
        QTRY_VERIFY(!window_->MenuItem(kCommandStop)->isEnabled());
        QVERIFY(!window_->ReportOffered());
        QVERIFY(!window_->MenuItem(kCommandReport)->isEnabled());
        QTest::mouseClick(line, Qt::LeftButton);
        window_->Form1OnCommand(kCommandReport);
        QCOMPARE(window_->ReportView(), nullptr);
        return;
    }
    QTRY_VERIFY(window_->ReportOffered());
    QCOMPARE(line->cursor().shape(), Qt::PointingHandCursor);
    if (open == "click") {
        QTest::mouseClick(line, Qt::LeftButton);
    } else if (open == "key") {
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Return);
    } else {
        QVERIFY(window_->MenuItem(kCommandReport)->isEnabled());
        window_->MenuItem(kCommandReport)->trigger();
    }
    ReportWindow* report = window_->ReportView();
    QVERIFY(report != nullptr);
    QTRY_VERIFY(report->isVisible());
    QCOMPARE(report->windowTitle(), QString("Laufbericht"));
    QCOMPARE(report->Outcome->text(), filled(outcome));
    const QString count[] = {"Keine Warnungen.", "1 Warnung:", "2 Warnungen:"};
    QCOMPARE(report->Count->text(), count[warnings.size()]);
    QCOMPARE(report->Warnings->isVisible(), !warnings.isEmpty());
    QStringList expected;
    for (const QString& w : warnings) expected.append(filled(w));
    // Readers that run at once may meet the problems in any order.
    QStringList shown = report->Warnings->toPlainText().split('\n', Qt::SkipEmptyParts);
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
    // Selectable and copyable, never editable.
    QVERIFY(report->Warnings->isReadOnly());
    QVERIFY(report->Outcome->textInteractionFlags() & Qt::TextSelectableByMouse);
    QApplication::clipboard()->clear();
    report->CopyBtn->click();
    QCOMPARE(QApplication::clipboard()->text(),
             report->Outcome->text() + '\n' + report->Count->text() + '\n' +
                 (warnings.isEmpty() ? QString() : report->Warnings->toPlainText() + '\n'));
    QCOMPARE(window_->findChildren<ReportWindow*>().size(), 1);
    report->CloseBtn->click();
    QTRY_VERIFY(!report->isVisible());
    // The next run starts without the last one's report.
    window_->Form1OnCommand(kCommandStart);
    QVERIFY(!window_->ReportOffered());
    WaitForRunEnd();
}

// A semaphore that cannot be created (a folder stands at its lock file's name): the
// coordinator's error box (" Sem Create Return code = 5") blocks it until the user confirms
// it, or until the run is stopped; either way the run ends and the window takes the next
// start.
void WindowRunTest::coordinatorErrorBoxWaitEndsByConfirmOrStop_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("run stopped") << false;
}

void WindowRunTest::coordinatorErrorBoxWaitEndsByConfirmOrStop() {
    QFETCH(bool, confirm);
    SetMessageBoxHook({});  // real boxes: the wait must end without the hook's answer
    const QString sem_dir = qEnvironmentVariable("QUARNEL_SEM_DIR");
    QDir planted(sem_dir);
    // The lock file an earlier run left (nobody holds it now) gives way to the folder.
    planted.remove("sem-QUARNEL-READ_ORIGINS");
    QVERIFY(planted.mkpath("sem-QUARNEL-READ_ORIGINS"));
    List({Base("A.SQD", {"Zebra BBS"})});
    Profile("ORIGIN.TXT", 0, 0);
    Open();
    window_->Form1OnCommand(kCommandStart);

    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = window_->findChild<QMessageBox*>()) != nullptr && box->isVisible());
    QCOMPARE(box->windowTitle(), QString("Fehler"));
    QCOMPARE(box->text(), QString(" Sem Create Return code = 5"));
    QTest::qWait(200);
    QVERIFY(!window_->HANDLETHREAD->Terminated());  // the coordinator waits for the box

    if (confirm) {
        box->button(QMessageBox::Ok)->click();
    } else {
        // The box is modal, so the stop comes from the program (as closing would), not a key.
        window_->Form1OnCommand(kCommandStop);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window_->HANDLETHREAD->Terminated(), 5000);
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray("(missing)"));
    QTRY_VERIFY(!window_->MenuItem(kCommandStop)->isEnabled());
    if (confirm) {
        // Refused runs end with the box that says why.
        QTRY_VERIFY((box = window_->findChild<QMessageBox*>()) != nullptr && box->isVisible());
        QCOMPARE(box->text(),
                 QString::fromUtf8("Semaphoren-Ordner ") + sem_dir +
                     QString::fromUtf8(" nicht verwendbar: Sperrdatei "
                                       "sem-QUARNEL-READ_ORIGINS: Ist ein Verzeichnis"));
        QCOMPARE(window_->ToolBar1->Mark(), RunMark::kFailed);
        box->button(QMessageBox::Ok)->click();
    } else {
        // Stopped as asked: no second box; the open one may still be read and confirmed.
        QCoreApplication::processEvents();
        QCOMPARE(window_->findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(window_->ToolBar1->Mark(), RunMark::kNone);
        box->button(QMessageBox::Ok)->click();
    }
    QVERIFY(planted.rmdir("sem-QUARNEL-READ_ORIGINS"));
}

// Another harvest of this user holds the run's names: one box with one sentence that names
// that run's process and origin file, the return code in it; no box with the code alone.
void WindowRunTest::secondHarvestIsToldInOneSentence() {
    platform::SetSemaphoreHolderNote("/srv/fido/ORIGIN.TXT");
    platform::HEV held = 0;
    QCOMPARE(platform::DosCreateEventSem(kReadOriginsEventName, &held, 0, false),
             platform::kNoError);
    List({Base("A.SQD", {"Zebra BBS"})});
    Profile("ORIGIN.TXT", 0, 0);
    Open();
    window_->Form1OnCommand(kCommandStart);
    WaitForRunEnd();
    QTRY_VERIFY(!boxes_.empty());
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QCOMPARE(boxes_[0].text,
             QString::fromUtf8("Ein anderer Quarn Vorgang dieses Benutzers l\xc3\xa4uft bereits "
                               "(Prozess %1, Origin Datei /srv/fido/ORIGIN.TXT), dieser Lauf "
                               "beginnt nicht (Sem Create Return code = 285)")
                 .arg(QCoreApplication::applicationPid()));
    QCOMPARE(window_->ToolBar1->StatusInfo1->text(), boxes_[0].text);
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray("(missing)"));
    QCOMPARE(platform::DosCloseEventSem(held), platform::kNoError);
}

void WindowRunTest::runThreadThatCannotStartEndsAsARunThatWroteNothing() {
    List({Base("A.SQD", {"Zebra BBS"})});
    Profile("ORIGIN.TXT", 0, 0);
    Open();
    TestSeams::FailThreadStarts(true);
    window_->Form1OnCommand(kCommandStart);
    TestSeams::FailThreadStarts(false);

    QVERIFY(window_->HANDLETHREAD->Terminated());
    QVERIFY(!window_->MenuItem(kCommandStop)->isEnabled());
    QCOMPARE(window_->ToolBar1->Mark(), RunMark::kFailed);
    const QString why = QString::fromUtf8("Origin Datei ") +
                        QString::fromStdString(Path("ORIGIN.TXT")) +
                        QString::fromUtf8(
                            " nicht verwendet, nichts gespeichert: Lauf nicht "
                            "gestartet, das System gibt keinen Thread (Grenze f"
                            "\xc3\xbcr Threads oder Speicher)");
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QCOMPARE(boxes_[0].text, why);
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), why);
    QCOMPARE(Read(Path("ORIGIN.TXT")), QByteArray("(missing)"));

    window_->Form1OnCommand(kCommandStart);
    WaitForRunEnd();
    QTRY_COMPARE(window_->ToolBar1->StatusInfo1->text(), QString("1 neue Origins gequarnt "));
    QCOMPARE(window_->ToolBar1->Mark(), RunMark::kNone);
}

}  // namespace quarnel

QTEST_MAIN(quarnel::WindowRunTest)
#include "window_run_test.moc"
