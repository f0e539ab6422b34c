// Not a test: takes the pictures of the setup dialog for the documentation when
// QUARNEL_SCREENSHOT_DIR names a directory (tools/screenshots-dialog.sh runs it under a
// real X server), and skips otherwise.

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "dialog_test_support.h"
#include "engine/list_files.h"
#include "settings/dialog/ausschluss_page.h"
#include "settings/dialog/msgbasen_page.h"
#include "settings/dialog/pfade_page.h"
#include "settings/dialog/setup_dialog.h"

using namespace quarnel;
using namespace quarnel::test;

// Holds a single private slot, which QTest runs as the only test function; the moc include at the
// end supplies its meta-object.
class SetupScreenshots : public QObject {
    Q_OBJECT

private slots:
    void TakePictures();
};

void SetupScreenshots::TakePictures() {
    const QString out_dir = qEnvironmentVariable("QUARNEL_SCREENSHOT_DIR");
    // With the variable unset or empty the slot skips, so an ordinary test run writes no files.
    if (out_dir.isEmpty()) QSKIP("QUARNEL_SCREENSHOT_DIR is not set");
    QVERIFY(QDir().mkpath(out_dir));

    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    rec.PRI = 3;
    // The settings and the two list files are written before the dialog is built, so they are on
    // disk when it reads them.
    scratch.Store(rec);
    // ErrorText is compared with an empty string, so a failed write stops the run and reports its
    // message.
    QCOMPARE(
        ErrorText(WriteExclusionFile(rec.ExcludeName, {{"Powered by an unregistered mailer", 1},
                                                       {"The Unknown BBS", 1},
                                                       {"Test", 2},
                                                       {"Gr\x81\xE1\x65 aus M\x81nchen", 1},
                                                       {"\xC9\xCD\xCD Fido Point \xCD\xCD\xBB", 3},
                                                       {"Sysop is on vacation", 2}})),
        std::string());
    QCOMPARE(
        ErrorText(WriteMessageBaseList(
            rec.ConfName, {"/var/spool/fido/jam/net_sysop.jdt", "/var/spool/fido/jam/fido_de.JDT",
                           "/var/spool/fido/squish/german.sqd", "/var/spool/fido/squish/linux.sqd",
                           "/var/spool/fido/squish/os2.SQD", "/var/spool/fido/hudson/msghdr.bbs",
                           "/var/spool/fido/netmail/1.msg"})),
        std::string());

    TForm2 dialog;
    // Building the dialog must not have recorded any box call.
    QVERIFY(boxes.calls.isEmpty());
    dialog.show();
    // Waiting for exposure makes the grabs below capture a painted window, not a blank one.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The paths as a sysop would have them; the system directory rule moves the files.
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    pfade->SaveName->setText(QStringLiteral("ORIGIN.TXT"));
    pfade->ConfigName->setText(QStringLiteral("ORIGL.CFG"));
    pfade->ExcName->setText(QStringLiteral("ORIGIN.EXC"));
    pfade->SystemDir->setText(QStringLiteral("/home/sysop/quarnel"));
    // Cursor position 0 keeps the start of the long path visible in the field.
    pfade->SystemDir->setCursorPosition(0);
    dialog.NoteBook1->Ausschluss_Page->ExcListBox->item(3)->setSelected(true);
    dialog.NoteBook1->Ausschluss_Page->Entry->setText(QStringLiteral("Neues Origin"));
    QTreeWidget* outline = dialog.NoteBook1->MsgBasen_Page->MsgBaseOutline;
    // child(1) is the second entry under the Squish group, which needs at least two Squish bases
    // in the list written above; three are given.
    outline->setCurrentItem(
        dialog.NoteBook1->MsgBasen_Page->GroupNode(BaseGroup::kSquish)->child(1));

    const char* files[] = {"setup-pfade.png", "setup-ausschluss.png", "setup-message-base.png"};
    // Page indices 0 to 2 pair with the three names in files, in order.
    for (int page = 0; page < 3; ++page) {
        dialog.NoteBook1->setCurrentIndex(page);
        // The 200 ms wait lets the newly chosen page repaint before it is grabbed.
        QTest::qWait(200);
        QVERIFY(dialog.grab().save(QDir(out_dir).filePath(QString::fromLatin1(files[page]))));
    }
}

QTEST_MAIN(SetupScreenshots)
#include "setup_screenshots.moc"
