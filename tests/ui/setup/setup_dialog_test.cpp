// The setup dialog's frame: opening, the paths page, the priority presets, OK and Cancel.

#include "ui/setup/setup_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app_font.h"
#include "dialog_test_support.h"
#include "engine/list_files.h"
#include "qt_language.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/design_units.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/pfade_page.h"
#include "ui/setup/setup_texts.h"

using namespace quarnel;
using namespace quarnel::test;

// Qt Test fixture for the setup dialog TForm2. Every private slot builds its own dialog after a
// Scratch and a BoxRecorder, so each test starts from its own settings and its own record of
// message boxes. A slot whose name ends in _data only fills a table. Qt Test then runs the slot of
// the same name once per row, and that slot reads the row's columns with QFETCH.
class SetupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsItsTextsAndLayout();
    // The _data slots are never called by hand: Qt Test calls each one before its namesake, and
    // the namesake's Scratch, BoxRecorder and dialog are built anew for every row.
    void KeyboardAndScreenReaderReachEveryControl_data();
    void KeyboardAndScreenReaderReachEveryControl();
    void PlacesControlsFromTheLowerEdge_data();
    void PlacesControlsFromTheLowerEdge();
    void FitsAtTheFont_data();
    void FitsAtTheFont();
    void DefaultsConfirmedStoreTheNormalPreset();
    void PriorityPresets_data();
    void PriorityPresets();
    void SystemDirRule_data();
    void SystemDirRule();
    void TypingIntoSystemDirKeepsTheCaretBeforeTheSlash();
    void NamesAreKeptExactlyAsTyped();
    void EnterNeverEndsTheDialog();
    void CancelAndCloseSaveNothing_data();
    void CancelAndCloseSaveNothing();
    void FailedListSaveKeepsTheDialogOpen();
    void FailedProfileWriteKeepsTheDialogOpen();
    void UnreadableListFilesAreReportedAndLeftAlone();
    void UnusableNamesAreRefusedBeforeAnythingIsWritten_data();
    void UnusableNamesAreRefusedBeforeAnythingIsWritten();
    void NameInAFolderThatCannotTakeItIsRefused_data();
    void NameInAFolderThatCannotTakeItIsRefused();
    void PathChoosersFillTheEdits();
    void RelativeNamesCountFromTheSystemDirectory_data();
    void RelativeNamesCountFromTheSystemDirectory();
    void FileChoosersRememberTheirFolderAcrossSessions();
    void RememberedFileTypeIsFoundInEitherLanguage();
};

// Checks what a freshly built, unshown dialog displays: the title, the fixed size in design units,
// the button texts, tooltips and icons, the three tabs, and each caption and hint on the pages.
void SetupDialogTest::ShowsItsTextsAndLayout() {
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    QCOMPARE(dialog.windowTitle(), Qs("Options Menue"));
    // units(n) turns a length in design units into pixels for the dialog's own font, so the
    // expected size follows the font rather than a pixel count.
    const DesignUnits units = DialogUnits(dialog.font());
    QCOMPARE(dialog.size(), QSize(units(366), units(348)));
    // Equal minimum and maximum sizes mean the window cannot be resized by the user; it is still
    // laid out from the font.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.CancelBtn->text(), Qs("&Cancel"));
    QCOMPARE(dialog.CancelBtn->toolTip(), Qs("Einstellungen werden nicht gesichert"));
    QCOMPARE(dialog.OKBtn->text(), Qs("&Ok"));
    QCOMPARE(dialog.OKBtn->toolTip(), Qs("Einstellungen werden gesichert"));
    QVERIFY(!dialog.OKBtn->icon().isNull());
    QVERIFY(!dialog.CancelBtn->icon().isNull());
    // OK is neither default nor autoDefault, so Return pressed in a child control has no default
    // button to press; EnterNeverEndsTheDialog relies on this.
    QVERIFY(!dialog.OKBtn->isDefault() && !dialog.OKBtn->autoDefault());

    // The tab order is part of the check: index 0 is the paths page, which several later tests
    // select by index.
    QCOMPARE(dialog.NoteBook1->count(), 3);
    QCOMPARE(dialog.NoteBook1->tabText(0), Qs("Pfade"));
    QCOMPARE(dialog.NoteBook1->tabText(1), Qs("Ausschluß"));
    QCOMPARE(dialog.NoteBook1->tabText(2), Qs("Message_Base"));
    // Only the first tab's width is pinned, in design units, so tab widths are scaled with the
    // font like the controls.
    QCOMPARE(dialog.NoteBook1->tabBar()->tabRect(0).width(), units(89));

    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // Captions are compared with their ampersands, so the mnemonic letter is checked as well as
    // the text.
    const std::pair<QWidget*, const char*> captions[] = {
        {pfade->Label1, "Quarnel &System Verzeichnis"},
        {pfade->Label2, "Verzeichnis der &DLL Files *"},
        {pfade->Label3, "Datei in der die Origins &gespeichert werden"},
        {pfade->Label4, "Con&figurations Datei"},
        {pfade->Label5, "Datei in der die E&xclude Origins gespeichert werden"},
        {pfade->GroupBox1, "Pfade"},
        {pfade->GroupBox2, "Priorität"},
        {pfade->HPrior, "&Hohe"},
        {pfade->NPrior, "&Normale"},
        {pfade->LPrior, "Niedr&ige"},
        {pfade->NoPausesPrior, "Ohne &Pausen"},
    };
    // Each widget is read through whichever of the three casts succeeds. A widget of any other
    // type leaves shown empty, so the compare fails instead of passing unchecked.
    for (const auto& [widget, caption] : captions) {
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) shown = group->title();
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) shown = radio->text();
        QCOMPARE(shown, Qs(caption));
    }
    // Only the first line of each tooltip is compared here; the path edits add a second line with
    // the resolved location, which RelativeNamesCountFromTheSystemDirectory checks.
    const std::pair<QWidget*, const char*> hints[] = {
        {pfade->SystemDir, "Verzeichnis in dem sich das Programm befindet"},
        {pfade->DllDir, "Dll Verzeichnis noch nicht benutzt"},
        {pfade->SaveName, "Datei in denen die Origins gespeichert werden sollen"},
        {pfade->ConfigName, "Datei in denen die auszulesenden MSG Base Dateien steht"},
        {pfade->ExcName, "Datei in denen die auszuschließenden Origins stehen"},
        {dialog.NoteBook1->Ausschluss_Page->LoadSB,
         "Lade Origins die nicht mehr gespeichert werden sollen"},
        {dialog.NoteBook1->Ausschluss_Page->DelSB, "Entferne ausgewählte Origins aus der Liste"},
        {dialog.NoteBook1->Ausschluss_Page->AddSB, "Füge Origin in die Liste ein"},
        {dialog.NoteBook1->Ausschluss_Page->Entry,
         "Neues Origin das nicht mehr gespeichert werden soll"},
        {dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSB, "Message Base auswählen"},
        {dialog.NoteBook1->MsgBasen_Page->SBDelBase, "Löscht angewählten Eintrag"},
        {dialog.NoteBook1->MsgBasen_Page->SBDelAllBase, "Löscht alle Einträge"},
        {dialog.NoteBook1->MsgBasen_Page->MsgBaseOutline,
         "Liste der Message Basen die bearbeitet werden."},
    };
    // The path edits' hints go on with where the folder or file is (RelativeNames...).
    for (const auto& [widget, hint] : hints)
        QCOMPARE(widget->toolTip().section(u'\n', 0, 0), Qs(hint));
    // The list's hint goes on with what the check marks do.
    QCOMPARE(dialog.NoteBook1->Ausschluss_Page->ExcListBox->toolTip(),
             Qs("Liste der nicht zu speichernden Origins\n"
                "Ohne Haken: ein Origin, das genau so lautet (A-Z gleich a-z), wird nicht "
                "gespeichert.\n"
                "Mit Haken: jedes Origin, das den Text enthält, wird nicht gespeichert.\n"
                "Grau: der Eintrag wirkt nicht."));
    // The marks label repeats the two check-mark rules on the page in two short lines;
    // FitsAtTheFont checks that it is not cut and overlaps nothing.
    QCOMPARE(dialog.NoteBook1->Ausschluss_Page->MarksLabel->text(),
             Qs("Ohne Haken: Origins, die genau so lauten\n"
                "Mit Haken: alle Origins, die den Text enthalten"));
    // Building the dialog from the scratch defaults must not raise any message box.
    QVERIFY(boxes.calls.isEmpty());
}

// Every label has a buddy, and on each page Alt with a label's or a button's letter reaches
// it, each letter once; every button has a name a screen reader can say, and one that shows
// only its icon has a tooltip too; in either language.
void SetupDialogTest::KeyboardAndScreenReaderReachEveryControl_data() {
    // lang is a locale name handed to LanguagePin; the row named "en" uses "C".
    QTest::addColumn<QByteArray>("lang");
    QTest::newRow("de") << QByteArray("de_DE.UTF-8");
    QTest::newRow("en") << QByteArray("C");
}

void SetupDialogTest::KeyboardAndScreenReaderReachEveryControl() {
    QFETCH(QByteArray, lang);
    // The pin is created before the dialog, so the dialog's texts are built in the row's language
    // and the pin outlives the dialog.
    const test::LanguagePin language(lang.constData());
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    // Alt shortcuts only reach a dialog that has keyboard focus, so the test waits for the window
    // to become active before pressing any key.
    ShowEveryPage(dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Returns the lowercased character after the first ampersand, or a null QChar when there is
    // none or the ampersand is last. For example, "&Cancel" gives 'c' and "Con&figurations Datei"
    // gives 'f'.
    const auto letter = [](const QString& caption) {
        const qsizetype amp = caption.indexOf(u'&');
        return amp >= 0 && amp + 1 < caption.size() ? caption[amp + 1].toLower() : QChar();
    };
    // Letters only have to be unique per page, so taken restarts for each tab, seeded with the
    // letters of OK and Cancel.
    for (int index = 0; index < dialog.NoteBook1->count(); ++index) {
        dialog.NoteBook1->setCurrentIndex(index);
        QWidget* page = dialog.NoteBook1->widget(index);
        // The dialog's own buttons count on every page.
        QStringList taken = {letter(dialog.OKBtn->text()), letter(dialog.CancelBtn->text())};
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Every label needs a buddy, even one without a mnemonic, so that a screen reader can
            // name the control it captions.
            QVERIFY2(label->buddy() != nullptr, qPrintable(label->objectName()));
            const QChar key = letter(label->text());
            // A label without an ampersand is skipped only after its buddy has been checked.
            if (key.isNull()) continue;
            QVERIFY2(!taken.contains(key), qPrintable(label->text()));
            taken.append(key);
            // Alt plus the letter is sent to the dialog, not the label. Focus has to land on the
            // buddy, which proves the shortcut is wired up and not just drawn.
            QTest::keyClick(&dialog, key.toLatin1(), Qt::AltModifier);
            QVERIFY2(label->buddy()->hasFocus(), qPrintable(label->text()));
        }
        // Buttons share the taken list with the labels, so a button may not reuse a label's
        // letter. Their shortcuts are not pressed here; only the uniqueness of the letters is
        // checked.
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            // A button with no text shows only an icon, so it needs both an accessible name and a
            // tooltip, and it has no letter to collect.
            if (button->text().isEmpty()) {
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
                continue;
            }
            const QChar key = letter(button->text());
            if (key.isNull()) continue;
            QVERIFY2(!taken.contains(key), qPrintable(button->text()));
            taken.append(key);
        }
    }
    // Alt with a preset's letter checks it.
    dialog.NoteBook1->setCurrentIndex(0);
    QRadioButton* no_pauses = dialog.NoteBook1->Pfade_Page->NoPausesPrior;
    // "Ohne &Pausen" gives the letter 'p'. Pressing it must check the radio, not only focus it.
    QTest::keyClick(&dialog, letter(no_pauses->text()).toLatin1(), Qt::AltModifier);
    // QTRY_VERIFY keeps processing events and rechecks until the radio is checked or the wait
    // times out.
    QTRY_VERIFY(no_pauses->isChecked());
    QVERIFY(boxes.calls.isEmpty());
}

// Every position is given as left edge and lower edge above the parent's lower edge, in
// design units.
void SetupDialogTest::PlacesControlsFromTheLowerEdge_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    // bottom is the gap between the control's lower edge and its parent's lower edge. The value -1
    // marks a button below the notebook and -2 a priority radio; in both cases no gap is compared
    // and only the containment checks at the end apply.
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("width");
    // A width of 0 likewise skips the right-edge check.
    QTest::addColumn<int>("height");  // 0: not given
    // The notebook sits 3 units from the left and 32 above the dialog's lower edge, and spans 362
    // by 309 units.
    QTest::newRow("notebook") << "NoteBook1" << 3 << 32 << 362 << 309;
    // Cancel has no fixed gap or size given; it is only required to lie in the strip below the
    // notebook.
    QTest::newRow("cancel") << "CancelBtn" << 266 << -1 << 0 << 0;
    QTest::newRow("group 1") << "GroupBox1" << 9 << 55 << 345 << 222;
    QTest::newRow("system dir") << "SystemDir" << 17 << 219 << 303 << 23;
    QTest::newRow("system dir chooser") << "SystemDirSB" << 323 << 219 << 23 << 23;
    QTest::newRow("label 5") << "Label5" << 17 << 87 << 0 << 0;
    QTest::newRow("exc name") << "ExcName" << 15 << 63 << 305 << 23;
    QTest::newRow("exc name chooser") << "ExcNameSB" << 323 << 63 << 23 << 23;
    // The priority radios use -2: their height and gap depend on the font, so only the left edge
    // and width are pinned.
    QTest::newRow("low priority") << "LPrior" << 165 << -2 << 80 << 0;
    QTest::newRow("no pauses") << "NoPausesPrior" << 249 << -2 << 105 << 0;
    QTest::newRow("entry") << "Entry" << 8 << 200 << 249 << 0;
    QTest::newRow("del sb") << "DelSB" << 261 << 197 << 0 << 0;
    QTest::newRow("exc list") << "ExcListBox" << 8 << 2 << 339 << 183;
    QTest::newRow("outline") << "MsgBaseOutline" << 5 << 11 << 346 << 218;
    QTest::newRow("del all") << "SBDelAllBase" << 147 << 235 << 0 << 0;
}

void SetupDialogTest::PlacesControlsFromTheLowerEdge() {
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(int, bottom);
    QFETCH(int, width);
    QFETCH(int, height);
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    ShowEveryPage(dialog);
    // findChild searches the whole tree by object name; a name that matches nothing fails at the
    // next check instead of crashing.
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    const DesignUnits units = DialogUnits(dialog.font());
    const QRect geometry = widget->geometry();
    // Each edge is scaled on its own, so that controls that meet in design units meet on
    // the screen.
    const int parent_height = widget->parentWidget()->height();
    QCOMPARE(geometry.x(), units(left));
    // QRect::right() is left + width - 1, hence the +1. SystemDir at left 17 and width 303 must
    // end at units(320), so SystemDirSB at 323 starts exactly units(323) away, with no rounding
    // drift between them.
    if (width > 0) QCOMPARE(geometry.right() + 1, units(left + width));
    // This is the pixel gap from the lower edge to the parent's lower edge. For ExcListBox, 2
    // units.
    if (bottom >= 0) QCOMPARE(parent_height - geometry.bottom() - 1, units(bottom));
    // The top is checked as a distance from the parent's lower edge too. SystemDir at 219 plus 23
    // gives units(242).
    if (bottom >= 0 && height > 0) QCOMPARE(parent_height - geometry.top(), units(bottom + height));
    // The radio buttons stand inside their frame, below its title (FitsAtTheFont).
    if (bottom == -2) QVERIFY(geometry.bottom() < dialog.NoteBook1->Pfade_Page->height() - 15);
    // Buttons below the notebook: inside the strip under it.
    if (bottom == -1) QVERIFY(geometry.top() >= dialog.NoteBook1->geometry().bottom());
}

namespace {

// The room a frame leaves for what it holds, in its parent's coordinates: below its title,
// inside its lines.
QRect FrameRoom(const QGroupBox* group) {
    // Fills a style option the way a group box describes itself, so the current style reports
    // where it draws the title.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    // A line width of 1 matches the one-pixel inset taken off the frame's rectangle below.
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    // Both the frame and the label are listed as present, so the style places the label as it does
    // when painting the titled frame.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    // One pixel comes off the left, right and bottom for the frame line. The top is then moved to
    // just below the title, so a control overlapping the title falls outside the room.
    QRect room = group->rect().adjusted(1, 0, -1, -1);
    room.setTop(title.bottom() + 1);
    // Moving the room by the group's position gives it the coordinates that sibling widgets report
    // in geometry(). The tests compare the controls on the paths page with the frames that way.
    return room.translated(group->pos());
}

}  // namespace

// At the design font the dialog has its given size; at a larger desktop font it grows as a
// whole, so that no label runs into an edit or a frame's title, no text is cut and the radio
// buttons stay clear of the frame "Priorität"; in either language.
void SetupDialogTest::FitsAtTheFont_data() {
    // Point size 0 leaves the desktop's default font in place.
    QTest::addColumn<int>("point_size");  // 0: the desktop's default
    QTest::addColumn<QByteArray>("lang");
    for (const char* lang : {"de_DE.UTF-8", "C"}) {
        // Four sizes in two languages give eight rows; 0 checks the design font, and the larger
        // sizes force the dialog to grow.
        for (int size : {0, 11, 12, 16})
            QTest::addRow("%d pt %s", size, lang) << size << QByteArray(lang);
    }
}

void SetupDialogTest::FitsAtTheFont() {
    QFETCH(int, point_size);
    QFETCH(QByteArray, lang);
    const test::LanguagePin language(lang.constData());
    // The font guard is created before the dialog, so the dialog is built at the row's size.
    const test::AppFontSize font_size(point_size);
    const QFont font = QApplication::font();
    Scratch scratch;
    BoxRecorder boxes;
    {
        TForm2 dialog;
        ShowEveryPage(dialog);
        // These are raw pixels: at the design font the dialog is exactly 366 by 348, and at a
        // larger font it may only grow from there.
        QVERIFY(dialog.width() >= 366 && dialog.height() >= 348);

        TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
        const QRect paths = FrameRoom(pfade->GroupBox1);
        const QRect priority = FrameRoom(pfade->GroupBox2);
        // The list runs from top to bottom, label then edit. The overlap check below compares each
        // entry only with the one before it, so the order matters.
        QList<QWidget*> stacked = {
            pfade->Label1,   pfade->SystemDir, pfade->Label2,     pfade->DllDir, pfade->Label3,
            pfade->SaveName, pfade->Label4,    pfade->ConfigName, pfade->Label5, pfade->ExcName};
        for (int i = 0; i < stacked.size(); ++i) {
            QWidget* w = stacked[i];
            QVERIFY2(paths.contains(w->geometry()), qPrintable(w->objectName()));
            // Line edits are exempt from the width check, because QLineEdit's size hint asks for a
            // fixed number of characters rather than for its contents.
            QVERIFY2(w->width() >= w->sizeHint().width() || qobject_cast<QLineEdit*>(w),
                     qPrintable(w->objectName()));
            QVERIFY2(w->height() >= w->sizeHint().height(), qPrintable(w->objectName()));
            if (i > 0)
                QVERIFY2(!w->geometry().intersects(stacked[i - 1]->geometry()),
                         qPrintable(w->objectName()));
        }
        const QList<QRadioButton*> radios = {pfade->HPrior, pfade->NPrior, pfade->LPrior,
                                             pfade->NoPausesPrior};
        // The four radios stand in one row: each must fit inside the priority frame, be wide
        // enough for its text, and start right of the previous one.
        for (qsizetype i = 0; i < radios.size(); ++i) {
            QRadioButton* radio = radios[i];
            QVERIFY2(priority.contains(radio->geometry()), qPrintable(radio->objectName()));
            QVERIFY(radio->width() >= radio->sizeHint().width());
            if (i > 0) QVERIFY(radio->geometry().left() > radios[i - 1]->geometry().right());
        }

        TAusschluss_Page* exclusions = dialog.NoteBook1->Ausschluss_Page;
        QLabel* marks = exclusions->MarksLabel;
        QVERIFY(marks->width() >= marks->sizeHint().width());
        QVERIFY(marks->height() >= marks->sizeHint().height());
        // The marks label must not start above the page's top edge, and it must not overlap any of
        // the four controls of the exclusion page.
        QVERIFY(marks->geometry().top() >= 0);
        for (QWidget* other :
             {static_cast<QWidget*>(exclusions->LoadSB), static_cast<QWidget*>(exclusions->Entry),
              static_cast<QWidget*>(exclusions->DelSB), static_cast<QWidget*>(exclusions->AddSB)})
            QVERIFY2(!marks->geometry().intersects(other->geometry()),
                     qPrintable(other->objectName()));

        // OK and Cancel must stay inside the dialog below the notebook, wide enough for their
        // texts, at every font size.
        for (QPushButton* button : {dialog.OKBtn, dialog.CancelBtn}) {
            QVERIFY(button->geometry().top() >= dialog.NoteBook1->geometry().bottom());
            QVERIFY(button->geometry().bottom() < dialog.height());
            QVERIFY(button->width() >= button->sizeHint().width());
        }
    }
}

// With the scratch defaults and no changes, OK has to write the normal preset and both list files,
// and raise no message box.
void SetupDialogTest::DefaultsConfirmedStoreTheNormalPreset() {
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // The scratch defaults check the normal preset at opening, and the three file names start in
    // upper case as shown.
    QVERIFY(pfade->NPrior->isChecked());
    QVERIFY(pfade->DllDir->text().isEmpty());
    QCOMPARE(pfade->SaveName->text(), Qs("ORIGIN.TXT"));
    QCOMPARE(pfade->ConfigName->text(), Qs("ORIGL.CFG"));
    QCOMPARE(pfade->ExcName->text(), Qs("ORIGIN.EXC"));

    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // A click on OK that saves leaves kCmdOk as the dialog's result.
    QCOMPARE(dialog.result(), kCmdOk);
    QVERIFY(boxes.calls.isEmpty());
    const TSettingsRec stored = ReadSettings();
    // The normal preset writes level 3 with pauses 40, 32, 32 and 100; the "normal kept" row of
    // PriorityPresets expects the same numbers.
    QCOMPARE(stored.PRI, 3);
    QCOMPARE(stored.Main, 40);
    QCOMPARE(stored.Read, 32);
    QCOMPARE(stored.Quarn, 32);
    QCOMPARE(stored.Event, 100);
    QCOMPARE(stored.OrigSave, std::string("ORIGIN.TXT"));
    // Both list files are written on every OK, relative names against the current
    // directory: the empty exclusion list is its header alone, the empty base list 0 bytes.
    QCOMPARE(ReadBytes(scratch.Path("ORIGIN.EXC")), QByteArray("\x08\0\0\0\x08\0\0\0", 8));
    QCOMPARE(ReadBytes(scratch.Path("ORIGL.CFG")), QByteArray());
}

// The checked preset at opening follows the stored level, and all four pauses at 0 (set by
// hand, or by "Ohne Pausen") check "Ohne Pausen", so that an OK never brings the pauses back;
// OK writes the checked preset, and the next opening shows it again.
void SetupDialogTest::PriorityPresets_data() {
    QTest::addColumn<int>("stored_pri");
    // The four stored pauses are Main, Read, Quarn and Event, in that order.
    QTest::addColumn<QList<int>>("stored_pauses");  // Main, Read, Quarn, Event
    QTest::addColumn<QString>("checked");           // the radio checked at opening, "" for none
    QTest::addColumn<QString>("click");             // the radio the user checks, "" for none
    // saved is the level followed by the four pauses, as the profile holds them after OK.
    QTest::addColumn<QList<int>>("saved");          // PRI, Main, Read, Quarn, Event
    // The stored pauses 11 to 14 match no preset, so each row shows whether OK kept them or
    // replaced them with a preset's values.
    const QList<int> pauses{11, 12, 13, 14};
    const QList<int> none{0, 0, 0, 0};
    // With no click, OK writes the checked preset's own numbers: stored level 1 shows "LPrior",
    // and OK writes 1, 100, 80, 60, 200 in place of 11 to 14.
    QTest::newRow("low kept") << 1 << pauses << "LPrior"
                              << "" << QList<int>{1, 100, 80, 60, 200};
    QTest::newRow("normal kept") << 3 << pauses << "NPrior"
                                 << "" << QList<int>{3, 40, 32, 32, 100};
    QTest::newRow("high kept") << 5 << pauses << "HPrior"
                               << "" << QList<int>{5, 27, 20, 15, 70};
    // A level with no preset checks no radio, and OK then writes back both the level and the
    // pauses as stored.
    QTest::newRow("2 shows none, keeps pauses") << 2 << pauses << ""
                                                << "" << QList<int>{2, 11, 12, 13, 14};
    QTest::newRow("0 shows none") << 0 << pauses << ""
                                  << "" << QList<int>{0, 11, 12, 13, 14};
    QTest::newRow("2 then high") << 2 << pauses << ""
                                 << "HPrior" << QList<int>{5, 27, 20, 15, 70};
    QTest::newRow("high then low") << 5 << pauses << "HPrior"
                                   << "LPrior" << QList<int>{1, 100, 80, 60, 200};
    QTest::newRow("low then normal") << 1 << pauses << "LPrior"
                                     << "NPrior" << QList<int>{3, 40, 32, 32, 100};
    // Choosing "Ohne Pausen" writes a level of 0 and all four pauses 0.
    QTest::newRow("normal then no pauses") << 3 << pauses << "NPrior"
                                           << "NoPausesPrior" << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("no pauses kept") << 0 << none << "NoPausesPrior"
                                    << "" << QList<int>{0, 0, 0, 0, 0};
    // All four pauses at 0 check "Ohne Pausen" even though the stored level is 3, and OK then
    // writes level 0.
    QTest::newRow("zero pauses by hand at normal") << 3 << none << "NoPausesPrior"
                                                   << "" << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("zero pauses by hand at 2") << 2 << none << "NoPausesPrior"
                                              << "" << QList<int>{0, 0, 0, 0, 0};
    // One pause still at 5 is not "all at 0", so level 3 checks "Normale", and OK replaces 0, 0,
    // 0, 5 with 40, 32, 32, 100.
    QTest::newRow("one pause left") << 3 << QList<int>{0, 0, 0, 5} << "NPrior"
                                    << "" << QList<int>{3, 40, 32, 32, 100};
    QTest::newRow("no pauses then normal") << 0 << none << "NoPausesPrior"
                                           << "NPrior" << QList<int>{3, 40, 32, 32, 100};
}

void SetupDialogTest::PriorityPresets() {
    QFETCH(int, stored_pri);
    QFETCH(QList<int>, stored_pauses);
    QFETCH(QString, checked);
    QFETCH(QString, click);
    QFETCH(QList<int>, saved);
    Scratch scratch;
    BoxRecorder boxes;
    // The scratch's default record is changed and stored before the dialog is built, because the
    // dialog reads the profile when it is constructed.
    TSettingsRec rec = scratch.Settings();
    rec.PRI = stored_pri;
    rec.Main = stored_pauses[0];
    rec.Read = stored_pauses[1];
    rec.Quarn = stored_pauses[2];
    rec.Event = stored_pauses[3];
    scratch.Store(rec);
    // The names are the radios' object names, looked up with findChild.
    const char* const radios[] = {"HPrior", "NPrior", "LPrior", "NoPausesPrior"};
    // Returns the one checked radio's name, an empty string when none is checked, or "several"
    // when more than one is. Radios that lost their exclusivity therefore fail the compare instead
    // of passing as the last one found.
    const auto checked_one = [&radios](const TForm2& dialog) {
        QString one;
        int count = 0;
        for (const char* name : radios) {
            if (!dialog.findChild<QRadioButton*>(name)->isChecked()) continue;
            one = QLatin1String(name);
            ++count;
        }
        return count > 1 ? QStringLiteral("several") : one;
    };

    TForm2 dialog;
    // The dialog is shown so that the mouse click has a visible radio button to land on.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(checked_one(dialog), checked);
    if (!click.isEmpty()) {
        QTest::mouseClick(dialog.findChild<QRadioButton*>(click), Qt::LeftButton);
        // The click has to leave exactly the clicked radio checked.
        QCOMPARE(checked_one(dialog), click);
    }
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), kCmdOk);
    const TSettingsRec stored = ReadSettings();
    QCOMPARE((QList<int>{stored.PRI, stored.Main, stored.Read, stored.Quarn, stored.Event}), saved);

    // And back: the next opening checks what OK wrote.
    TForm2 again;
    QCOMPARE(checked_one(again), click.isEmpty() ? checked : click);
}

void SetupDialogTest::SystemDirRule_data() {
    // The new system directory is written into the edit in one change, as a paste makes it.
    QTest::addColumn<QString>("system_dir");  // set whole, as a paste does
    QTest::addColumn<QString>("expected_dir");
    QTest::addColumn<QStringList>("expected_files");  // SaveName, ConfigName, ExcName
    // Stored names: an old one with backslashes, one in another directory, one with a drive.
    QTest::newRow("pasted without slash")
        << "/srv/fido"
        << "/srv/fido/"
        << QStringList{"/srv/fido/ORIGIN.TXT", "/srv/fido/origl.cfg", "/srv/fido/Origin.Exc"};
    // A typed trailing slash is not doubled.
    QTest::newRow("pasted with slash")
        << "/srv/fido/"
        << "/srv/fido/"
        << QStringList{"/srv/fido/ORIGIN.TXT", "/srv/fido/origl.cfg", "/srv/fido/Origin.Exc"};
    // Emptying the edit leaves "/". Each file keeps only its last part: "D:\QUARNEL\ORIGIN.TXT"
    // gives "ORIGIN.TXT", "/old/place/origl.cfg" gives "origl.cfg", and "C:Origin.Exc" gives
    // "Origin.Exc", each then placed after the new directory.
    QTest::newRow("emptied") << ""
                             << "/" << QStringList{"/ORIGIN.TXT", "/origl.cfg", "/Origin.Exc"};
    // A blank inside the directory is kept as typed.
    QTest::newRow("blanks kept") << "/my dir"
                                 << "/my dir/"
                                 << QStringList{"/my dir/ORIGIN.TXT", "/my dir/origl.cfg",
                                                "/my dir/Origin.Exc"};
}

void SetupDialogTest::SystemDirRule() {
    QFETCH(QString, system_dir);
    QFETCH(QString, expected_dir);
    QFETCH(QStringList, expected_files);
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    // The stored names mix backslashes, another absolute directory and a drive prefix, so the rule
    // must take the file's own name out of each form.
    rec.SysDir = "D:\\QUARNEL";
    rec.OrigSave = "D:\\QUARNEL\\ORIGIN.TXT";
    rec.ConfName = "/old/place/origl.cfg";
    rec.ExcludeName = "C:Origin.Exc";
    scratch.Store(rec);

    TForm2 dialog;
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // Opening shows the stored values untouched: the rule runs only on changes.
    QCOMPARE(pfade->SystemDir->text(), Qs("D:\\QUARNEL"));
    QCOMPARE(pfade->SaveName->text(), Qs("D:\\QUARNEL\\ORIGIN.TXT"));
    QVERIFY(pfade->DllDir->text().isEmpty());

    pfade->SystemDir->selectAll();
    // The whole text is selected and replaced, so the row's value arrives as a single edit.
    pfade->SystemDir->insert(system_dir);  // one change, as a paste makes it
    // For the empty row, del() acts on the already emptied edit; the expected text is still "/".
    if (system_dir.isEmpty()) pfade->SystemDir->del();
    QCOMPARE(pfade->SystemDir->text(), expected_dir);
    // The DLL directory edit, empty at opening, takes the system directory's new text.
    QCOMPARE(pfade->DllDir->text(), expected_dir);
    QCOMPARE(
        (QStringList{pfade->SaveName->text(), pfade->ConfigName->text(), pfade->ExcName->text()}),
        expected_files);
}

// Typing into the emptied system directory has to build the path in front of the slash the rule
// added.
void SetupDialogTest::TypingIntoSystemDirKeepsTheCaretBeforeTheSlash() {
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* system_dir = dialog.NoteBook1->Pfade_Page->SystemDir;
    system_dir->setFocus();
    system_dir->selectAll();
    // Backspace on the whole selection empties the edit, and the rule at once turns the empty text
    // into "/".
    QTest::keyClick(system_dir, Qt::Key_Backspace);
    QCOMPARE(system_dir->text(), Qs("/"));
    // keyClicks types at the caret one character at a time, so each character is a separate change
    // to the edit.
    QTest::keyClicks(system_dir, "/srv/q");
    // The slash that the emptied edit gained stays behind the caret, so the typed
    // directory ends up in front of it.
    QCOMPARE(system_dir->text(), Qs("/srv/q/"));
    // ExcName follows with its default name, "ORIGIN.EXC", placed in the typed directory.
    QCOMPARE(dialog.NoteBook1->Pfade_Page->ExcName->text(), Qs("/srv/q/ORIGIN.EXC"));
}

// Case and non-ASCII letters of the file names have to reach both the profile and the file system
// unchanged.
void SetupDialogTest::NamesAreKeptExactlyAsTyped() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    rec.OrigSave = scratch.Path("Origins.txt");
    scratch.Store(rec);
    TForm2 dialog;
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    QCOMPARE(pfade->SaveName->text(), scratch.QPath("Origins.txt"));
    pfade->ConfigName->setText(scratch.QPath("bäsen.cfg"));
    pfade->ExcName->setText(scratch.QPath("Exclude.Exc"));
    // Form2OnCommand is called directly, without showing the dialog, and returns true when the
    // save succeeded.
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    const TSettingsRec stored = ReadSettings();
    QCOMPARE(stored.OrigSave, scratch.Path("Origins.txt"));
    QCOMPARE(stored.ConfName, scratch.Path("bäsen.cfg"));
    QCOMPARE(stored.ExcludeName, scratch.Path("Exclude.Exc"));
    // Both list files are created under their new names, which shows that the names were used for
    // writing as well as stored.
    QVERIFY(std::filesystem::exists(scratch.Path("bäsen.cfg")));
    QVERIFY(std::filesystem::exists(scratch.Path("Exclude.Exc")));
    // The files under the old names stay untouched (here: never created).
    QVERIFY(!std::filesystem::exists(scratch.Path("ORIGL.CFG")));
}

// Enter toggles exclusion entries; it must not press OK or Cancel anywhere in the dialog.
void SetupDialogTest::EnterNeverEndsTheDialog() {
    Scratch scratch;
    BoxRecorder boxes;
    TForm2 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TAusschluss_Page* page = dialog.NoteBook1->Ausschluss_Page;
    // The entry is added in code, so the list has a row for Return to toggle.
    page->AddEntry("entry", 1);
    dialog.NoteBook1->setCurrentIndex(1);
    page->ExcListBox->setFocus();
    page->ExcListBox->setCurrentRow(0);
    // Return on the list toggles the current row's check mark, so the box is checked afterwards.
    QTest::keyClick(page->ExcListBox, Qt::Key_Return);
    QCOMPARE(page->ExcListBox->item(0)->checkState(), Qt::Checked);
    page->Entry->setFocus();
    // Return in the entry line and Enter on the keypad in a path edit are both tried, so the
    // dialog is checked against both keys on two pages.
    QTest::keyClick(page->Entry, Qt::Key_Return);
    dialog.NoteBook1->setCurrentIndex(0);
    dialog.NoteBook1->Pfade_Page->SystemDir->setFocus();
    QTest::keyClick(dialog.NoteBook1->Pfade_Page->SystemDir, Qt::Key_Enter);
    QVERIFY(dialog.isVisible());
    // A result of 0 means that neither OK nor Cancel ended the dialog.
    QCOMPARE(dialog.result(), 0);
    // The scratch profile was never stored in this test, so its absence shows that nothing was
    // saved.
    QVERIFY(!std::filesystem::exists(scratch.Path("quarnel.INI")));
}

void SetupDialogTest::CancelAndCloseSaveNothing_data() {
    // When false, the row presses Escape instead of clicking Cancel.
    QTest::addColumn<bool>("press_cancel");  // else: Escape
    QTest::addColumn<int>("result");
    QTest::newRow("cancel") << true << kCmdCancel;
    // Escape goes through QDialog's own reject path, so it ends with Rejected rather than
    // kCmdCancel.
    QTest::newRow("escape") << false << static_cast<int>(QDialog::Rejected);
}

void SetupDialogTest::CancelAndCloseSaveNothing() {
    QFETCH(bool, press_cancel);
    QFETCH(int, result);
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    rec.PRI = 1;
    scratch.Store(rec);
    // These bytes are written to the exclusion file as they are, and compared after closing to
    // show the file was not rewritten.
    const QByteArray exclusion("\x08\0\0\0\x0d\0\0\0abc\r\n\x02", 14);
    const QByteArray bases("/b/a.sqd\r\n/b/c.jdt\r\nxy\r\n");
    WriteBytes(rec.ExcludeName, exclusion);
    WriteBytes(rec.ConfName, bases);
    // A snapshot of the profile is taken after the settings are stored, so any write at closing
    // would show up as a difference.
    const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));

    TForm2 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // Every page gets a change before closing: the system directory, the preset, a new exclusion,
    // and the base list emptied.
    pfade->SystemDir->setText(Qs("/elsewhere"));
    pfade->HPrior->setChecked(true);
    dialog.NoteBook1->Ausschluss_Page->Entry->setText(Qs("neu"));
    dialog.NoteBook1->Ausschluss_Page->AddSBOnClick();
    // The answer is queued before the call, so the confirmation for deleting all bases is answered
    // Yes.
    boxes.answers = {QMessageBox::Yes};
    dialog.NoteBook1->MsgBasen_Page->SBDelAllBaseOnClick();

    if (press_cancel)
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), result);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(ReadBytes(scratch.Path("quarnel.INI")), profile);
    QCOMPARE(ReadBytes(rec.ExcludeName), exclusion);
    QCOMPARE(ReadBytes(rec.ConfName), bases);
    // Had the new system directory been applied, the exclusion file would have been written there.
    QVERIFY(!std::filesystem::exists("/elsewhere/ORIGIN.EXC"));
}

void SetupDialogTest::FailedListSaveKeepsTheDialogOpen() {
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    const QByteArray bases("/b/a.sqd\r\n");
    WriteBytes(rec.ConfName, bases);
    const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));

    TForm2 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // The folder does not exist under the scratch folder, so the exclusion list cannot be saved
    // under this name.
    const QString bad_name = scratch.QPath("no such dir/ORIGIN.EXC");
    pfade->ExcName->setText(bad_name);
    // A new base is added, so an OK that went on past the failure would have rewritten the base
    // list.
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/new.jdt");

    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    QCOMPARE(boxes.calls[0].title, Qs("Fehler"));
    // The error text has to name the file that failed, so the user knows which edit to correct.
    QVERIFY2(boxes.calls[0].text.contains(bad_name), qPrintable(boxes.calls[0].text));
    // The save stopped at the failing step: nothing after it was written.
    QCOMPARE(ReadBytes(rec.ConfName), bases);
    QCOMPARE(ReadBytes(scratch.Path("quarnel.INI")), profile);

    // Corrected, the next OK saves everything.
    pfade->ExcName->setText(scratch.QPath("ORIGIN.EXC"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), kCmdOk);
    QVERIFY(!dialog.isVisible());
    // The single box is still the one from the failed attempt; the successful save raises none.
    QCOMPARE(boxes.calls.size(), 1);
    // After the corrected OK, the new base stands in front of the one already stored.
    QCOMPARE(ReadBytes(rec.ConfName), QByteArray("/b/new.jdt\r\n/b/a.sqd\r\n"));
}

// A profile that cannot be written is named in the error before any list file is written.
void SetupDialogTest::FailedProfileWriteKeepsTheDialogOpen() {
    Scratch scratch;
    BoxRecorder boxes;
    // A profile whose directory disappears after opening cannot be replaced.
    const std::string gone = scratch.Path("gone");
    std::filesystem::create_directory(gone);
    const std::string profile = gone + "/quarnel.INI";
    // OpenSettings returns an empty string on success and then uses this profile.
    QCOMPARE(OpenSettings(profile), std::string());
    // Storing the default settings puts the list files in the scratch folder, away from the folder
    // that is removed later.
    scratch.Store(scratch.Settings());  // the list files outside the folder that goes
    TForm2 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // An exclusion is added, so the list would differ from what is on disk if it were written.
    dialog.NoteBook1->Ausschluss_Page->AddEntry("neu", 1);
    // The folder is removed only after the dialog has read the profile, so the failure appears at
    // save time, not at opening.
    std::filesystem::remove_all(gone);

    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    const QString text = boxes.calls[0].text;
    // The error names the profile path after a fixed first line, and the system's reason follows
    // the colon.
    QVERIFY2(text.startsWith(Qs("Error during write.\n") + QString::fromStdString(profile) + ": "),
             qPrintable(text));
    // The comparison with "<missing>" shows that neither list file exists: the failed profile
    // write stopped the save before either list was written.
    QCOMPARE(ReadBytes(scratch.Path("ORIGIN.EXC")), QByteArray("<missing>"));
    QCOMPARE(ReadBytes(scratch.Path("ORIGL.CFG")), QByteArray("<missing>"));
}

void SetupDialogTest::UnreadableListFilesAreReportedAndLeftAlone() {
    const QString left_unchanged =
        Qs("Die Liste bleibt leer. Die Datei wird beim Speichern nicht verändert.");
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    // Too short for the header; and a directory where the base list should be.
    const QByteArray broken("abc");
    WriteBytes(rec.ExcludeName, broken);
    // A directory with the list file's name cannot be read as the base list.
    std::filesystem::create_directory(rec.ConfName);
    // A file inside keeps the directory non-empty, so replacing it with a file would have had to
    // remove that file.
    WriteBytes(rec.ConfName + "/keep", "x");

    TForm2 dialog;
    // Both problems are reported while the dialog is built, before it is shown: the exclusion file
    // first, then the base list.
    QCOMPARE(boxes.calls.size(), 2);
    for (const BoxCall& call : boxes.calls) {
        QCOMPARE(call.kind, BoxKind::kError);
        QVERIFY2(call.text.endsWith(left_unchanged), qPrintable(call.text));
    }
    // Each text said once, in the list files' own words.
    QCOMPARE(boxes.calls[0].text,
             QFile::decodeName(("Fehlerhafte Exclude Datei " + rec.ExcludeName +
                                ": nur 3 Bytes, der Kopf braucht 8\n")
                                   .c_str()) +
                 left_unchanged);
    QCOMPARE(boxes.calls[1].text, QFile::decodeName(("Kann Message-Base Liste nicht lesen " +
                                                     rec.ConfName + ": Ist ein Verzeichnis\n")
                                                        .c_str()) +
                                      left_unchanged);
    // Both lists open empty rather than with partly read contents.
    QCOMPARE(dialog.NoteBook1->Ausschluss_Page->ExcListBox->count(), 0);
    QCOMPARE(dialog.NoteBook1->MsgBasen_Page->Names(), std::vector<std::string>());

    // The exclusion list and the preset are changed before OK. The profile is still written, but
    // the broken list files are left as they were.
    dialog.NoteBook1->Ausschluss_Page->Entry->setText("Neu");
    dialog.NoteBook1->Ausschluss_Page->AddSBOnClick();
    dialog.NoteBook1->Pfade_Page->HPrior->setChecked(true);
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    // The successful OK raises no new box beyond the two from opening.
    QCOMPARE(boxes.calls.size(), 2);
    QCOMPARE(ReadBytes(rec.ExcludeName), broken);
    QVERIFY(std::filesystem::is_directory(rec.ConfName));
    // The profile holds the high preset's level 5, so the profile was saved even though both list
    // files were skipped.
    QCOMPARE(ReadSettings().PRI, 5);
}

void SetupDialogTest::UnusableNamesAreRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    // The name is 300 characters of 'o', too long for the rule.
    const QString long_name = QString(300, u'o');
    QTest::newRow("origin file of 300 bytes") << "SaveName" << long_name;
    // Here the long name is stored in the profile instead of typed, to test a name that arrives at
    // opening.
    QTest::newRow("origin file of 300 bytes from the profile") << "" << long_name;
    QTest::newRow("list file of 300 bytes") << "ConfigName" << long_name;
    // Blanks at either end of a name are refused too, so a typed space cannot create a second,
    // look-alike file.
    QTest::newRow("exclusion file ending in a blank") << "ExcName"
                                                      << "ORIGIN.EXC ";
    QTest::newRow("list file beginning with a blank") << "ConfigName"
                                                      << " ORIGL.CFG";
}

// A name the harvest would refuse (or the profile read back as another) is refused on OK,
// with the rule's own text, before any file is written; the dialog stays open. One too long
// to use that comes from the profile is shown whole: cut to fit, it would be saved as
// another file. (field "": the name is the profile's OrigSave.)
void SetupDialogTest::UnusableNamesAreRefusedBeforeAnythingIsWritten() {
    QFETCH(QString, field);
    QFETCH(QString, name);
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    // The profile stores local 8-bit bytes, so the name is encoded the way QFile encodes file
    // names.
    if (field.isEmpty()) rec.OrigSave = QFile::encodeName(name).toStdString();
    scratch.Store(rec);
    const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));

    TForm2 dialog;
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/new.jdt");
    if (field.isEmpty()) {
        // The long name is shown whole, not cut to fit, so it can be refused as it stands.
        QCOMPARE(dialog.NoteBook1->Pfade_Page->SaveName->text(), name);
    } else {
        // Otherwise the name is typed into the edit found by the row's object name.
        dialog.findChild<QLineEdit*>(field)->setText(name);
    }
    QVERIFY(!dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    // The expected text is built by FileNameRefusal from the name's encoded bytes, so the test
    // shares the rule's own wording.
    QCOMPARE(boxes.calls[0].text,
             QString::fromUtf8(FileNameRefusal(QFile::encodeName(name).toStdString()).c_str()));
    QCOMPARE(ReadBytes(scratch.Path("quarnel.INI")), profile);
    // Neither list file exists afterwards, so nothing was written before the name was refused.
    QVERIFY(!std::filesystem::exists(rec.ConfName));
    QVERIFY(!std::filesystem::exists(rec.ExcludeName));
}

// A file whose folder does not exist (or is no folder) is refused at OK with the reason,
// before anything is written; the dialog stays open.
void SetupDialogTest::NameInAFolderThatCannotTakeItIsRefused_data() {
    QTest::addColumn<QString>("field");
    // The name is relative to the scratch folder and is prefixed with that folder before use.
    QTest::addColumn<QString>("name");  // below the scratch folder
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("folder");
    // error is the errno value whose strerror text ends the expected reason.
    QTest::addColumn<int>("error");
    QTest::newRow("origin file in a missing folder") << "SaveName"
                                                     << "fehlt/ORIGIN.TXT"
                                                     << "Origin Datei"
                                                     << "fehlt" << ENOENT;
    // With both "a" and "b" missing, the folder named is "a/b", the file's direct parent, not the
    // first missing level.
    QTest::newRow("list in a missing folder tree") << "ConfigName"
                                                   << "a/b/ORIGL.CFG"
                                                   << "Message-Base Liste"
                                                   << "a/b" << ENOENT;
    // "datei" is made a regular file in the test, so using it as a folder fails with ENOTDIR
    // rather than ENOENT.
    QTest::newRow("exclusion file below a file") << "ExcName"
                                                 << "datei/ORIGIN.EXC"
                                                 << "Exclude Datei"
                                                 << "datei" << ENOTDIR;
}

void SetupDialogTest::NameInAFolderThatCannotTakeItIsRefused() {
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(QString, use);
    QFETCH(QString, folder);
    QFETCH(int, error);
    Scratch scratch;
    BoxRecorder boxes;
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    // This file makes the third row's folder exist as a file.
    WriteBytes(scratch.Path("datei"), "x");
    const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));
    // QPath("") is taken here as the scratch folder itself, and the slash joins it to the row's
    // name.
    const QString root = scratch.QPath("") + u'/';
    TForm2 dialog;
    dialog.findChild<QLineEdit*>(field)->setText(root + name);
    QVERIFY(!dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    // For the first row the text reads "Origin Datei <root>fehlt/ORIGIN.TXT: der Ordner
    // <root>fehlt ist nicht verwendbar: ", then the system's text for ENOENT, then "\nNichts
    // gespeichert.".
    QCOMPARE(boxes.calls[0].text, use + u' ' + root + name + Qs(": der Ordner ") + root + folder +
                                      Qs(" ist nicht verwendbar: ") +
                                      QString::fromLocal8Bit(std::strerror(error)) +
                                      Qs("\nNichts gespeichert."));
    QCOMPARE(ReadBytes(scratch.Path("quarnel.INI")), profile);
    QVERIFY(!std::filesystem::exists(rec.ConfName));
    QVERIFY(!std::filesystem::exists(rec.ExcludeName));
}

// The buttons beside the paths: a folder for the system directory (its files move into it),
// a file that may not exist yet for each of the three files, starting where it is now.
void SetupDialogTest::PathChoosersFillTheEdits() {
    Scratch scratch;
    BoxRecorder boxes;
    scratch.Store(scratch.Settings());
    QTemporaryDir elsewhere;
    // The stub is given the temporary folder as the answer for the next chooser it is asked to
    // open.
    ChooserStub chooser(elsewhere.path());
    TForm2 dialog;
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    // The system directory's button asks for a folder. The edit gets the folder with a trailing
    // slash, and the origin file's name moves into it.
    QTest::mouseClick(pfade->SystemDirSB, Qt::LeftButton);
    QCOMPARE(chooser.requests.last().kind, ChooserKind::kFolder);
    QCOMPARE(pfade->SystemDir->text(), elsewhere.path() + u'/');
    QCOMPARE(pfade->SaveName->text(), elsewhere.filePath("ORIGIN.TXT"));

    // Choose sets the answer for the next request: a file in a subfolder that does not exist yet.
    chooser.Choose(scratch.QPath("neu/ORIGINS.TXT"));
    // The origin file's button asks for a file to save, so a name that does not exist yet can
    // still be chosen.
    QTest::mouseClick(pfade->SaveNameSB, Qt::LeftButton);
    QCOMPARE(chooser.requests.last().kind, ChooserKind::kSaveFile);
    QCOMPARE(pfade->SaveName->text(), scratch.QPath("neu/ORIGINS.TXT"));
    const std::pair<QToolButton*, QLineEdit*> files[] = {{pfade->ConfigNameSB, pfade->ConfigName},
                                                         {pfade->ExcNameSB, pfade->ExcName}};
    for (const auto& [button, edit] : files) {
        const QString before = edit->text();
        // An empty answer stands for a cancelled chooser; the edit must keep its text, and the
        // request must still have been for a file to save.
        chooser.Choose({});  // cancelled: the name stays
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(chooser.requests.last().kind, ChooserKind::kSaveFile);
        QCOMPARE(edit->text(), before);
    }
    QVERIFY(boxes.calls.isEmpty());
}

// One name, one file: relative names count from the system directory, and a relative or
// empty system directory from the profile's folder, never from the folder the program was
// started in. The dialog reads and writes the lists there and says where each file is.
void SetupDialogTest::RelativeNamesCountFromTheSystemDirectory_data() {
    // "<dir>" is replaced with the scratch folder, which also holds the profile.
    QTest::addColumn<QString>("sys_dir");  // "<dir>" stands for the profile's folder
    QTest::addColumn<QString>("folder");   // where the files are, below the profile's folder
    QTest::newRow("absolute system directory") << "<dir>/sys/"
                                               << "sys/";
    // A relative system directory "sys" counts from the profile's folder, so the files are in
    // "<dir>/sys/".
    QTest::newRow("relative system directory") << "sys"
                                               << "sys/";
    // An empty system directory puts the files straight into the profile's folder.
    QTest::newRow("empty system directory") << ""
                                            << "";
}

void SetupDialogTest::RelativeNamesCountFromTheSystemDirectory() {
    QFETCH(QString, sys_dir);
    QFETCH(QString, folder);
    Scratch scratch;
    BoxRecorder boxes;
    std::filesystem::create_directory(scratch.Path("sys"));
    // A default record is built here rather than the scratch defaults, so only these four names
    // are set and all three file names are relative.
    TSettingsRec rec;
    rec.SysDir = sys_dir.replace("<dir>", scratch.QPath("")).toStdString();
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    scratch.Store(rec);
    // where is the folder the files are expected in; for the empty row it is the scratch folder
    // followed by a slash.
    const std::string where = scratch.Path("") + "/" + folder.toStdString();
    // The base list is prepared where the dialog should look. An empty error text means the write
    // succeeded.
    QCOMPARE(ErrorText(WriteMessageBaseList(where + "ORIGL.CFG", {"/b/a.sqd"})), std::string());
    // Started from another folder, which holds files of the same names.
    QTemporaryDir launch;
    // The working directory is moved to a decoy folder that holds a different ORIGL.CFG. Reading
    // or writing from there would show up as the wrong base list, or as a file in the decoy.
    QDir::setCurrent(launch.path());
    WriteBytes(QFile::encodeName(launch.filePath("ORIGL.CFG")).toStdString(), "/falsch.sqd\r\n");

    TForm2 dialog;
    // The list is read from the expected folder, not from the decoy.
    QCOMPARE(dialog.NoteBook1->MsgBasen_Page->Names(), std::vector<std::string>{"/b/a.sqd"});
    TPfade_Page* pfade = dialog.NoteBook1->Pfade_Page;
    QCOMPARE(pfade->SaveName->text(), Qs("ORIGIN.TXT"));  // shown as stored
    // The edit keeps the stored name, and the tooltip's second line gives the full path that name
    // resolves to.
    QCOMPARE(pfade->SaveName->toolTip(),
             Qs("Datei in denen die Origins gespeichert werden sollen\nDatei: ") +
                 QString::fromStdString(where + "ORIGIN.TXT"));
    // The system directory's tooltip shows the resolved folder, with a trailing slash.
    QCOMPARE(pfade->SystemDir->toolTip(),
             Qs("Verzeichnis in dem sich das Programm befindet\nVerzeichnis: ") +
                 QString::fromStdString(where));
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/c.jdt");
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    // OK writes the base list in the expected folder, with the new base first.
    QCOMPARE(ReadBytes(where + "ORIGL.CFG"), QByteArray("/b/c.jdt\r\n/b/a.sqd\r\n"));
    // The empty exclusion list is created in the same folder as the base list.
    QCOMPARE(ReadBytes(where + "ORIGIN.EXC"), QByteArray("\x08\0\0\0\x08\0\0\0", 8));
    QCOMPARE(ReadBytes(QFile::encodeName(launch.filePath("ORIGL.CFG")).toStdString()),
             QByteArray("/falsch.sqd\r\n"));
    QVERIFY(!QFile::exists(launch.filePath("ORIGIN.EXC")));
    // The profile keeps the relative name, not the resolved path.
    QCOMPARE(ReadSettings().ConfName, std::string("ORIGL.CFG"));  // stored as typed
}

// The file-open dialogs start in the system directory, then where the last file was chosen,
// with the last file type: remembered in the profile from one opening to the next.
void SetupDialogTest::FileChoosersRememberTheirFolderAcrossSessions() {
    Scratch scratch;
    BoxRecorder boxes;
    scratch.Store(scratch.Settings());
    QTemporaryDir bases;
    QTemporaryDir texts;
    // A text file with one origin line for the exclusion page to load.
    WriteBytes(QFile::encodeName(texts.filePath("liste.txt")).toStdString(), "Spam BBS\r\n");
    const QString hudson = Qs("Hudson Message Basen (*.BBS *.bbs)");
    // A stub with no folder set; each answer here comes from Choose.
    ChooserStub chooser;
    {
        TForm2 dialog;
        // Choose can also give the file type the user picked; the Hudson type is what should be
        // remembered.
        chooser.Choose(bases.filePath("MSGHDR.BBS"), hudson);
        dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
        // With the scratch defaults the system directory is the scratch folder with a trailing
        // slash, and the first chooser starts there.
        QCOMPARE(chooser.requests.last().folder, scratch.QPath("") + "/");
        chooser.Choose(texts.filePath("liste.txt"));
        // Loading origins asks a question first; it is answered Yes, so the load goes ahead.
        boxes.answers = {QMessageBox::Yes};
        dialog.NoteBook1->Ausschluss_Page->LoadSBOnClick();
        QCOMPARE(chooser.requests.last().folder, scratch.QPath("") + "/");
        // OK writes the remembered folders and file type into the profile; without it the next
        // dialog would have nothing to start from.
        QVERIFY(dialog.Form2OnCommand(kCmdOk));
    }
    TForm2 dialog;
    // Empty answers cancel both choosers, which then only record where they started.
    chooser.Choose({});
    dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
    // The remembered folder is the chosen file's folder, without a trailing slash.
    QCOMPARE(chooser.requests.last().folder, bases.path());
    QCOMPARE(chooser.requests.last().filter, hudson);
    dialog.NoteBook1->Ausschluss_Page->LoadSBOnClick();
    // The exclusion page's chooser remembers its own folder, separate from the base chooser's.
    QCOMPARE(chooser.requests.last().folder, texts.path());
    // The one question was "Lade Origins"'s.
    QCOMPARE(boxes.calls.size(), 1);
    // The second load was cancelled before its question, so only the first session's question was
    // asked.
    QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
}

// The remembered file type is found again in the other language, also where a profile
// written before holds its German name.
void SetupDialogTest::RememberedFileTypeIsFoundInEitherLanguage() {
    Scratch scratch;
    BoxRecorder boxes;
    scratch.Store(scratch.Settings());
    ChooserStub chooser;
    {
        TForm2 dialog;
        // The Hudson type is chosen under its German name and saved with OK.
        chooser.Choose(scratch.QPath("MSGHDR.BBS"), Qs("Hudson Message Basen (*.BBS *.bbs)"));
        dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
        QVERIFY(dialog.Form2OnCommand(kCmdOk));
    }
    chooser.Choose({});
    {
        const test::LanguagePin english("C");
        TForm2 dialog;
        dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
        // In English the remembered type is offered under its English name.
        QCOMPARE(chooser.requests.last().filter, Qs("Hudson message bases (*.BBS *.bbs)"));
    }
    // The profile entry is written directly with the German name of another type. An empty return
    // means the write succeeded.
    QVERIFY(WriteDialogMemory({{"BaseFilter", "Jam Message Basen (*.JDT *.jdt)"}}).empty());
    {
        const test::LanguagePin english("C");
        TForm2 dialog;
        dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
        // Again in English, the German name stored in the profile is found as its English
        // counterpart.
        QCOMPARE(chooser.requests.last().filter, Qs("Jam message bases (*.JDT *.jdt)"));
    }
    TForm2 dialog;
    dialog.NoteBook1->MsgBasen_Page->BaseFileOpenSBOnClick();
    // Without the English pin the same entry appears under its German name, as stored.
    QCOMPARE(chooser.requests.last().filter, Qs("Jam Message Basen (*.JDT *.jdt)"));
    QVERIFY(boxes.calls.isEmpty());
}

// QTEST_MAIN creates the application object and runs every private slot of the fixture, each _data
// slot before its namesake.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
