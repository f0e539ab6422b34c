// Takes the pictures in docs/ in a real X window (tools/screenshots.sh runs it under Xvfb):
// the first start without a profile, the main window after a harvest of the examples that met
// a message base it cannot read and a missing one, with status line 1's tooltip open, the
// report of that run, the origins window after it, and the setup dialog's three pages.
//
//   screenshots --out DIR [--language en|de] [--point-size N] [--suffix TEXT]
//
// --language chooses the texts (default: as the environment asks), so the process's locale
// can stay neutral; --point-size sets the desktop font's size (default: as the desktop has
// it). The files are named first-start<suffix>.png, main-window<suffix>.png,
// run-report<suffix>.png, origins-view<suffix>.png, setup-paths<suffix>.png,
// setup-exclusions<suffix>.png and setup-message-bases<suffix>.png.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/list_files.h"
#include "platform/catalogue.h"
#include "settings/settings.h"
#include "ui/main_window.h"
#include "ui/origins_window.h"
#include "ui/report_window.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/pfade_page.h"
#include "ui/setup/qt_translations.h"
#include "ui/setup/setup_dialog.h"

namespace {

using namespace quarnel;

QString Option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// The screen around the window and any tooltip open beside it; the window alone where the
// platform cannot grab the screen.
QPixmap Picture(QWidget* window) {
    QRect area = window->frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QTipLabel")) area |= top->geometry();
    area.adjust(-2, -2, 2, 2);
    QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.isNull() ? window->grab() : shot;
}

bool Save(const QPixmap& picture, const QString& out_dir, const QString& name) {
    const QString path = QDir(out_dir).filePath(name);
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The first start: no profile in either place, so the notice at the top of the window names
// where the new one will be. The home is a made-up one, so the picture names the same file on
// every machine; the window only looks, and creates nothing there.
bool FirstStart(const QString& out_dir, const QString& suffix) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const bool config_set = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (config_set) qputenv("XDG_CONFIG_HOME", config);
    });
    qputenv("HOME", "/home/sysop");
    qunsetenv("XDG_CONFIG_HOME");
    TForm1 window;
    if (window.Profile() != ProfileState::kNew) {
        std::fprintf(stderr, "a profile exists already (%s)\n", SettingsPath().c_str());
        return false;
    }
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QTest::qWait(300);
    return Save(Picture(&window), out_dir, "first-start" + suffix + ".png");
}

// The origins window after that harvest: a filter typed, the texts the harvest added marked,
// and one text excluded from the window, struck through until the next harvest.
bool OriginsView(TForm1& window, const QString& out_dir, const QString& suffix) {
    window.Form1OnCommand(kCommandOrigins);
    auto* origins = window.findChild<OriginsWindow*>();
    if (origins == nullptr || !QTest::qWaitForWindowExposed(origins)) return false;
    origins->move(20, 20);
    origins->resize(origins->sizeHint().width() * 5 / 4, origins->sizeHint().height() * 6 / 5);
    if (!origins->ExcludeContaining(QStringLiteral("phantom"))) return false;
    QTest::keyClicks(origins->Filter, QStringLiteral("on"));
    QTest::qWait(400);
    // The window alone: the main window's tooltip may still be fading out beside it.
    return Save(origins->grab(), out_dir, "origins-view" + suffix + ".png");
}

// The window after a harvest of the bundled examples that met a message base it cannot read
// (a folder stands where the base should be) and one that is missing: status line 1 carries
// the warnings' mark, and its tooltip, open in the picture, lists them.
//
// The examples are copied to a folder of a fixed name in the temporary folder, and the copy's
// list gains the two bases. The list's entries count from its own folder, so the picture
// names them there: the same on every machine whose temporary folder is /tmp
// (tools/screenshots.sh sets TMPDIR). The folder is made new, never taken over, and removed
// afterwards.
bool MainWindow(const QString& out_dir, const QString& suffix) {
    const QString copy = QDir::temp().filePath(QStringLiteral("quarnel-examples"));
    if (!QDir().mkdir(copy)) {
        std::fprintf(stderr, "%s exists or cannot be made\n", qPrintable(copy));
        return false;
    }
    const std::filesystem::path examples = QFile::encodeName(copy).toStdString();
    const auto remove_copy = qScopeGuard([&] { QDir(copy).removeRecursively(); });
    std::error_code ec;
    std::filesystem::copy(QUARNEL_SOURCE_DIR "/examples", examples,
                          std::filesystem::copy_options::recursive, ec);
    if (ec) return false;
    std::filesystem::create_directory(examples / "msgbase" / "AREA0005.JDT", ec);
    if (ec) return false;
    QFile list(QFile::decodeName((examples / "ORIGL.CFG").c_str()));
    if (!list.open(QIODevice::Append) ||
        list.write("msgbase/AREA0005.JDT\r\nmsgbase/AREA0006.SQD\r\n") < 0)
        return false;
    list.close();
    const QString launch_folder = QDir::currentPath();
    QDir::setCurrent(QFile::decodeName(examples.c_str()));

    bool saved = false;
    {
        TForm1 window((examples / "quarnel.INI").string());
        // Near the screen's top, so the tooltip opens below status line 1, not over it.
        window.move(20, 20);
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            window.Form1OnCommand(kCommandStart);
            if (QTest::qWaitFor([&] { return window.HANDLETHREAD->Terminated(); }, 60000)) {
                QTest::qWait(1500);  // the last ticks and the run's end reach the window
                QLineEdit* line = window.ToolBar1->StatusInfo1;
                QToolTip::showText(line->mapToGlobal(QPoint(line->width() / 2, line->height())),
                                   line->toolTip(), line);
                QTest::qWait(400);
                saved = Save(Picture(&window), out_dir, "main-window" + suffix + ".png");
                // The report a click on the line opens, below the window.
                QToolTip::hideText();
                window.OpenReport();
                ReportWindow* report = window.ReportView();
                report->move(20, window.frameGeometry().bottom() + 30);
                if (QTest::qWaitForWindowExposed(report)) {
                    QTest::qWait(400);
                    saved = Save(Picture(report), out_dir, "run-report" + suffix + ".png") && saved;
                }
                report->close();
                saved = OriginsView(window, out_dir, suffix) && saved;
            }
        }
    }
    QDir::setCurrent(launch_folder);
    return saved;
}

bool Dialog(const QString& out_dir, const QString& suffix) {
    QTemporaryDir work;
    if (!OpenSettings(work.filePath("quarnel.INI").toStdString()).empty()) return false;
    TSettingsRec rec;
    rec.SysDir = work.path().toStdString() + "/";
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    if (!WriteSettings(rec).empty()) return false;
    const std::string dir = rec.SysDir;
    // A text with the code page's accented letters, in the picture's language.
    const std::string accented = CurrentLanguage() == Language::kGerman
                                     ? "Gr\x81\xE1\x65 aus M\x81nchen"
                                     : "Caf\x82 No\x89l BBS";
    if (WriteExclusionFile(dir + "ORIGIN.EXC", {{"Powered by an unregistered mailer", 1},
                                                {"The Unknown BBS", 1},
                                                {"Test", 2},
                                                {accented, 1},
                                                {"\xC9\xCD\xCD Fido Point \xCD\xCD\xBB", 3},
                                                {"Sysop is on vacation", 2}}))
        return false;
    if (WriteMessageBaseList(
            dir + "ORIGL.CFG",
            {"/var/spool/fido/jam/net_sysop.jdt", "/var/spool/fido/jam/fido_de.JDT",
             "/var/spool/fido/squish/german.sqd", "/var/spool/fido/squish/linux.sqd",
             "/var/spool/fido/echomail/zone2/net240/squish/os2_and_ecomstation_users.SQD",
             "/var/spool/fido/hudson/msghdr.bbs", "/var/spool/fido/netmail/1.msg"}))
        return false;

    TForm2 dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return false;
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    pfade->SystemDir->setText(QStringLiteral("/home/sysop/quarnel"));
    pfade->SystemDir->setCursorPosition(0);
    dialog.NoteBook1->Ausschluss_Page->ExcListBox->item(3)->setSelected(true);
    dialog.NoteBook1->Ausschluss_Page->Entry->setText(CurrentLanguage() == Language::kGerman
                                                          ? QStringLiteral("Neues Origin")
                                                          : QStringLiteral("A new origin"));
    dialog.NoteBook1->MsgBasen_Page->MsgBaseOutline->setCurrentItem(
        dialog.NoteBook1->MsgBasen_Page->GroupNode(BaseGroup::kSquish)->child(1));

    const char* files[] = {"setup-paths", "setup-exclusions", "setup-message-bases"};
    bool saved = true;
    for (int page = 0; page < 3; ++page) {
        dialog.NoteBook1->setCurrentIndex(page);
        QTest::qWait(200);
        saved = Save(dialog.grab(), out_dir, files[page] + suffix + ".png") && saved;
    }
    CloseSettings();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    UseLanguage(LanguageFromEnvironment());
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString out_dir = Option(args, "--out");
    if (out_dir.isEmpty() || !QDir().mkpath(out_dir)) {
        std::fprintf(stderr,
                     "usage: screenshots --out DIR [--language en|de] [--point-size N] "
                     "[--suffix TEXT]\n");
        return 2;
    }
    if (const QString language = Option(args, "--language"); !language.isEmpty())
        UseLanguage(language == "de" ? Language::kGerman : Language::kEnglish);
    UseQtTranslations(CurrentLanguage());
    if (const int size = Option(args, "--point-size").toInt(); size > 0) {
        QFont font = QApplication::font();
        font.setPointSize(size);
        QApplication::setFont(font);
    }
    QTemporaryDir sem_dir;
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir.path()));
    // The harvest's report goes here, not among the user's own.
    QTemporaryDir state_dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_dir.path()));
    // Boxes would wait for a user; the pictures show the window and the dialog alone.
    SetMessageBoxHook([](const BoxCall& call) {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(call.title), qPrintable(call.text));
        return QMessageBox::Ok;
    });
    const QString suffix = Option(args, "--suffix");
    const bool ok =
        FirstStart(out_dir, suffix) && MainWindow(out_dir, suffix) && Dialog(out_dir, suffix);
    return ok ? 0 : 1;
}
