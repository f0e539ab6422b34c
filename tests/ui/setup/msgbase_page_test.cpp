// The message-base page: grouping by extension, the group positions behind adding and
// deleting, and the list file read at opening and written on OK.

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/setup_dialog.h"
#include "ui/setup/setup_texts.h"

using namespace quarnel;
using namespace quarnel::test;

namespace {

// What the outline shows: every group caption followed by its entries, indented.
QStringList Shown(const TMsgBasen_Page& page) {
    // Each top-level item counts as a group caption and only its direct children are read, so
    // anything nested deeper than one level would not show up in the comparison.
    QStringList shown;
    for (int g = 0; g < page.MsgBaseOutline->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = page.MsgBaseOutline->topLevelItem(g);
        shown << group->text(0);
        // The two-space indent matches the one Groups puts before each entry, so the two lists
        // compare line for line.
        for (int c = 0; c < group->childCount(); ++c) shown << "  " + group->child(c)->text(0);
    }
    return shown;
}

// Joins the page's names with a CRLF after each one, the same bytes the list file should hold
// after OK; with no names the result is an empty array.
QByteArray Saved(const TMsgBasen_Page& page) {
    QByteArray bytes;
    for (const std::string& name : page.Names()) bytes += QByteArray::fromStdString(name) + "\r\n";
    return bytes;
}

// Builds the expected outline in the fixed order Jam, Squish, Hudson, Other, so group index 0 to 3
// in the tests means this order. All four captions appear even when their lists are empty, because
// the page keeps its group nodes at all times.
QStringList Groups(QStringList jam, QStringList squish, QStringList hudson, QStringList other) {
    QStringList shown;
    const QStringList* entries[] = {&jam, &squish, &hudson, &other};
    const char* captions[] = {"Jam", "Squish", "Hudson", "Other"};
    for (int g = 0; g < 4; ++g) {
        shown << captions[g];
        for (const QString& entry : *entries[g]) shown << "  " + entry;
    }
    return shown;
}

}  // namespace

// Each private slot is one test case run by QTEST_MAIN. A slot ending in _data supplies the rows
// that its partner slot fetches with QFETCH.
class MsgBasePageTest : public QObject {
    Q_OBJECT

private slots:
    void ListFileLineAtOpening_data();
    void ListFileLineAtOpening();
    void SavesGroupedInTheOrderAdded();
    void ChoosingAFileAddsItUnderItsGroup();
    void ChosenNameWithALineEndIsRefused();
    void ManyFilesAtOnceByTheListRules();
    void FolderAddsEveryMessageBaseBelowIt();
    void ChooserStartsInTheSystemDirectoryThenWhereTheLastFileWas();
    void LongPathsKeepTheirFileNameInView();
    void KeysFollowTheScreen();
    void DeletesTheSelectedEntry_data();
    void DeletesTheSelectedEntry();
    void DeletingNeedsASelectedEntry_data();
    void DeletingNeedsASelectedEntry();
    void DeleteAllKeepsTheGroups();
    void DeletingAllThenSavingWritesAnEmptyFile();
};

// Each row pairs one list-file line with the group it should land in. The rows expect the
// extension to be matched without regard to case. It must be exactly three characters after a dot
// in the last path component. Blanks are not trimmed, so "  x.sqd " ends in "sqd " and goes to
// Other. Lines shorter than three characters are dropped.
void MsgBasePageTest::ListFileLineAtOpening_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("group");  // -1: dropped
    QTest::newRow("squish, lower case") << QByteArray("/fido/echo.sqd") << 1;
    QTest::newRow("jam") << QByteArray("/fido/NET.JDT") << 0;
    QTest::newRow("jam, mixed case") << QByteArray("/fido/net.Jdt") << 0;
    QTest::newRow("hudson") << QByteArray("/hmb/MSGTXT.BBS") << 2;
    QTest::newRow("fido msg") << QByteArray("/net/1.MSG") << 3;
    QTest::newRow("dot only in a directory") << QByteArray("/fido.sqd/area") << 3;
    QTest::newRow("dot in directory, none in file")
        << QByteArray("C:\\MAIL.JDT\\AREA") << 3;  // "\" does not end the search either
    QTest::newRow("extension longer") << QByteArray("/a/b.SQDX") << 3;
    QTest::newRow("extension shorter") << QByteArray("/a/b.SQ") << 3;
    QTest::newRow("no dot") << QByteArray("/a/echo") << 3;
    QTest::newRow("three characters") << QByteArray("abc") << 3;
    QTest::newRow("blanks kept") << QByteArray("  x.sqd ") << 3;
    QTest::newRow("two characters") << QByteArray("ab") << -1;
    QTest::newRow("one character") << QByteArray("a") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
}

// The list file always starts with "/x/first.MSG" so that Other is never empty. The line under
// test then shows after it or in its own group, and a dropped line leaves only that first entry.
void MsgBasePageTest::ListFileLineAtOpening() {
    QFETCH(QByteArray, line);
    QFETCH(int, group);
    Scratch scratch;
    BoxRecorder boxes;
    // The profile is stored before the dialog is built, so TForm2 opens on this profile and reads
    // its list file rec.ConfName.
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ConfName, "/x/first.MSG\r\n" + line + "\r\n");

    TForm2 dialog;
    const TMsgBasen_Page& page = *dialog.NoteBook1->MsgBasen_Page;
    QStringList groups[4];
    groups[3] << "/x/first.MSG";
    // For a row with group -1 nothing is added here, so the expected outline holds only the fixed
    // first line.
    if (group >= 0) groups[group] << QString::fromUtf8(line);
    QCOMPARE(Shown(page), Groups(groups[0], groups[1], groups[2], groups[3]));
    // Dropped or odd lines at opening must not raise any message box; reading the file is silent.
    QVERIFY(boxes.calls.isEmpty());
}

// Reading the list file keeps a repeated line, here "/o/other1" twice, unlike the chooser, which
// refuses a duplicate with a note. Within each group the entries keep file order and then the
// order they were added. The saved file follows the group order, not the original line order.
void MsgBasePageTest::SavesGroupedInTheOrderAdded() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ConfName,
               "/o/other1\r\n/s/one.sqd\r\n/j/one.jdt\r\n/h/one.bbs\r\n/s/two.SQD\r\n"
               "/o/other1\r\n");
    TForm2 dialog;
    TMsgBasen_Page* page = dialog.NoteBook1->MsgBasen_Page;
    page->ADDMESSAGEBASE("/j/two.JDT");
    page->ADDMESSAGEBASE("/h/two.bbs");
    QCOMPARE(Shown(*page), Groups({"/j/one.jdt", "/j/two.JDT"}, {"/s/one.sqd", "/s/two.SQD"},
                                  {"/h/one.bbs", "/h/two.bbs"}, {"/o/other1", "/o/other1"}));
    // Form2OnCommand returns true once OK has saved everything, which lets the file be read back
    // on the next line.
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(ReadBytes(rec.ConfName), QByteArray("/j/one.jdt\r\n/j/two.JDT\r\n/s/one.sqd\r\n"
                                                 "/s/two.SQD\r\n/h/one.bbs\r\n/h/two.bbs\r\n"
                                                 "/o/other1\r\n/o/other1\r\n"));
}

void MsgBasePageTest::ChoosingAFileAddsItUnderItsGroup() {
    Scratch scratch;
    BoxRecorder boxes;
    // The stub answers every file request with this name until Choose changes it, so the second
    // click below gets the same file again.
    ChooserStub chooser(Qs("/mail/Echo Bäse.sqd"));
    TMsgBasen_Page page;
    QTest::mouseClick(page.BaseFileOpenSB, Qt::LeftButton);
    // The filter order puts Squish first, and the stub records the filter list of the request.
    QCOMPARE(chooser.filters, (QStringList{Qs("Squish Message Basen (*.SQD *.sqd)"),
                                           Qs("Jam Message Basen (*.JDT *.jdt)"),
                                           Qs("Hudson Message Basen (*.BBS *.bbs)"),
                                           Qs("Fido Message Dateien (*.MSG *.msg)")}));
    QVERIFY(boxes.calls.isEmpty());
    // The same file again is refused with a note, as the list commands refuse it.
    page.BaseFileOpenSBOnClick();
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls[0].text, Qs("Nicht hinzugefügt:\n/mail/Echo Bäse.sqd: steht schon in der "
                                     "Liste, als /mail/Echo Bäse.sqd"));
    // An empty choice stands for a cancelled dialog; the click after it must change neither the
    // outline nor the boxes.
    chooser.Choose({});
    page.BaseFileOpenSBOnClick();  // cancelled
    QCOMPARE(Shown(page), Groups({}, {"/mail/Echo Bäse.sqd"}, {}, {}));
    // The umlaut is written out as its UTF-8 bytes, so the saved name is checked byte for byte and
    // not through a QString conversion.
    QCOMPARE(Saved(page), QByteArray("/mail/Echo B\xC3\xA4se.sqd\r\n"));
}

// A file name may hold a line break (Linux allows it); in the list it would name two other
// files. Refused with the error box, and the list stays as it was.
void MsgBasePageTest::ChosenNameWithALineEndIsRefused() {
    // The first refusal is for a line break and the second for Strg-Z (\x1A). Both take the error
    // box, and the entry added beforehand is the only one left.
    Scratch scratch;
    BoxRecorder boxes;
    ChooserStub chooser(Qs("/mail/two\nlines.sqd"));
    TMsgBasen_Page page;
    page.ADDMESSAGEBASE("/mail/kept.sqd");
    page.BaseFileOpenSBOnClick();
    chooser.Choose(Qs("/mail/ctrl\x1Az.jdt"));
    page.BaseFileOpenSBOnClick();
    QCOMPARE(Shown(page), Groups({}, {"/mail/kept.sqd"}, {}, {}));
    QCOMPARE(boxes.calls.size(), 2);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    QCOMPARE(boxes.calls[0].text,
             Qs("/mail/two\nlines.sqd\nenthält, wie gespeichert, einen Zeilenumbruch, Strg-Z "
                "oder NUL und kann nicht in die Liste."));
    QVERIFY(boxes.calls[1].text.startsWith(Qs("/mail/ctrl\x1Az.jdt\nenthält")));
}

// Many files chosen at once: each is added by the list commands' rules. A name the list
// cannot hold is refused in the error box; the profile's own files and the bases listed
// already (also through a link, or twice in the choice) are left out with one note.
void MsgBasePageTest::ManyFilesAtOnceByTheListRules() {
    Scratch scratch;
    BoxRecorder boxes;
    // Only these five files are created. The names in page.Files that are not written here need
    // not exist for the origin-file check to apply.
    for (const char* name : {"A.SQD", "B.JDT", "C.BBS", "D.MSG", "ORIGIN.TXT"})
        WriteBytes(scratch.Path(name), "x");
    // The link points at A.SQD, so choosing both must be caught as one base through its real file,
    // and the note names A.SQD as the listed form.
    QVERIFY(QFile::link(scratch.QPath("A.SQD"), scratch.QPath("link.SQD")));
    ChooserStub chooser;
    TMsgBasen_Page page;
    // Files holds the profile's own file names. ORIGIN.TXT is also chosen below to check that the
    // origin file is refused with its own reason.
    page.Files = {scratch.Path("quarnel.INI"), scratch.Path("ORIGIN.TXT"),
                  scratch.Path("ORIGIN.EXC"), scratch.Path("ORIGL.CFG")};
    // C.BBS is listed before the choice, so choosing it again shows the "already in the list"
    // reason.
    page.ADDMESSAGEBASE(scratch.Path("C.BBS"));
    chooser.ChooseMany({scratch.QPath("D.MSG"), scratch.QPath("A.SQD"), scratch.QPath("B.JDT"),
                        scratch.QPath("link.SQD"), scratch.QPath("C.BBS"),
                        scratch.QPath("ORIGIN.TXT"), scratch.QPath("B.JDT"),
                        Qs("/mail/two\nlines.sqd")});
    QTest::mouseClick(page.BaseFileOpenSB, Qt::LeftButton);
    QCOMPARE(chooser.requests.last().kind, ChooserKind::kOpenFiles);
    QCOMPARE(Shown(page), Groups({scratch.QPath("B.JDT")}, {scratch.QPath("A.SQD")},
                                 {scratch.QPath("C.BBS")}, {scratch.QPath("D.MSG")}));
    // Two boxes only: the error box for the unstorable name comes first, although that name was
    // chosen last. All other refusals are gathered into one note in the order of the choice.
    QCOMPARE(boxes.calls.size(), 2);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    QVERIFY2(boxes.calls[0].text.startsWith(Qs("/mail/two\nlines.sqd\nenthält")),
             qPrintable(boxes.calls[0].text));
    QCOMPARE(boxes.calls[1].kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls[1].text,
             Qs("Nicht hinzugefügt:\n") + scratch.QPath("link.SQD") +
                 Qs(": steht schon in der Liste, als ") + scratch.QPath("A.SQD") + u'\n' +
                 scratch.QPath("C.BBS") + Qs(": steht schon in der Liste, als ") +
                 scratch.QPath("C.BBS") + u'\n' + scratch.QPath("ORIGIN.TXT") +
                 Qs(": die Origin Datei, die ein Quarn Vorgang schreibt; solange sie in der Liste "
                    "steht, läuft kein Quarn Vorgang\n") +
                 scratch.QPath("B.JDT") + Qs(": steht schon in der Liste, als ") +
                 scratch.QPath("B.JDT"));
}

// A folder: every message base of the four types in it and below, after a question that
// names the folder and the count; No adds nothing. A folder with none, or one that cannot be
// read, says so.
void MsgBasePageTest::FolderAddsEveryMessageBaseBelowIt() {
    // Eight files are written, but only five have one of the four extensions: net.JDT,
    // deep/fido.jdt, a.sqd, MSGTXT.BBS and 1.MSG. The files net.JHR, a.sqi and notes.txt must be
    // ignored.
    Scratch scratch;
    BoxRecorder boxes;
    QTemporaryDir fido;
    QVERIFY(QDir(fido.path()).mkpath("jam/deep"));
    QVERIFY(QDir(fido.path()).mkpath("empty"));
    for (const char* name : {"jam/net.JDT", "jam/net.JHR", "jam/deep/fido.jdt", "a.sqd", "a.sqi",
                             "MSGTXT.BBS", "1.MSG", "notes.txt"})
        WriteBytes(QFile::encodeName(QDir(fido.path()).filePath(name)).toStdString(), "x");
    ChooserStub chooser(fido.path());
    TMsgBasen_Page page;
    // a.sqd is listed first, so the count in the question (5) includes a base that is already
    // listed.
    page.ADDMESSAGEBASE(QFile::encodeName(fido.filePath("a.sqd")).toStdString());

    // Answering No to the question must leave only the one entry added beforehand.
    boxes.answers = {QMessageBox::No};
    QTest::mouseClick(page.BaseFolderSB, Qt::LeftButton);
    QCOMPARE(chooser.requests.last().kind, ChooserKind::kFolder);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
    QCOMPARE(boxes.calls[0].text, Qs("Die 5 in ") + fido.path() +
                                      Qs(" und darunter gefundenen Message Basen hinzufügen?"));
    QCOMPARE(page.Names().size(), std::size_t{1});

    boxes.answers = {QMessageBox::Yes};
    // After Yes the four new bases join a.sqd, giving five names. deep/fido.jdt is expected ahead
    // of net.JDT in the Jam group.
    page.BaseFolderSBOnClick();
    // The one listed already is told, the others go under their groups.
    QCOMPARE(Shown(page), Groups({fido.filePath("jam/deep/fido.jdt"), fido.filePath("jam/net.JDT")},
                                 {fido.filePath("a.sqd")}, {fido.filePath("MSGTXT.BBS")},
                                 {fido.filePath("1.MSG")}));
    QCOMPARE(boxes.calls.last().kind, BoxKind::kInformation);
    QVERIFY(boxes.calls.last().text.contains(fido.filePath("a.sqd")));

    const qsizetype before = boxes.calls.size();
    // An existing folder with no bases gives an information box, not an error, and adds nothing.
    page.AddFolder(QFile::encodeName(fido.filePath("empty")).toStdString());
    QCOMPARE(boxes.calls.size(), before + 1);
    QCOMPARE(boxes.calls.last().kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls.last().text, Qs("Keine Message Base (*.SQD, *.JDT, *.BBS, *.MSG) in ") +
                                          fido.filePath("empty") + Qs(" oder darunter."));
    // A folder that does not exist gives the error box. The check on the next lines keeps the
    // count at five.
    page.AddFolder(QFile::encodeName(fido.filePath("gone")).toStdString());
    QCOMPARE(boxes.calls.last().kind, BoxKind::kError);
    QVERIFY2(boxes.calls.last().text.startsWith(Qs("Der Ordner ") + fido.filePath("gone") +
                                                Qs(" ist nicht lesbar: ")),
             qPrintable(boxes.calls.last().text));
    QCOMPARE(page.Names().size(), std::size_t{5});
}

void MsgBasePageTest::ChooserStartsInTheSystemDirectoryThenWhereTheLastFileWas() {
    Scratch scratch;
    BoxRecorder boxes;
    QTemporaryDir elsewhere;
    const QString jam = Qs("Jam Message Basen (*.JDT *.jdt)");
    ChooserStub chooser;
    chooser.Choose(elsewhere.filePath("AREA.JDT"), jam);
    TMsgBasen_Page page;
    // The system folder is set by hand, so the first request can be checked against a known path.
    page.Chooser.system_folder = scratch.QPath("");
    page.BaseFileOpenSBOnClick();
    QCOMPARE(chooser.requests[0].folder, scratch.QPath(""));
    // An empty filter on the first request means the chooser's first filter, Squish, is used.
    QCOMPARE(chooser.requests[0].filter, QString());  // the first type, Squish
    page.BaseFileOpenSBOnClick();
    // After a file was chosen with the Jam filter, the next request starts in that file's folder
    // with that filter.
    QCOMPARE(chooser.requests[1].folder, elsewhere.path());
    QCOMPARE(chooser.requests[1].filter, jam);
    // A cancelled choice changes nothing; a folder that went away gives the system directory.
    chooser.Choose({});
    page.BaseFileOpenSBOnClick();
    // A cancelled choice leaves the remembered folder as it was.
    QCOMPARE(chooser.requests[2].folder, elsewhere.path());
    elsewhere.remove();
    page.BaseFileOpenSBOnClick();
    // Once the remembered folder is gone, the request falls back to the system folder but keeps
    // the last filter.
    QCOMPARE(chooser.requests[3].folder, scratch.QPath(""));
    QCOMPARE(chooser.requests[3].filter, jam);
}

// Forty long paths that share their beginning: each row shows its file name (the middle
// of the path goes), the row's tooltip the whole path, and nothing scrolls sideways.
void MsgBasePageTest::LongPathsKeepTheirFileNameInView() {
    BoxRecorder boxes;
    TMsgBasen_Page page;
    // The width is small enough that these paths cannot fit, so elision must take place for the
    // check to mean anything.
    page.resize(362, 280);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QString prefix = Qs("/var/spool/fidonet/msgbase/zone2/net240/node1/echomail/squish/");
    for (int i = 0; i < 40; ++i)
        page.ADDMESSAGEBASE(
            (prefix + QString("AREA%1.SQD").arg(i, 4, 10, QChar('0'))).toStdString());
    QTreeWidget* outline = page.MsgBaseOutline;
    // Pending events are handled first, so the tree's layout is current before rows are measured.
    QCoreApplication::processEvents();
    const QTreeWidgetItem* last = page.GroupNode(BaseGroup::kSquish)->child(39);
    QCOMPARE(last->toolTip(0), prefix + "AREA0039.SQD");
    QCOMPARE(outline->textElideMode(), Qt::ElideMiddle);
    const QRect row = outline->visualItemRect(last);
    QVERIFY(row.right() <= outline->viewport()->width());
    // The full text is wider than its row, which shows that the row fits only because the middle
    // is elided.
    QVERIFY(outline->fontMetrics().horizontalAdvance(last->text(0)) > row.width());
    QCOMPARE(outline->horizontalScrollBar()->maximum(), 0);
}

void MsgBasePageTest::KeysFollowTheScreen() {
    BoxRecorder boxes;
    TMsgBasen_Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Tab goes as the buttons stand: folder, minus, trash, then the list.
    QWidget* order[] = {page.BaseFileOpenSB, page.BaseFolderSB, page.SBDelBase, page.SBDelAllBase,
                        page.MsgBaseOutline};
    // Checks the four neighbouring pairs of the focus chain, from the file button through to the
    // outline.
    for (int i = 0; i + 1 < 5; ++i) QCOMPARE(order[i]->nextInFocusChain(), order[i + 1]);

    // Delete removes the selected entry, after the same question as the minus button.
    page.ADDMESSAGEBASE("/s/a.sqd");
    page.ADDMESSAGEBASE("/s/b.sqd");
    page.MsgBaseOutline->setFocus();
    page.MsgBaseOutline->setCurrentItem(page.GroupNode(BaseGroup::kSquish)->child(0));
    // The first Delete is answered No and the second Yes, so each key press must raise exactly one
    // question.
    boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    QTest::keyClick(page.MsgBaseOutline, Qt::Key_Delete);
    // No left both entries in place.
    QCOMPARE(Saved(page), QByteArray("/s/a.sqd\r\n/s/b.sqd\r\n"));
    QTest::keyClick(page.MsgBaseOutline, Qt::Key_Delete);
    QCOMPARE(boxes.calls.size(), 2);
    // The question names the current entry, a.sqd, the first child of Squish.
    QCOMPARE(boxes.calls[1].text, Qs("/s/a.sqd wirklich löschen?"));
    QCOMPARE(Saved(page), QByteArray("/s/b.sqd\r\n"));
}

void MsgBasePageTest::DeletesTheSelectedEntry_data() {
    QTest::addColumn<QString>("deleted");
    // Each row deletes one entry and gives the bytes saved after "/n/new.MSG" is added.
    QTest::addColumn<QByteArray>("saved");  // after deleting and adding "/n/new.MSG"
    QTest::newRow("jam") << "/j/a.jdt"
                         << QByteArray("/s/a.sqd\r\n/h/a.bbs\r\n/o/a\r\n/n/new.MSG\r\n");
    QTest::newRow("squish") << "/s/a.sqd"
                            << QByteArray("/j/a.jdt\r\n/h/a.bbs\r\n/o/a\r\n/n/new.MSG\r\n");
    QTest::newRow("hudson") << "/h/a.bbs"
                            << QByteArray("/j/a.jdt\r\n/s/a.sqd\r\n/o/a\r\n/n/new.MSG\r\n");
    QTest::newRow("only other") << "/o/a"
                                << QByteArray("/j/a.jdt\r\n/s/a.sqd\r\n/h/a.bbs\r\n/n/new.MSG\r\n");
}

void MsgBasePageTest::DeletesTheSelectedEntry() {
    QFETCH(QString, deleted);
    QFETCH(QByteArray, saved);
    BoxRecorder boxes;
    TMsgBasen_Page page;
    // Entries are added in reverse group order, so the outline's order cannot come from the adding
    // order.
    for (const char* name : {"/o/a", "/h/a.bbs", "/s/a.sqd", "/j/a.jdt"}) page.ADDMESSAGEBASE(name);
    const auto found =
        page.MsgBaseOutline->findItems(deleted, Qt::MatchExactly | Qt::MatchRecursive);
    // Exactly one match makes sure the recursive search has found the entry and not a caption.
    QCOMPARE(found.size(), 1);
    found[0]->setSelected(true);

    boxes.answers = {QMessageBox::Yes};
    QTest::mouseClick(page.SBDelBase, Qt::LeftButton);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
    QCOMPARE(boxes.calls[0].title, Qs("Information"));
    // The question names the entry.
    QCOMPARE(boxes.calls[0].text, deleted + Qs(" wirklich löschen?"));
    QVERIFY(
        page.MsgBaseOutline->findItems(deleted, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // The group positions followed the deletion: a later entry still lands in its group
    // and saving skips exactly the four group nodes.
    page.ADDMESSAGEBASE("/n/new.MSG");
    // The new entry must be the last child of Other, which shows the group positions were updated
    // after the deletion.
    QCOMPARE(page.GroupNode(BaseGroup::kOther)
                 ->child(page.GroupNode(BaseGroup::kOther)->childCount() - 1)
                 ->text(0),
             Qs("/n/new.MSG"));
    QCOMPARE(Saved(page), saved);
}

// Without an entry selected (nothing, or a group node) there is nothing to name: the error
// box says so and no question comes; with one, No keeps it.
void MsgBasePageTest::DeletingNeedsASelectedEntry_data() {
    QTest::addColumn<QString>("selected");  // "" for none
    QTest::addColumn<bool>("error");
    // An empty name selects nothing. The captions select group nodes, which the recursive search
    // also finds at top level.
    QTest::newRow("nothing selected") << "" << true;
    QTest::newRow("group node") << "Squish" << true;
    QTest::newRow("first group node") << "Jam" << true;
    QTest::newRow("last group node") << "Other" << true;
    QTest::newRow("entry, no") << "/s/a.sqd" << false;
}

void MsgBasePageTest::DeletingNeedsASelectedEntry() {
    QFETCH(QString, selected);
    QFETCH(bool, error);
    BoxRecorder boxes;
    TMsgBasen_Page page;
    page.ADDMESSAGEBASE("/s/a.sqd");
    page.ADDMESSAGEBASE("/o/a");
    const QStringList before = Shown(page);
    if (!selected.isEmpty())
        page.MsgBaseOutline->findItems(selected, Qt::MatchExactly | Qt::MatchRecursive)[0]
            ->setSelected(true);

    // No is queued for the row with an entry, so its question is answered and the entry stays.
    boxes.answers = {QMessageBox::No};
    page.SBDelBaseOnClick();
    QCOMPARE(boxes.calls.size(), 1);
    if (error) {
        QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
        QCOMPARE(boxes.calls[0].title, Qs("Fehler"));
        QCOMPARE(boxes.calls[0].text,
                 Qs("Sie haben keine Message Base zum Löschen angewählt. Wählen Sie durch "
                    "Doppelklick ein Feld an!"));
    } else {
        QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
        QCOMPARE(boxes.calls[0].text, selected + Qs(" wirklich löschen?"));
    }
    // In every row, whether error or No, the outline and the saved names must be unchanged.
    QCOMPARE(Shown(page), before);
    QCOMPARE(Saved(page), QByteArray("/s/a.sqd\r\n/o/a\r\n"));
}

void MsgBasePageTest::DeleteAllKeepsTheGroups() {
    BoxRecorder boxes;
    TMsgBasen_Page page;
    for (const char* name : {"/j/a.jdt", "/s/a.sqd", "/h/a.bbs", "/o/a"}) page.ADDMESSAGEBASE(name);

    boxes.answers = {QMessageBox::No};
    QTest::mouseClick(page.SBDelAllBase, Qt::LeftButton);
    // No to the delete-all question keeps all four entries.
    QCOMPARE(page.Names().size(), std::size_t{4});
    // The question text starts with a space, and the test compares it exactly, that space
    // included.
    QCOMPARE(boxes.calls[0].text, Qs(" Wollen Sie wirklich alle Einträge löschen?"));
    QCOMPARE(boxes.calls[0].title, Qs("Information"));

    boxes.answers = {QMessageBox::Yes};
    page.SBDelAllBaseOnClick();
    // Yes removes every entry but keeps the four captions, so the outline still lists the empty
    // groups.
    QCOMPARE(Shown(page), Groups({}, {}, {}, {}));
    page.ADDMESSAGEBASE("/s/b.SQD");
    // After clearing, a new entry still finds its group, so the group nodes kept after clearing
    // still work for adding.
    QCOMPARE(Shown(page), Groups({}, {"/s/b.SQD"}, {}, {}));
    QCOMPARE(Saved(page), QByteArray("/s/b.SQD\r\n"));
}

void MsgBasePageTest::DeletingAllThenSavingWritesAnEmptyFile() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ConfName, "/j/a.jdt\r\n/s/a.sqd\r\n");
    TForm2 dialog;
    boxes.answers = {QMessageBox::Yes};
    dialog.NoteBook1->MsgBasen_Page->SBDelAllBaseOnClick();
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    // Saving an empty list writes a zero-byte file instead of leaving the old two lines in place.
    QCOMPARE(ReadBytes(rec.ConfName), QByteArray());
}

// QTEST_MAIN creates the application object and runs every private slot, each _data slot before
// its partner.
QTEST_MAIN(MsgBasePageTest)
#include "msgbase_page_test.moc"
