// Takes the pictures in docs/ in a real X window (tools/screenshots.sh runs it under Xvfb):
// the main window after a run that met unreadable and missing message bases, with status
// line 1's tooltip open, and the setup dialog's three pages.
//
//   screenshots --out DIR [--point-size N] [--suffix TEXT]
//
// --point-size sets the desktop font's size (default: as the desktop has it); the files are
// named main-window<suffix>.png, setup-pfade<suffix>.png, setup-ausschluss<suffix>.png and
// setup-message-base<suffix>.png.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/list_files.h"
#include "settings/dialog/ausschluss_page.h"
#include "settings/dialog/message_boxes.h"
#include "settings/dialog/msgbasen_page.h"
#include "settings/dialog/pfade_page.h"
#include "settings/dialog/setup_dialog.h"
#include "settings/settings.h"
#include "ui/main_window.h"

namespace {

using namespace quarnel;

QString Option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A message base whose messages carry the given origin lines.
QByteArray Base(const QStringList& origins) {
    QByteArray bytes;
    for (const QString& origin : origins)
        bytes += "\x01MSGID: 2:240/1 1\rHallo\r--- Editor\r * Origin: " + origin.toUtf8() +
                 " (2:240/5)\r";
    return bytes;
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

bool MainWindow(const QString& out_dir, const QString& suffix) {
    QTemporaryDir work;
    const QString fido = work.filePath("fido");
    QDir().mkpath(fido + "/squish");
    QDir().mkpath(fido + "/jam/gesperrt.JDT");  // a folder where a base should be
    Write(fido + "/squish/FIDO_GER.SQD", Base({"Mailbox am Rhein", "Fido Point Nord"}));
    Write(fido + "/squish/LINUX.SQD", Base({"Tux BBS", "Mailbox am Rhein"}));
    Write(fido + "/jam/OS2.JDT", Base({"Warp Station", "The Unknown BBS"}));
    Write(fido + "/ORIGL.CFG",
          (fido + "/squish/FIDO_GER.SQD\r\n" + fido + "/jam/gesperrt.JDT\r\n" + fido +
           "/squish/LINUX.SQD\r\n" + fido + "/jam/OS2.JDT\r\n" + fido + "/squish/ALT.SQD\r\n")
              .toUtf8());
    const std::string profile = work.filePath("quarnel.INI").toStdString();
    if (!OpenSettings(profile).empty()) return false;
    TSettingsRec rec;
    rec.SysDir = work.path().toStdString() + "/";
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = (fido + "/ORIGL.CFG").toStdString();
    rec.ExcludeName = "ORIGIN.EXC";
    rec.Main = rec.Read = rec.Quarn = rec.Event = 0;
    if (!WriteSettings(rec).empty()) return false;
    CloseSettings();

    TForm1 window(profile);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.SETKBSECSTATE();
    window.Form1OnCommand(kCommandStart);
    if (!QTest::qWaitFor([&] { return window.HANDLETHREAD->Terminated(); }, 60000)) return false;
    QTest::qWait(1500);  // the last ticks and the run's end reach the window
    QLineEdit* line = window.ToolBar1->StatusInfo1;
    QToolTip::showText(line->mapToGlobal(QPoint(line->width() / 2, line->height())),
                       line->toolTip(), line);
    QTest::qWait(400);
    return Save(Picture(&window), out_dir, "main-window" + suffix + ".png");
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
    if (WriteExclusionFile(dir + "ORIGIN.EXC", {{"Powered by an unregistered mailer", 1},
                                                {"The Unknown BBS", 1},
                                                {"Test", 2},
                                                {"Gr\x81\xE1\x65 aus M\x81nchen", 1},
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
    dialog.NoteBook1->Ausschluss_Page->Entry->setText(QStringLiteral("Neues Origin"));
    dialog.NoteBook1->MsgBasen_Page->MsgBaseOutline->setCurrentItem(
        dialog.NoteBook1->MsgBasen_Page->GroupNode(BaseGroup::kSquish)->child(1));

    const char* files[] = {"setup-pfade", "setup-ausschluss", "setup-message-base"};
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
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString out_dir = Option(args, "--out");
    if (out_dir.isEmpty() || !QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "usage: screenshots --out DIR [--point-size N] [--suffix TEXT]\n");
        return 2;
    }
    if (const int size = Option(args, "--point-size").toInt(); size > 0) {
        QFont font = QApplication::font();
        font.setPointSize(size);
        QApplication::setFont(font);
    }
    QTemporaryDir sem_dir;
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir.path()));
    // Boxes would wait for a user; the pictures show the window and the dialog alone.
    SetMessageBoxHook([](const BoxCall& call) {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(call.title), qPrintable(call.text));
        return QMessageBox::Ok;
    });
    const QString suffix = Option(args, "--suffix");
    const bool ok = MainWindow(out_dir, suffix) && Dialog(out_dir, suffix);
    return ok ? 0 : 1;
}
