// The exclusion page: the sorted check list, adding, deleting, loading text files, and the
// exclusion file read at opening and written on OK.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/cp437.h"
#include "ui/setup/setup_dialog.h"

using namespace quarnel;
using namespace quarnel::test;

namespace {

QList<QByteArray> Texts(const TAusschluss_Page& page) {
    QList<QByteArray> texts;
    for (const ExclusionEntry& entry : page.Entries())
        texts.push_back(QByteArray::fromStdString(entry.text));
    return texts;
}

QByteArray States(const TAusschluss_Page& page) {
    QByteArray states;
    for (const ExclusionEntry& entry : page.Entries())
        states.push_back(static_cast<char>('0' + entry.state));
    return states;
}

// Types text key by key, as a keyboard would send it (also characters outside ASCII).
void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QByteArray ExclusionBytes(const std::vector<ExclusionEntry>& entries) {
    return QByteArray::fromStdString(EncodeExclusionFile(entries));
}

}  // namespace

class ExclusionPageTest : public QObject {
    Q_OBJECT

private slots:
    void AddsAtTheSortedPlaceRefusingEmptyAndListedTexts();
    void TypedText_data();
    void TypedText();
    void DeletesEverySelectedEntryAndNothingElse();
    void EnterAndDoubleClickToggleTheMark();
    void KeysAddDeleteAndFollowTheScreen();
    void LoadsTextFilesAfterAQuestion();
    void ReportsATextFileThatCannotBeRead();
    void TextsThatWouldEndTheirLineAreRefused_data();
    void TextsThatWouldEndTheirLineAreRefused();
    void StateBytesAtOpening();
    void InactiveEntriesKeepTheirByteUntilChanged();
    void MarksSurviveSavingAndReopening();
    void EmptyListIsSavedAsTheHeaderAlone();
    void Cp437TextsRoundTripByteForByte();
    void Cp437TableIsOneToOne();
};

// A typed text goes to its sorted place, by the list commands' rules: an empty text, or one
// that stands unchecked in the list already, is refused with a note and stays in Entry; the
// same text with a check mark is another entry.
void ExclusionPageTest::AddsAtTheSortedPlaceRefusingEmptyAndListedTexts() {
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.AddEntry("gamma", 2);
    const struct {
        const char* typed;
        bool added;
    } typed_texts[] = {{"beta", true}, {"Alpha", true}, {"_under", true}, {"alpha", true},
                       {"", false},    {"beta", false}, {"gamma", true},  {"\x84rger", true}};
    for (const auto& [typed, added] : typed_texts) {
        page.Entry->setText(DecodeCp437(typed));
        QTest::mouseClick(page.AddSB, Qt::LeftButton);
        QCOMPARE(page.Entry->text().isEmpty(), added || *typed == '\0');
    }
    // Origin order: A-Z as a-z, then unsigned bytes; equal entries in the order added.
    const QList<QByteArray> expected = {"_under", "Alpha", "alpha",   "beta",
                                        "gamma",  "gamma", "\x84rger"};
    QCOMPARE(Texts(page), expected);
    QCOMPARE(States(page), QByteArray("1111211"));
    QCOMPARE(page.ExcListBox->item(6)->text(), Qs("ärger"));
    QCOMPARE(boxes.calls.size(), 2);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls[0].text, Qs("Ein leerer Text schließt nichts aus; nichts eingefügt."));
    QCOMPARE(boxes.calls[1].kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls[1].text,
             Qs("\"beta\" steht schon ohne Haken in der Liste; nichts eingefügt."));
}

void ExclusionPageTest::TypedText_data() {
    QTest::addColumn<QString>("typed");  // typed key by key
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("added");
    QTest::newRow("umlauts") << Qs("Grüße äöü") << Qs("Grüße äöü")
                             << QByteArray("Gr\x81\xE1\x65 \x84\x94\x81");
    QTest::newRow("case kept") << Qs("MiXeD") << Qs("MiXeD") << QByteArray("MiXeD");
    QTest::newRow("euro refused") << Qs("5€") << Qs("5") << QByteArray("5");
    QTest::newRow("cyrillic refused") << Qs("aЖb") << Qs("ab") << QByteArray("ab");
    QTest::newRow("line-end symbol refused") << Qs("x♪") << Qs("x") << QByteArray("x");
    QTest::newRow("box drawing kept") << Qs("╔═╗") << Qs("╔═╗") << QByteArray("\xC9\xCD\xBB");
    QTest::newRow("80 at most") << QString(90, u'x') << QString(80, u'x') << QByteArray(80, 'x');
}

void ExclusionPageTest::TypedText() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, added);
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.Entry->setFocus();
    Type(page.Entry, typed);
    QCOMPARE(page.Entry->text(), shown);
    page.AddSBOnClick();
    QCOMPARE(Texts(page), QList<QByteArray>{added});
}

void ExclusionPageTest::DeletesEverySelectedEntryAndNothingElse() {
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.AddEntry("a", 2);
    page.AddEntry("b", 1);
    page.AddEntry("c", 3);
    page.AddEntry("d", 2);
    page.AddEntry("e", 1);

    page.DelSBOnClick();  // nothing selected: nothing happens, nothing is said
    QCOMPARE(page.ExcListBox->count(), 5);

    for (int row : {0, 2, 4}) page.ExcListBox->item(row)->setSelected(true);
    QTest::mouseClick(page.DelSB, Qt::LeftButton);
    QCOMPARE(Texts(page), (QList<QByteArray>{"b", "d"}));
    QCOMPARE(States(page), QByteArray("12"));
    QVERIFY(page.ExcListBox->selectedItems().isEmpty());
    QVERIFY(boxes.calls.isEmpty());
}

void ExclusionPageTest::EnterAndDoubleClickToggleTheMark() {
    TAusschluss_Page page;
    page.AddEntry("grayed", 3);
    page.AddEntry("plain", 1);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QListWidget* list = page.ExcListBox;
    list->setFocus();

    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(States(page), QByteArray("32"));
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(States(page), QByteArray("31"));

    // A double click on the text (away from the check box) toggles once; a grayed entry
    // becomes checked.
    const QRect rect = list->visualItemRect(list->item(0));
    const QPoint on_text(rect.right() - 5, rect.center().y());
    // A double click as the window system delivers it: a click, then the second press.
    auto double_click = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, on_text);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, on_text);
    };
    double_click();
    QCOMPARE(States(page), QByteArray("21"));
    double_click();
    QCOMPARE(States(page), QByteArray("11"));
    // A single click on the text only selects.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, on_text);
    QCOMPARE(States(page), QByteArray("11"));
}

// Enter in the new-origin field adds it as "+" does, Delete in the list removes the
// selected entries as "-" does, and Tab goes as the controls stand on the screen.
void ExclusionPageTest::KeysAddDeleteAndFollowTheScreen() {
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget* order[] = {page.LoadSB, page.Entry, page.DelSB, page.AddSB, page.ExcListBox};
    for (int i = 0; i + 1 < 5; ++i) QCOMPARE(order[i]->nextInFocusChain(), order[i + 1]);

    page.Entry->setFocus();
    for (const char* text : {"Zebra", "alpha", "Mitte"}) {
        QTest::keyClicks(page.Entry, text);
        QTest::keyClick(page.Entry, Qt::Key_Return);
    }
    QCOMPARE(page.Entry->text(), QString());
    QCOMPARE(Texts(page), (QList<QByteArray>{"alpha", "Mitte", "Zebra"}));

    page.ExcListBox->setFocus();
    page.ExcListBox->item(0)->setSelected(true);
    page.ExcListBox->item(2)->setSelected(true);
    QTest::keyClick(page.ExcListBox, Qt::Key_Delete);
    QCOMPARE(Texts(page), QList<QByteArray>{"Mitte"});
    QVERIFY(boxes.calls.isEmpty());
}

// "Lade Origins" asks first, naming the file and how many entries it adds and how many lines
// it leaves out (empty, listed already, or twice in the file); No adds nothing. A file that
// adds nothing says so; the origin file itself, also through a link, is refused.
void ExclusionPageTest::LoadsTextFilesAfterAQuestion() {
    Scratch scratch;
    BoxRecorder boxes;
    const std::string file = scratch.Path("more.TXT");
    WriteBytes(file, "zeta\r\nAlpha\n\nmid\rlast\r\nzeta");
    ChooserStub chooser(scratch.QPath("more.TXT"));
    TAusschluss_Page page;
    page.AddEntry("mid", 2);
    const QString question =
        Qs("4 Einträge aus ") + scratch.QPath("more.TXT") +
        Qs(" in die Ausschlußliste einfügen? Ab dem nächsten Quarn Vorgang wird jedes Origin, das "
           "wie einer von ihnen lautet, gelöscht.\n2 Zeilen sind leer oder stehen schon in der "
           "Liste und bleiben weg.");

    boxes.answers = {QMessageBox::No};
    QTest::mouseClick(page.LoadSB, Qt::LeftButton);
    QCOMPARE(chooser.filters, QStringList{Qs("Text Dateien (*.TXT *.txt)")});
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
    QCOMPARE(boxes.calls[0].text, question);
    QCOMPARE(Texts(page), QList<QByteArray>{"mid"});

    boxes.answers = {QMessageBox::Yes};
    page.LoadSBOnClick();
    QCOMPARE(boxes.calls.size(), 2);
    QCOMPARE(boxes.calls[1].text, question);
    const QList<QByteArray> once = {"Alpha", "last", "mid", "mid", "zeta"};
    QCOMPARE(Texts(page), once);
    QCOMPARE(States(page), QByteArray("11211"));

    page.LoadSBOnClick();  // the same file again adds nothing
    QCOMPARE(boxes.calls.size(), 3);
    QCOMPARE(boxes.calls[2].kind, BoxKind::kInformation);
    QCOMPARE(boxes.calls[2].text, scratch.QPath("more.TXT") +
                                      Qs(" bringt keinen neuen Eintrag: jede Zeile ist leer oder "
                                         "steht schon in der Liste."));
    QCOMPARE(Texts(page), once);

    chooser.Choose({});  // cancelled
    page.LoadSBOnClick();
    QCOMPARE(boxes.calls.size(), 3);

    // The origin file holds every origin kept so far; loaded, the next harvest would remove
    // them all.
    WriteBytes(scratch.Path("ORIGIN.TXT"), "Box A\r\nBox B\r\n");
    QVERIFY(QFile::link(scratch.QPath("ORIGIN.TXT"), scratch.QPath("link.txt")));
    page.OriginFile = scratch.Path("ORIGIN.TXT");
    for (const char* name : {"ORIGIN.TXT", "link.txt"}) {
        chooser.Choose(scratch.QPath(name));
        page.LoadSBOnClick();
        QCOMPARE(boxes.calls.last().kind, BoxKind::kError);
        QCOMPARE(boxes.calls.last().text,
                 scratch.QPath(name) +
                     Qs(" ist die Origin Datei. Als Ausschlüsse geladen, würde der nächste Quarn "
                        "Vorgang alle ihre Origins löschen; nichts geladen."));
    }
    QCOMPARE(Texts(page), once);
}

void ExclusionPageTest::ReportsATextFileThatCannotBeRead() {
    Scratch scratch;
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.AddEntry("kept", 2);
    page.LoadTextFile(scratch.Path("missing.txt"));
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    QVERIFY2(
        boxes.calls[0].text.startsWith(Qs("Fehler beim Lesen von ") + scratch.QPath("missing.txt")),
        qPrintable(boxes.calls[0].text));
    QCOMPARE(Texts(page), QList<QByteArray>{"kept"});
}

void ExclusionPageTest::TextsThatWouldEndTheirLineAreRefused_data() {
    QTest::addColumn<QString>("text");       // set in Entry, as a paste or a program could
    QTest::addColumn<QByteArray>("loaded");  // or a text file's bytes, loaded
    QTest::addColumn<QString>("box");
    const QString holds =
        Qs("\nenthält, wie gespeichert, einen Zeilenumbruch, Strg-Z oder NUL und kann nicht in "
           "die Liste.");
    QTest::newRow("note is CR") << Qs("Cafe ♪ Online") << QByteArray()
                                << Qs("Cafe ♪ Online") + holds;
    QTest::newRow("circle is LF") << Qs("x◙") << QByteArray() << Qs("x◙") + holds;
    QTest::newRow("arrow is Ctrl-Z") << Qs("→") << QByteArray() << Qs("→") + holds;
    QTest::newRow("NUL in a loaded line")
        << QString() << QByteArray("fine\r\nnul \0 in it\r\n", 20)
        << Qs("Zeile 2 von <file> enthält NUL; nichts übernommen.");
}

// The check is on the bytes stored: the validator keeps such characters out of typing, and
// every other way in is refused with the error box; the list stays as it was.
void ExclusionPageTest::TextsThatWouldEndTheirLineAreRefused() {
    QFETCH(QString, text);
    QFETCH(QByteArray, loaded);
    QFETCH(QString, box);
    Scratch scratch;
    BoxRecorder boxes;
    TAusschluss_Page page;
    page.AddEntry("kept", 2);
    if (loaded.isEmpty()) {
        page.Entry->setText(text);
        QTest::mouseClick(page.AddSB, Qt::LeftButton);
        QCOMPARE(page.Entry->text(), text);
    } else {
        WriteBytes(scratch.Path("in.txt"), loaded);
        page.LoadTextFile(scratch.Path("in.txt"));
        box.replace(Qs("<file>"), scratch.QPath("in.txt"));
    }
    QCOMPARE(Texts(page), QList<QByteArray>{"kept"});
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    QCOMPARE(boxes.calls[0].text, box);
}

void ExclusionPageTest::StateBytesAtOpening() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    // Five lines, not in order; four state bytes (one unknown value), then none.
    const QByteArray text("e\r\nd\r\nc\r\nb\r\na\r\n");
    QByteArray bytes("\x08\0\0\0", 4);
    const char offset[4] = {static_cast<char>(8 + text.size()), 0, 0, 0};
    bytes.append(offset, 4).append(text).append("\x01\x02\x03\x07", 4);
    WriteBytes(rec.ExcludeName, bytes);

    TForm2 dialog;
    const TAusschluss_Page& page = *dialog.NoteBook1->Ausschluss_Page;
    QCOMPARE(Texts(page), (QList<QByteArray>{"a", "b", "c", "d", "e"}));
    // a: no state byte; b: 7, inactive; c grayed; d checked; e unchecked.
    QCOMPARE(States(page), QByteArray("17321"));
    QCOMPARE(page.ExcListBox->item(1)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(page.ExcListBox->item(2)->checkState(), Qt::PartiallyChecked);
    QVERIFY(boxes.calls.isEmpty());
}

// An entry whose state byte is none of 1, 2, 3 acts not at all, as a grayed one does, and is
// shown so; saving keeps its byte, until the user changes its mark.
void ExclusionPageTest::InactiveEntriesKeepTheirByteUntilChanged() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ExcludeName, ExclusionBytes({{"kept", 9}, {"changed", 0}, {"whole", 1}}));
    {
        TForm2 dialog;
        TAusschluss_Page* page = dialog.NoteBook1->Ausschluss_Page;
        QCOMPARE(Texts(*page), (QList<QByteArray>{"changed", "kept", "whole"}));
        QCOMPARE(page->ExcListBox->item(0)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(page->ExcListBox->item(1)->checkState(), Qt::PartiallyChecked);
        page->ExcListBox->item(0)->setCheckState(Qt::Checked);
        QVERIFY(dialog.Form2OnCommand(kCmdOk));
    }
    QCOMPARE(ReadBytes(rec.ExcludeName),
             ExclusionBytes({{"changed", 2}, {"kept", 9}, {"whole", 1}}));
    QVERIFY(boxes.calls.isEmpty());
}

void ExclusionPageTest::MarksSurviveSavingAndReopening() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(scratch.Path("in.txt"), "from file\r\n");
    WriteBytes(rec.ExcludeName, ExclusionBytes({{"grayed", 3}}));
    {
        TForm2 dialog;
        TAusschluss_Page* page = dialog.NoteBook1->Ausschluss_Page;
        page->Entry->setText(Qs("checked by user"));
        page->AddSBOnClick();
        page->ExcListBox->item(0)->setCheckState(Qt::Checked);
        boxes.answers = {QMessageBox::Yes};
        page->LoadTextFile(scratch.Path("in.txt"));
        QVERIFY(dialog.Form2OnCommand(kCmdOk));
    }
    const std::vector<ExclusionEntry> saved = {
        {"checked by user", 2}, {"from file", 1}, {"grayed", 3}};
    QCOMPARE(ReadBytes(rec.ExcludeName), ExclusionBytes(saved));

    TForm2 reopened;
    QCOMPARE(reopened.NoteBook1->Ausschluss_Page->Entries(), saved);
    QCOMPARE(reopened.NoteBook1->Ausschluss_Page->ExcListBox->item(0)->checkState(), Qt::Checked);
    // The one question was "Lade Origins"'s.
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
}

void ExclusionPageTest::EmptyListIsSavedAsTheHeaderAlone() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ExcludeName, ExclusionBytes({{"one", 1}, {"two", 2}}));
    TForm2 dialog;
    TAusschluss_Page* page = dialog.NoteBook1->Ausschluss_Page;
    page->ExcListBox->selectAll();
    page->DelSBOnClick();
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(ReadBytes(rec.ExcludeName), QByteArray("\x08\0\0\0\x08\0\0\0", 8));
}

void ExclusionPageTest::Cp437TextsRoundTripByteForByte() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    // Every byte an entry can hold, spread over three entries of at most 255 bytes.
    std::string low;
    std::string high;
    for (int b = 1; b < 0x80; ++b) {
        if (b != '\r' && b != '\n' && b != 0x1A) low.push_back(static_cast<char>(b));
    }
    for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
    const std::vector<ExclusionEntry> entries = {{low, 1}, {high, 2}, {"\xE1\x84\x94", 3}};
    const QByteArray bytes = ExclusionBytes(entries);
    WriteBytes(rec.ExcludeName, bytes);

    TForm2 dialog;
    const TAusschluss_Page& page = *dialog.NoteBook1->Ausschluss_Page;
    QCOMPARE(page.ExcListBox->count(), 3);
    QCOMPARE(page.ExcListBox->item(0)->text().left(3), Qs("☺☻♥"));
    QCOMPARE(page.ExcListBox->item(1)->text().left(4), Qs("Çüéâ"));
    QCOMPARE(page.ExcListBox->item(2)->text(), Qs("ßäö"));
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(ReadBytes(rec.ExcludeName), bytes);
}

void ExclusionPageTest::Cp437TableIsOneToOne() {
    std::string all;
    for (int b = 0; b < 0x100; ++b) all.push_back(static_cast<char>(b));
    const QString decoded = DecodeCp437(all);
    QCOMPARE(decoded.size(), 256);
    QCOMPARE(decoded.at(0x84), QChar(u'ä'));
    QCOMPARE(decoded.at(0xE1), QChar(u'ß'));
    QCOMPARE(decoded.at(0x41), QChar(u'A'));
    bool ok = false;
    QCOMPARE(EncodeCp437(decoded, &ok), all);
    QVERIFY(ok);
    EncodeCp437(Qs("€"), &ok);
    QVERIFY(!ok);
}

QTEST_MAIN(ExclusionPageTest)
#include "exclusion_page_test.moc"
