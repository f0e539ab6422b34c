// The first start without a settings profile: the window says so in place and leads to the
// setup dialog, whose OK makes the profile where the notice said; nothing is ever created
// beside the program or in the folder it was started from.

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_values.h"
#include "qt_language.h"
#include "settings/settings.h"
#include "ui/first_run_notice.h"
#include "ui/main_window.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_dialog.h"

namespace quarnel {

namespace {

// The names a first run could leave in a folder: a profile, the origin file, the lists and
// their lock and temporary files.
QStringList RunFilesIn(const QString& folder) {
    QStringList names;
    const QStringList all =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : all) {
        if (name.contains("ORIG", Qt::CaseInsensitive) || name.endsWith(".INI") ||
            name.contains("quarnel", Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

// Presses OK in the setup dialog once it is open, and Cancel when OK left it open; *seen
// tells whether it was.
void PressOkInSetupDialog(bool* seen) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, seen] {
        auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        *seen = true;
        dialog->OKBtn->click();
        if (dialog->isVisible()) dialog->CancelBtn->click();
    });
    poll->start();
}

mode_t Mode(const QString& path) {
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

}  // namespace

class FirstRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noProfileLeadsToTheSetupDialog_data();
    void noProfileLeadsToTheSetupDialog();
    void configFolderThatCannotBeMadeIsNamedWithTheReason();
    void portableProfileBesideTheProgramIsStillRead();
    void unusableProfileHarvestsNothing();

private:
    QTemporaryDir sem_dir_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> launch_;
    QString old_dir_;
    QStringList beside_program_;
    std::vector<BoxCall> boxes_;
};

void FirstRunTest::initTestCase() {
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir_.path()));
    Quarn.ExcludePauseMs = 0;
}

void FirstRunTest::init() {
    boxes_.clear();
    SetMessageBoxHook([this](const BoxCall& call) {
        boxes_.push_back(call);
        return QMessageBox::Ok;
    });
    home_ = std::make_unique<QTemporaryDir>();
    launch_ = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(home_->path()));
    qunsetenv("XDG_CONFIG_HOME");
    old_dir_ = QDir::currentPath();
    QDir::setCurrent(launch_->path());
    beside_program_ = RunFilesIn(QCoreApplication::applicationDirPath());
}

void FirstRunTest::cleanup() {
    SetMessageBoxHook({});
    QDir::setCurrent(old_dir_);
    // Nothing beside the program, nothing in the launch folder.
    QCOMPARE(RunFilesIn(QCoreApplication::applicationDirPath()), beside_program_);
    QCOMPARE(
        QDir(launch_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    launch_.reset();
    home_.reset();
}

// No profile in either default place, or a --profile that does not exist: the notice names
// the profile and offers the setup dialog (so does Start); OK makes the profile there, and the
// window harvests. A profile named in a folder that does not exist is refused at OK, with the
// reason, and nothing is made.
void FirstRunTest::noProfileLeadsToTheSetupDialog_data() {
    QTest::addColumn<QString>("xdg");      // $XDG_CONFIG_HOME below the home; "" unset
    QTest::addColumn<QString>("named");    // --profile below the home; "" none
    QTest::addColumn<QString>("profile");  // where the notice says it goes, below the home
    QTest::addColumn<bool>("by_button");   // the notice's button, else Start
    QTest::addColumn<bool>("made");        // OK makes it
    QTest::newRow("xdg config home") << "xdg"
                                     << ""
                                     << "xdg/quarnel/quarnel.INI" << false << true;
    QTest::newRow("home's config") << ""
                                   << ""
                                   << ".config/quarnel/quarnel.INI" << true << true;
    QTest::newRow("named, missing") << ""
                                    << "sysop/named.INI"
                                    << "sysop/named.INI" << true << true;
    QTest::newRow("named in a missing folder") << ""
                                               << "gibtsnicht/named.INI"
                                               << "gibtsnicht/named.INI" << false << false;
}

void FirstRunTest::noProfileLeadsToTheSetupDialog() {
    QFETCH(QString, xdg);
    QFETCH(QString, named);
    QFETCH(QString, profile);
    QFETCH(bool, by_button);
    QFETCH(bool, made);
    const QDir home(home_->path());
    if (!xdg.isEmpty()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(xdg)));
    if (named.startsWith("sysop/")) QVERIFY(home.mkdir("sysop"));
    const QString place = home.filePath(profile);

    TForm1 window(named.isEmpty() ? std::string()
                                  : QFile::encodeName(home.filePath(named)).toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Profile(), ProfileState::kNew);
    QVERIFY(window.Notice->isVisible());
    QVERIFY2(window.Notice->Text->text().contains(place), qPrintable(window.Notice->Text->text()));
    QVERIFY(window.Notice->Text->text().contains("Ohne Pausen"));
    QVERIFY(window.Notice->SetUpBtn->isVisible());
    QVERIFY(boxes_.empty());  // said in place, not in a box
    const int height_with_notice = window.height();

    bool seen = false;
    PressOkInSetupDialog(&seen);
    if (by_button) {
        window.Notice->SetUpBtn->click();
    } else {
        window.StartBtn->click();
    }
    QVERIFY(seen);
    QVERIFY(window.HANDLETHREAD->Terminated());  // Start ran no harvest

    if (!made) {
        QCOMPARE(boxes_.size(), std::size_t{2});  // OK's refusal, then Cancel's "not saved"
        QCOMPARE(boxes_[0].kind, BoxKind::kError);
        // The files beside it would go to the missing folder: named, with the reason.
        QVERIFY2(boxes_[0].text.contains(QFileInfo(place).path()), qPrintable(boxes_[0].text));
        QVERIFY(!QFileInfo::exists(QFileInfo(place).path()));
        QCOMPARE(window.Profile(), ProfileState::kNew);
        QVERIFY(window.Notice->isVisible());
        return;
    }
    QVERIFY2(boxes_.empty(), boxes_.empty() ? "" : qPrintable(boxes_[0].text));
    QVERIFY(QFileInfo(place).isFile());
    QCOMPARE(window.Profile(), ProfileState::kReady);
    QVERIFY(window.Notice->isHidden());
    QTRY_VERIFY(window.height() < height_with_notice);
    // A folder made for the profile is the user's alone.
    if (named.isEmpty()) QCOMPARE(Mode(QFileInfo(place).path()), mode_t{0700});
    // The lists lie beside it.
    const QString folder = QFileInfo(place).path();
    QVERIFY(QFileInfo(folder + "/ORIGL.CFG").isFile());
    QVERIFY(QFileInfo(folder + "/ORIGIN.EXC").isFile());

    // Now Start harvests: the origin file goes beside the profile as well.
    window.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.HANDLETHREAD->Terminated(), 20000);
    QTRY_VERIFY(QFileInfo(folder + "/ORIGIN.TXT").isFile());
    // The empty list is worth a warning.
    QTRY_COMPARE(window.ToolBar1->Mark(), RunMark::kWarnings);
}

// ~/.config cannot take the new profile's folder (here a file in its place; a read-only one
// is the settings tests' case, as another user): OK names the folder it could not make and
// the system's reason, saves nothing, and the notice stays.
void FirstRunTest::configFolderThatCannotBeMadeIsNamedWithTheReason() {
    test::LanguagePin english("en_US.UTF-8");
    QFile config(home_->filePath(".config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    TForm1 window;
    QCOMPARE(window.Profile(), ProfileState::kNew);
    bool seen = false;
    PressOkInSetupDialog(&seen);
    window.Notice->SetUpBtn->click();
    QVERIFY(seen);
    QCOMPARE(boxes_.size(), std::size_t{2});  // OK's refusal, then Cancel's "not saved"
    QCOMPARE(boxes_[0].text, "The folder " + home_->filePath(".config/quarnel") +
                                 " for the settings profile cannot be made: Not a directory\n"
                                 "Nothing saved.");
    QCOMPARE(window.Profile(), ProfileState::kNew);
    QVERIFY(window.Notice->isVisibleTo(&window));
}

// A profile that already lies beside the program (a portable copy) is read as before.
void FirstRunTest::portableProfileBesideTheProgramIsStillRead() {
    const QString beside = QFile::decodeName(
        ProfilePathForExecutable(
            QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString())
            .c_str());
    QVERIFY2(!QFileInfo::exists(beside), qPrintable(beside));
    QTemporaryDir files;
    {
        QFile portable(beside);
        QVERIFY(portable.open(QIODevice::WriteOnly));
        portable.write("[FileNames]\nQuarnelSysD=" + QFile::encodeName(files.path()) +
                       "/\nOrigSave=PORTABLE.TXT\n");
    }
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{beside};
    // One in the configuration folder as well: the one beside the program comes first.
    QVERIFY(QDir(home_->path()).mkpath(".config/quarnel"));
    QFile config(home_->filePath(".config/quarnel/quarnel.INI"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[FileNames]\nOrigSave=CONFIG.TXT\n");
    config.close();

    TForm1 window;
    QCOMPARE(window.Profile(), ProfileState::kReady);
    QVERIFY(window.Notice->isHidden());
    QCOMPARE(QFile::decodeName(SettingsPath().c_str()), beside);
    QCOMPARE(window.INIREC.OrigSave, std::string("PORTABLE.TXT"));
    QVERIFY(boxes_.empty());
}

// A profile that cannot be opened (a folder in its place): the box says so, the notice says
// why, and Start harvests nothing, since the names would count from the launch folder.
void FirstRunTest::unusableProfileHarvestsNothing() {
    const QString folder = home_->filePath("profile.INI");
    QVERIFY(QDir().mkdir(folder));
    TForm1 window(QFile::encodeName(folder).toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Profile(), ProfileState::kUnusable);
    QVERIFY(window.Notice->isVisible());
    QVERIFY(window.Notice->SetUpBtn->isHidden());
    QVERIFY2(window.Notice->Text->text().contains(folder), qPrintable(window.Notice->Text->text()));
    QTRY_COMPARE(boxes_.size(), std::size_t{1});
    window.Form1OnCommand(kCommandStart);
    QTest::qWait(100);
    QVERIFY(window.HANDLETHREAD->Terminated());
    QCOMPARE(boxes_.size(), std::size_t{1});
}

}  // namespace quarnel

QTEST_MAIN(quarnel::FirstRunTest)
#include "first_run_test.moc"
