// The main window as the user sees it: layout, texts, menu, keys and the commands that do
// not start a run.

#include "ui/main_window.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "app_font.h"
#include "qt_language.h"
#include "settings/settings.h"
#include "ui/app.h"
#include "ui/first_run_notice.h"
#include "ui/main_window_texts.h"
#include "ui/progress_bar.h"
#include "ui/report_window.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_dialog.h"
#include "ui/status_field.h"

namespace quarnel {

namespace text = main_window_text;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// Each slot gets a fresh profile folder and window from init and loses them in cleanup, so no test
// sees another's settings or window state; boxes_ gathers every message box raised in between, and
// tests check it instead of waiting for a box on screen.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void componentsSitWhereTheDescriptionPutsThem_data();
    void componentsSitWhereTheDescriptionPutsThem();
    void rateLabelGrowsToTheRightToShowItsText();
    void textsFitAtTheDesktopFont_data();
    void textsFitAtTheDesktopFont();
    void statusFieldsShowTheirWholeTextOnHover();
    void statusTextsAreShortenedAtAWordsEnd_data();
    void statusTextsAreShortenedAtAWordsEnd();
    void iconComesFromTheProgramWhenNoThemeHasIt();
    void toolBarRunsAlongTheBottomEdge();
    void showsItsInitialTexts();
    void menuHasItsItemsKeysAndCommands_data();
    void menuHasItsItemsKeysAndCommands();
    void menusOpenByAltAndF10_data();
    void menusOpenByAltAndF10();
    void kbSekTwiceShowsAndHidesTheRateLabel();
    void quitKeyClosesTheWindow();
    void everyButtonAndFieldHasAName();
    void cancelledOptionsDialogWarnsThatNothingWasSaved();
    void confirmedOptionsDialogShowsNoMessage();
    void unknownCommandsAreIgnored();
    void withoutDisplayPointsToTheHarvestMode();
    void unreadableProfileIsReportedAndDefaultsServe();

private:
    // Owns the folder holding the profile; resetting it removes every file a test wrote there.
    std::unique_ptr<QTemporaryDir> dir_;
    // Rebuilt by the slots that pin a language or font first, since those must be in force when
    // the window is constructed.
    std::unique_ptr<TForm1> window_;
    // Every box call in the order raised; init empties it.
    std::vector<BoxCall> boxes_;
};

// The hook is installed before the window is built, so a box raised by the constructor itself, as
// with an unreadable profile, is already recorded and answered Ok without blocking.
void MainWindowTest::init() {
    boxes_.clear();
    SetMessageBoxHook([this](const BoxCall& call) {
        boxes_.push_back(call);
        return QMessageBox::Ok;
    });
    dir_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
}

void MainWindowTest::cleanup() {
    // The window goes before the folder so it lets go of its profile while the file still exists;
    // the hook is cleared last, so a box raised while the window is torn down still lands in
    // boxes_.
    window_.reset();
    dir_.reset();
    SetMessageBoxHook({});
}

void MainWindowTest::componentsSitWhereTheDescriptionPutsThem_data() {
    // Left, bottom, width, height from the bottom-left corner of the 425 x 160 client area.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("from_bottom_left");
    // Worked through Placed at scale one, left 6, bottom 7, width 48 and height 148 in a 160-high
    // area give the pixel rectangle (6, 5, 48, 148), since top = 160 - (7 + 148).
    QTest::newRow("Gesamt") << "Gesamt" << QRect(6, 7, 48, 148);
    QTest::newRow("AktFile") << "AktFile" << QRect(57, 95, 360, 59);
    QTest::newRow("Rechte") << "Rechte" << QRect(87, 8, 236, 16);
}

namespace {

// A rectangle given from the bottom-left corner in design units, in pixels from the top-left
// corner of a parent of the given height: each edge scaled on its own.
QRect Placed(const DesignUnits& u, int parent_height, const QRect& r) {
    // Top comes from the scaled top edge (bottom + height) taken from the parent's pixel height;
    // width and height are differences of scaled edges, not scaled sizes, so two widgets sharing
    // an edge in design units still share it in pixels whatever the rounding.
    const int top = parent_height - u(r.y() + r.height());
    return QRect(u(r.x()), top, u(r.x() + r.width()) - u(r.x()), u(r.y() + r.height()) - u(r.y()));
}

}  // namespace

void MainWindowTest::componentsSitWhereTheDescriptionPutsThem() {
    QFETCH(QString, name);
    QFETCH(QRect, from_bottom_left);
    const DesignUnits u = window_->Units();
    QWidget* client = window_->Client;
    // The client area must be exactly the scaled design size, and its scaled height is the parent
    // height Placed needs.
    QCOMPARE(client->size(), QSize(u(425), u(160)));
    auto* widget = client->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), Placed(u, u(160), from_bottom_left));
}

void MainWindowTest::rateLabelGrowsToTheRightToShowItsText() {
    QLabel* label = window_->KBSLabel;
    const DesignUnits u = window_->Units();
    const QRect placed = Placed(u, u(160), QRect(80, 38, 47, 13));
    // Rates run from zero to the largest 32-bit value so the label is checked with its shortest
    // and its widest text; only the last argument of AKTUALISIERE varies.
    for (std::int32_t rate : {0, 7, 1500, 2147483647}) {
        window_->AKTUALISIERE("", 0, 0, rate);
        // Left 80, bottom 38, height 13; at least 47 wide and as wide as its text.
        QCOMPARE(label->x(), placed.x());
        QCOMPARE(label->y(), placed.y());
        QCOMPARE(label->height(), placed.height());
        QVERIFY(label->width() >= placed.width());
        // The text's full advance must fit, so a long rate is never clipped on the right.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }
}

namespace {

// The pixels a line edit has for its text (as QLineEdit lays it out: its contents less 2
// pixels on either side).
QSize TextRoom(const QLineEdit* edit) {
    // The option is filled with the default frame width before the style is asked for the contents
    // rectangle; without that line width the style would return a rectangle the widget does not
    // use, and every fit check below would measure the wrong room.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return {contents.width() - 4, contents.height()};
}

// The pixels a line edit keeps beside its text's room.
int TextRoomChrome(const QLineEdit* edit) { return edit->width() - TextRoom(edit).width(); }

}  // namespace

// At the design font the window has its given size; at the desktop's font it grows as a
// whole so the status lines' usual texts fit whole (descenders included) and nothing runs
// into anything else, in either language.
void MainWindowTest::textsFitAtTheDesktopFont_data() {
    QTest::addColumn<int>("point_size");  // 0: the desktop's default
    QTest::addColumn<QByteArray>("lang");
    // Two languages times four sizes make eight rows, each named by its size and locale.
    for (const char* lang : {"de_DE.UTF-8", "C"}) {
        for (int size : {0, 11, 12, 16})
            QTest::addRow("%d pt %s", size, lang) << size << QByteArray(lang);
    }
}

void MainWindowTest::textsFitAtTheDesktopFont() {
    QFETCH(int, point_size);
    QFETCH(QByteArray, lang);
    // Both guards live until the slot returns; the window from init was made before them, so it is
    // thrown away and built again under the pinned language and font.
    const test::LanguagePin language(lang.constData());
    const test::AppFontSize font_size(point_size);
    // Read after the size is set, so the metrics below measure the font the rebuilt window uses
    // rather than the one in force at init.
    const QFont font = QApplication::font();
    window_.reset();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QFontMetrics metrics(font);
    TToolBar1* bar = window_->ToolBar1;
    const bool german = lang.startsWith("de");
    // Each field with the texts it is expected to hold in the pinned language; leading and
    // trailing spaces are part of the texts and count toward their width.
    const std::pair<QLineEdit*, QStringList> lines[] = {
        {bar->StatusInfo1,
         german ? QStringList{"Lese Origins aus 12. Datei", "Origins Gelesen aus 999. Datei",
                              "L\u00f6sche unerw\u00fcnschte Origins ",
                              " Suche Doppelte Eintr\u00e4ge ", "1828 neue Origins gequarnt ",
                              "99999 neue Origins gequarnt ", "Warte auf Eingabe"}
                : QStringList{"Reading origins from file 12", "Origins read from file 999",
                              "Deleting unwanted origins", "Removing the list from memory",
                              "1828 new origins harvested ", "99999 new origins harvested ",
                              "Waiting for input"}},
        {bar->StatusInfo2, german ? QStringList{"Keine Exclude Datei vorhanden ",
                                                "Schlie\u00dfe MsgBase", "Lese von MsgBase"}
                                  : QStringList{"No exclusion file there", "Closing message base",
                                                "Reading from message base"}},
        {bar->statusinfo3, german
                               ? QStringList{"Entferne Listen", "Erstelle Liste", "Poste Event"}
                               : QStringList{"Removing lists", "Creating list", "Posting event"}},
    };
    for (const auto& [edit, texts] : lines) {
        const QSize room = TextRoom(edit);
        // The text room must hold the font's whole line height, ascent and descent, so descenders
        // are not cut off.
        QVERIFY2(room.height() >= metrics.height(), qPrintable(edit->objectName()));
        for (const QString& t : texts) {
            // Every listed text must fit in full within the room TextRoom derives, with no
            // shortening.
            QVERIFY2(metrics.horizontalAdvance(t) <= room.width(),
                     qPrintable(t + " in " + edit->objectName()));
        }
    }
    QLabel* rights = window_->Rechte;
    // The label gets at least the size it asks for, so its text is neither clipped nor squeezed.
    QVERIFY(rights->width() >= rights->sizeHint().width());
    QVERIFY(rights->height() >= rights->sizeHint().height());
    QVERIFY(window_->KBSLabel->height() >= window_->KBSLabel->sizeHint().height());
    const QWidget* placed[] = {window_->StartBtn, window_->Gesamt, window_->AktFile,
                               window_->Rechte, window_->KBSLabel};
    // Each placed widget must lie inside the client area and overlap no other; the pair KBSLabel
    // and Rechte is left out in both orders because the inner loop visits every ordered pair.
    for (const QWidget* a : placed) {
        QVERIFY(window_->Client->rect().contains(a->geometry()));
        for (const QWidget* b : placed)
            if (a != b && !(a == window_->KBSLabel && b == window_->Rechte) &&
                !(a == window_->Rechte && b == window_->KBSLabel))
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " " + b->objectName()));
    }
    // Each explicit size of 11, 12 or 16 points is expected to scale the design units above one;
    // the desktop default, row 0, is not held to that.
    if (point_size > 0) QVERIFY(window_->Units().Scale() > 1.0);
}

// Hovering a status field shows its whole text, not the tool bar's hint; an empty field
// leaves the hint.
void MainWindowTest::statusFieldsShowTheirWholeTextOnHover() {
    // Each field in turn gets a text far longer than it can show; StatusLine numbers the fields 1
    // to 3 in tool bar order.
    TToolBar1* bar = window_->ToolBar1;
    const QString long_text =
        "Fehler beim Lesen von /srv/fido/msgbase/ein/sehr/tiefer/Ordner/AREA0001.SQD: "
        "Permission denied";
    for (QLineEdit* edit : {bar->StatusInfo1, bar->StatusInfo2, bar->statusinfo3}) {
        window_->StatusLine(edit == bar->StatusInfo1   ? 1
                            : edit == bar->StatusInfo2 ? 2
                                                       : 3)
            .Show(long_text.toStdString());
        // QTRY_COMPARE polls the event loop, so the check holds whether Show sets the text at once
        // or later.
        QTRY_COMPARE(edit->text(), long_text);
        QCOMPARE(edit->toolTip(), long_text);
        // Clearing the field must clear its tooltip too, so the tooltip follows the text rather
        // than being set once.
        edit->clear();
        QCOMPARE(edit->toolTip(), QString());
    }
    // No field's text reaches the bar's own tooltip.
    QCOMPARE(bar->toolTip(), QString("ml"));
}

// A status text too long for its line is drawn up to a word's end, then an ellipsis; the
// field keeps the whole text (what a screen reader reads), and the tooltip shows it.
void MainWindowTest::statusTextsAreShortenedAtAWordsEnd_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");  // "word", "character" or "none"
    // If the room ends inside "Origin", the last word end before it is "Lauf abgebrochen",
    // followed by a comma, so the field draws "Lauf abgebrochen…" with the comma left out.
    QTest::newRow("stopped") << 1
                             << QString::fromUtf8(
                                    "Lauf abgebrochen, Origin Datei unver\xc3\xa4ndert")
                             << "word";
    QTest::newRow("save error")
        << 1 << "Fehler beim Speichern der Origin Datei /srv/fido/ORIGIN.TXT: No space left"
        << "word";
    // A path with no space or comma has no word end to cut at, so it is cut between characters
    // instead.
    QTest::newRow("one long word")
        << 2 << "/srv/fido/msgbase/ein/sehr/tiefer/Ordner/mit/vielen/Teilen/AREA0001.SQD"
        << "character";
    QTest::newRow("fits") << 3 << "Erstelle Liste"
                          << "none";
}

void MainWindowTest::statusTextsAreShortenedAtAWordsEnd() {
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QString, cut);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    TToolBar1* bar = window_->ToolBar1;
    // Only a StatusField has ShownText, the text as drawn; the cast fails the test if a line is a
    // plain QLineEdit.
    auto* field = qobject_cast<StatusField*>(line == 1   ? bar->StatusInfo1
                                             : line == 2 ? bar->StatusInfo2
                                                         : bar->statusinfo3);
    QVERIFY(field != nullptr);
    window_->StatusLine(line).Show(text.toStdString());
    QTRY_COMPARE(field->text(), text);
    QCOMPARE(field->toolTip(), text);
    const QString shown = field->ShownText();
    // The room is the field's width less what TextRoomChrome counts, the same measure the line
    // edit uses for its text.
    const int room = field->width() - TextRoomChrome(field);
    QVERIFY2(field->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
    if (cut == "none") {
        QCOMPARE(shown, text);
        return;
    }
    // A shortened text ends in the single character U+2026, the ellipsis, not three dots.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    const QString start = shown.chopped(1);
    // The drawn part must be a prefix of the full text longer than three characters, so a cut
    // never leaves a stub.
    QVERIFY2(text.startsWith(start) && start.size() > 3, qPrintable(shown));
    if (cut == "word") {
        // For a word cut the character right after the prefix in the full text must be a space or
        // a comma, and the prefix must not end in either; a cut after "Lauf abgebrochen" passes,
        // one after "Lauf abgebr" fails.
        const QChar next = text[start.size()];
        QVERIFY2(next == u' ' || next == u',', qPrintable(shown));
        QVERIFY2(!start.endsWith(u',') && !start.endsWith(u' '), qPrintable(shown));
    }
}

void MainWindowTest::iconComesFromTheProgramWhenNoThemeHasIt() {
    // With no theme icon under that name, the icon checked below can only be the program's own.
    QVERIFY(!QIcon::hasThemeIcon("quarnel"));
    const QIcon icon = window_->windowIcon();
    QVERIFY(!icon.isNull());
    // The built-in picture: the cyan tile of data/quarnel.svg.
    const QImage image = icon.pixmap(64, 64).toImage();
    // At 64 pixels the point 8 across and 32 down is expected to be pure cyan.
    QCOMPARE(image.pixelColor(8, 32), QColor(0, 255, 255));
}

void MainWindowTest::toolBarRunsAlongTheBottomEdge() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    // The start button keeps the toolkit's height, its bottom edge 32 above the client's.
    const DesignUnits u = window_->Units();
    const QRect button = window_->StartBtn->geometry();
    // Left and right edges are scaled separately, as in Placed; right() + 1 is used because
    // QRect::right is the last pixel inside.
    QCOMPARE(button.left(), u(322));
    QCOMPARE(button.right() + 1, u(322 + 95));
    // QRect::bottom is the last pixel row, hence the minus one after taking 32 design units off
    // the client's height.
    QCOMPARE(button.bottom(), u(160) - u(32) - 1);
    // The height is the style's own for the button, not a scaled design height.
    QCOMPARE(button.height(), window_->StartBtn->sizeHint().height());

    TToolBar1* bar = window_->ToolBar1;
    QCOMPARE(bar->size(), QSize(u(425), u(24)));
    const QRect client = window_->Client->geometry();
    // The bar sits wholly below the client area and reaches the window's bottom edge.
    QVERIFY(bar->geometry().top() > client.bottom());
    QCOMPARE(bar->geometry().bottom(), window_->rect().bottom());
    QCOMPARE(bar->toolTip(), QString("ml"));
    const QImage image = bar->grab().toImage();
    // The grabbed bar is expected to be cyan at pixel (200, 1), near its top edge, above where the
    // fields begin at scale one.
    QCOMPARE(image.pixelColor(200, 1), QColor(0, 255, 255));

    struct Edit {
        QLineEdit* edit;
        QRect geometry;
        bool read_only;
    };
    // All three read-only: a status line is the program's to write.
    const Edit edits[] = {
        {bar->StatusInfo1, Placed(u, u(24), QRect(3, 2, 155, 19)), true},
        {bar->StatusInfo2, Placed(u, u(24), QRect(163, 2, 147, 19)), true},
        {bar->statusinfo3, Placed(u, u(24), QRect(314, 2, 106, 19)), true},
    };
    for (const Edit& e : edits) {
        QCOMPARE(e.edit->parentWidget(), bar);
        QCOMPARE(e.edit->geometry(), e.geometry);
        QCOMPARE(e.edit->isReadOnly(), e.read_only);
    }
}

void MainWindowTest::showsItsInitialTexts() {
    // Titles, texts and colours of a freshly built window before any command.
    QCOMPARE(window_->windowTitle(), QString("Quarnel 1.51"));
    QCOMPARE(window_->StartBtn->text(), QString("Start"));
    QCOMPARE(window_->AktFile->DisplayText(), QString("Dateiname"));
    QCOMPARE(window_->AktFile->Position(), 0);
    QCOMPARE(window_->Gesamt->DisplayText(), QString("0 %"));
    QCOMPARE(window_->KBSLabel->text(), QString("KBSLabel"));
    QVERIFY(window_->KBSLabel->isHidden());
    QVERIFY(!window_->Rechte->text().isEmpty());
    QCOMPARE(window_->ToolBar1->StatusInfo1->text(), QString("Warte auf Eingabe"));
    QCOMPARE(window_->ToolBar1->StatusInfo2->text(), QString("Test"));
    QCOMPARE(window_->ToolBar1->statusinfo3->text(), QString());
    // The run's thread object exists from the start but is not running; Terminated stays true
    // until a run starts.
    QVERIFY(window_->HANDLETHREAD != nullptr);
    QVERIFY(window_->HANDLETHREAD->Terminated());
    QVERIFY(!window_->RateShown());
    // Building the window with no profile file raised no box.
    QVERIFY(boxes_.empty());

    // The bars' colours.
    QCOMPARE(window_->Gesamt->FilledColour(), QColor(0, 0, 255));
    QCOMPARE(window_->Gesamt->RestColour(), QColor(0, 255, 255));
    QCOMPARE(window_->AktFile->FilledColour(), QColor(255, 255, 0));
    QCOMPARE(window_->AktFile->RestColour(), QColor(0, 0, 255));
}

void MainWindowTest::menuHasItsItemsKeysAndCommands_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");  // "&" before the letter that picks it in the open menu
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("command");
    // Command ids are the numbers the window receives; each row checks the item's place, text,
    // portable shortcut string, and that MenuItem finds the same action by id.
    QTest::newRow("start") << "&Programm" << 0 << "&Starte Quarn Vorgang"
                           << "Ctrl+S" << 36965;
    QTest::newRow("stop") << "&Programm" << 1 << "Quarn Vorgang &abbrechen"
                          << "Esc" << 36968;
    QTest::newRow("origins") << "&Programm" << 2 << "&Origins..."
                             << "Ctrl+F" << 36969;
    QTest::newRow("report") << "&Programm" << 3 << "&Laufbericht..."
                            << "Ctrl+R" << 36971;
    QTest::newRow("quit") << "&Programm" << 4 << "Programm &Beenden"
                          << "Alt+X" << 32777;
    QTest::newRow("options") << "&Setup" << 0 << "&Options Menu"
                             << "Ctrl+O" << 36966;
    QTest::newRow("kbsek") << "&Setup" << 1 << "&KBSek"
                           << "Ctrl+K" << 36967;
}

void MainWindowTest::menuHasItsItemsKeysAndCommands() {
    QFETCH(QString, menu);
    QFETCH(int, index);
    QFETCH(QString, item);
    QFETCH(QString, key);
    QFETCH(int, command);
    const QList<QAction*> menus = window_->menuBar()->actions();
    // Exactly two menus, five items under Programm and two under Setup, so an added or moved item
    // fails every row.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QString("&Programm"));
    QCOMPARE(menus[1]->text(), QString("&Setup"));
    QMenu* drop_down = menus[menu == "&Programm" ? 0 : 1]->menu();
    QCOMPARE(drop_down->actions().size(), menu == "&Programm" ? 5 : 2);
    QAction* action = drop_down->actions().at(index);
    QCOMPARE(action->text(), item);
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), key);
    QCOMPARE(window_->MenuItem(command), action);
    // Only the KBSek item can be checked, and it starts unchecked.
    QCOMPARE(action->isCheckable(), command == 36967);
    QVERIFY(!action->isChecked());
    // Stopping is offered only while a run is going on, the report only after a run left one.
    QCOMPARE(action->isEnabled(), command != 36968 && command != 36971);
}

// The menus open from the keyboard: Alt with a menu's letter opens that menu, F10 the first;
// in either language, and also while a status line has the focus.
void MainWindowTest::menusOpenByAltAndF10_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("menu");  // index in the menu bar
    QTest::addColumn<bool>("from_status_line");
    for (const char* lang : {"de_DE.UTF-8", "C"}) {
        // Each language gets five rows: Alt with either menu's letter, F10 alone, and F10 and
        // Alt+S while a status line has the focus.
        QTest::addRow("Alt+P %s", lang)
            << QByteArray(lang) << int(Qt::Key_P) << int(Qt::AltModifier) << 0 << false;
        QTest::addRow("Alt+S %s", lang)
            << QByteArray(lang) << int(Qt::Key_S) << int(Qt::AltModifier) << 1 << false;
        QTest::addRow("F10 %s", lang)
            << QByteArray(lang) << int(Qt::Key_F10) << int(Qt::NoModifier) << 0 << false;
        QTest::addRow("F10 from status line %s", lang)
            << QByteArray(lang) << int(Qt::Key_F10) << int(Qt::NoModifier) << 0 << true;
        QTest::addRow("Alt+S from status line %s", lang)
            << QByteArray(lang) << int(Qt::Key_S) << int(Qt::AltModifier) << 1 << true;
    }
}

void MainWindowTest::menusOpenByAltAndF10() {
    QFETCH(QByteArray, lang);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, menu);
    QFETCH(bool, from_status_line);
    const test::LanguagePin language(lang.constData());
    // The window is rebuilt under the pinned language so its menu texts, and their letters, follow
    // it.
    window_.reset();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
    window_->show();
    // Key clicks need the active window, not just an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    if (from_status_line) {
        window_->ToolBar1->StatusInfo2->setFocus();
        QTRY_VERIFY(window_->ToolBar1->StatusInfo2->hasFocus());
    }
    // The key goes to whatever has the focus, as a user's key would; the window itself takes it
    // when nothing has.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                             : static_cast<QWidget*>(window_.get());
    QTest::keyClick(target, static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    QMenu* expected = window_->menuBar()->actions().at(menu)->menu();
    QTRY_VERIFY(expected->isVisible());
    // The popup in front must be the expected menu, not the other one.
    QCOMPARE(QApplication::activePopupWidget(), expected);
    // The open menu takes its items' letters: Escape closes it again, nothing else ran.
    QTest::keyClick(expected, Qt::Key_Escape);
    QTRY_VERIFY(!expected->isVisible());
    // No box and a still-stopped thread show that no menu item ran on the way.
    QVERIFY(boxes_.empty());
    QVERIFY(window_->HANDLETHREAD->Terminated());
}

void MainWindowTest::kbSekTwiceShowsAndHidesTheRateLabel() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // Looked up by command id; the same action the menu and Ctrl+K trigger.
    QAction* item = window_->MenuItem(kCommandRate);

    QTest::keyClick(window_.get(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(window_->KBSLabel->isVisible());
    QVERIFY(item->isChecked());
    QVERIFY(window_->RateShown());
    // Before any run it shows its initial text.
    QCOMPARE(window_->KBSLabel->text(), QString("KBSLabel"));

    // Triggering the action again hides the label, as a second Ctrl+K would.
    item->trigger();
    QVERIFY(!window_->KBSLabel->isVisible());
    QVERIFY(!item->isChecked());
    QVERIFY(!window_->RateShown());

    // The key reaches the menu even from the editable status line, which would otherwise
    // take Ctrl+K as "delete to the end of the line".
    QLineEdit* edit = window_->ToolBar1->statusinfo3;
    edit->setText("Fertig !");
    edit->setFocus();
    // With the cursor at the start, a Ctrl+K taken by the line edit would delete the whole text,
    // so an unchanged text shows the key went to the menu.
    edit->setCursorPosition(0);
    QTest::keyClick(window_.get(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(window_->KBSLabel->isVisible());
    QVERIFY(item->isChecked());
    QVERIFY(window_->RateShown());
    QCOMPARE(edit->text(), QString("Fertig !"));

    // Sending the command id directly toggles the same state as the key and the action.
    window_->Form1OnCommand(36967);
    QVERIFY(!window_->KBSLabel->isVisible());
    QVERIFY(!item->isChecked());
}

// A screen reader can name every button and field of the window, the first-run notice and the
// run report; a button that shows only an icon has a tooltip too, and the notice's text leads
// to its button.
void MainWindowTest::everyButtonAndFieldHasAName() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(window_->Notice->isVisible());  // no profile in the test's folder yet
    QCOMPARE(window_->Notice->Text->buddy(), window_->Notice->SetUpBtn);
    // A report with a written origin file and one warning gives the report window a warnings list
    // to name.
    RunReport report;
    report.origin_file = "/srv/fido/ORIGIN.TXT";
    report.origin_file_written = true;
    report.warnings = {"Message Base /srv/fido/A.SQD fehlt"};
    window_->RunEnded(report);
    window_->OpenReport();
    QVERIFY(window_->ReportView() != nullptr);
    // Both the main window and the report window are walked for buttons.
    for (QWidget* top :
         {static_cast<QWidget*>(window_.get()), static_cast<QWidget*>(window_->ReportView())}) {
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            // Qt's own hidden ones (the menu bar's overflow button) show nothing.
            if (!button->isVisibleTo(top)) continue;
            // A button is named by its accessible name, or else its text; ampersands, which only
            // mark the shortcut letter, and spaces are removed before checking.
            QString name =
                button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            QVERIFY2(!name.remove(u'&').trimmed().isEmpty(), qPrintable(button->objectName()));
            // A button with no text must carry a tooltip instead.
            if (button->text().isEmpty())
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        }
    }
    QCOMPARE(window_->ToolBar1->StatusInfo2->accessibleName(), QString("Statuszeile 2"));
    for (QWidget* field :
         {static_cast<QWidget*>(window_->AktFile), static_cast<QWidget*>(window_->Gesamt),
          static_cast<QWidget*>(window_->ReportView()->Warnings)})
        QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
    // The count label is the warnings list's buddy, so a screen reader reads one with the other.
    QCOMPARE(window_->ReportView()->Count->buddy(), window_->ReportView()->Warnings);
}

void MainWindowTest::quitKeyClosesTheWindow() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // Alt+X is the shortcut of the quit item.
    QTest::keyClick(window_.get(), Qt::Key_X, Qt::AltModifier);
    QVERIFY(!window_->isVisible());
    // Closing released the coordinator's thread object and the profile.
    QVERIFY(window_->HANDLETHREAD == nullptr);
    QCOMPARE(SettingsPath(), std::string());
}

namespace {

// Answers the setup dialog once it is open: presses the named button.
void PressInSetupDialog(const char* button, QWidget** seen_parent, bool* seen) {
    // The single shot fires only once an event loop runs, here the modal dialog's own, opened
    // inside the command call that follows; if no modal TForm2 is active then, seen stays false
    // and the caller's QVERIFY fails.
    QTimer::singleShot(0, [=] {
        auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        *seen = true;
        *seen_parent = dialog->parentWidget();
        (std::string(button) == "OK" ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
}

}  // namespace

void MainWindowTest::cancelledOptionsDialogWarnsThatNothingWasSaved() {
    window_->show();
    QWidget* parent = window_.get();
    bool seen = false;
    PressInSetupDialog("Cancel", &parent, &seen);
    window_->Form1OnCommand(kCommandOptions);
    QVERIFY(seen);
    // The dialog is expected to have no parent widget; parent starts at the window, so a parented
    // dialog would differ.
    QCOMPARE(parent, nullptr);
    // Cancelling raises exactly one warning, titled and worded as shown, the text ending in a
    // space.
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kWarning);
    QCOMPARE(boxes_[0].title, QString("Meldung"));
    QCOMPARE(
        boxes_[0].text,
        QString::fromUtf8(
            "Ihre vorgenommenen \xc3\x84nderungen an der Einstellung werden nicht gespeichert "));
}

void MainWindowTest::confirmedOptionsDialogShowsNoMessage() {
    // The dialog saves its lists under the names of the settings: keep them in the test's
    // folder.
    TSettingsRec rec = window_->INIREC;
    rec.OrigSave = dir_->filePath("ORIGIN.TXT").toStdString();
    rec.ConfName = dir_->filePath("ORIGL.CFG").toStdString();
    rec.ExcludeName = dir_->filePath("ORIGIN.EXC").toStdString();
    QCOMPARE(WriteSettings(rec), std::string());

    window_->show();
    QWidget* parent = window_.get();
    bool seen = false;
    PressInSetupDialog("OK", &parent, &seen);
    window_->Form1OnCommand(kCommandOptions);
    QVERIFY(seen);
    // OK saves and raises no box, not even the warning Cancel gives.
    QVERIFY(boxes_.empty());
}

void MainWindowTest::unknownCommandsAreIgnored() {
    window_->show();
    // Each id here must leave the window open, start no run and raise no box, 36968, the stop
    // command, included while no run is going on.
    for (int command : {0, 32818, 32819, 36968, 36969, -1}) window_->Form1OnCommand(command);
    QVERIFY(window_->isVisible());
    QVERIFY(window_->HANDLETHREAD->Terminated());
    QVERIFY(boxes_.empty());
}

void MainWindowTest::withoutDisplayPointsToTheHarvestMode() {
    // All three variables are cleared so no display can be found, each saved first to be put back.
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = qgetenv(names[i]);
        qunsetenv(names[i]);
    }
    // Standard error goes to a file for the call.
    QTemporaryFile err;
    QVERIFY(err.open());
    // stderr is flushed before and after the swap so no buffered text lands in the wrong file; dup
    // keeps the original descriptor to restore.
    std::fflush(stderr);
    const int old_fd = dup(fileno(stderr));
    dup2(err.handle(), fileno(stderr));
    char arg0[] = "quarnel";
    char* argv[] = {arg0, nullptr};
    // RunWindow gets only the program name and an empty third argument.
    const int status = RunWindow(1, argv, "");
    std::fflush(stderr);
    dup2(old_fd, fileno(stderr));
    close(old_fd);
    // A null saved value means the variable was unset before, so it stays unset; restoring comes
    // before the checks because a failing QCOMPARE returns from the slot.
    for (int i = 0; i < 3; ++i)
        if (!saved[i].isNull()) qputenv(names[i], saved[i]);

    // Without a display the status is 2 and the one line on stderr points to the windowless
    // harvest mode.
    QCOMPARE(status, 2);
    err.seek(0);
    QCOMPARE(err.readAll(), QByteArray("quarnel: keine grafische Anzeige gefunden; 'quarnel "
                                       "--harvest' quarnt ohne Fenster\n"));
}

void MainWindowTest::unreadableProfileIsReportedAndDefaultsServe() {
    window_.reset();
    // A folder where the profile should be cannot be read as one.
    window_ = std::make_unique<TForm1>(dir_->path().toStdString());
    window_->show();
    // QTRY_COMPARE waits for the box, which may come only once events run after show.
    QTRY_COMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QCOMPARE(boxes_[0].text, QString("Cannot open ini-file."));
    // With the profile unread, the settings hold defaults such as the origin file name ORIGIN.TXT
    // and PRI 3.
    QCOMPARE(window_->INIREC.OrigSave, std::string("ORIGIN.TXT"));
    QCOMPARE(window_->INIREC.PRI, 3);
    QVERIFY(window_->HANDLETHREAD->Terminated());
}

}  // namespace quarnel

QTEST_MAIN(quarnel::MainWindowTest)
#include "main_window_test.moc"
