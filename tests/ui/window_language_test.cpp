// One language per screen: every text of the main window (its first-run notice included),
// the run report, the setup dialog's pages, the message boxes and the file-open dialog, walked
// widget by widget, belongs to the language the environment asks for, Qt's own texts included.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "engine/file_errors.h"
#include "engine/list_files.h"
#include "platform/catalogue.h"
#include "qt_language.h"
#include "settings/settings.h"
#include "ui/engine_text.h"
#include "ui/first_run_notice.h"
#include "ui/main_window.h"
#include "ui/main_window_texts.h"
#include "ui/progress_bar.h"
#include "ui/report_window.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/file_chooser.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/setup_dialog.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

namespace {

// One text on the screen and where it stands.
struct Shown {
    QString where;
    QString text;
};

// A text as the user reads it: without the mnemonic marks, one line at a time.
QStringList ReadLines(const QString& text) {
    QString plain = text;
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(u'&');
    plain.replace(u'\x01', u'&');
    QStringList lines;
    for (const QString& line : plain.split(u'\n')) {
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    }
    return lines;
}

class Walk {
public:
    void Add(const QObject* where, const char* what, const QString& text) {
        if (text.isEmpty()) return;
        const QString place = QString::fromLatin1(where->metaObject()->className()) + u' ' +
                              where->objectName() + u' ' + QString::fromLatin1(what);
        shown_.append({place, text});
    }

    void Action(const QAction* action) {
        Add(action, "text", action->text());
        Add(action, "tooltip", action->toolTip());
        Add(action, "status tip", action->statusTip());
        Add(action, "shortcut", action->shortcut().toString(QKeySequence::NativeText));
        if (const QMenu* menu = action->menu()) Widget(menu);
    }

    // Every text of an item view's rows, a few levels deep (a file dialog's model reaches
    // the whole file system).
    void Rows(const QAbstractItemView* view, const QModelIndex& parent, int depth) {
        const QAbstractItemModel* model = view->model();
        if (model == nullptr || depth > 3) return;
        for (int row = 0; row < std::min(model->rowCount(parent), 200); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                Add(view, "row", index.data(Qt::DisplayRole).toString());
                Add(view, "row tooltip", index.data(Qt::ToolTipRole).toString());
                if (column == 0) Rows(view, index, depth + 1);
            }
        }
    }

    void Widget(const QWidget* widget) {
        if (widget->isWindow()) Add(widget, "window title", widget->windowTitle());
        Add(widget, "tooltip", widget->toolTip());
        Add(widget, "status tip", widget->statusTip());
        Add(widget, "what's this", widget->whatsThis());
        Add(widget, "accessible name", widget->accessibleName());
        Add(widget, "accessible description", widget->accessibleDescription());
        for (const QAction* action : widget->actions()) Action(action);
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            Add(widget, "text", button->text());
        if (auto* label = qobject_cast<const QLabel*>(widget)) Add(widget, "text", label->text());
        if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            Add(widget, "text", edit->text());
            Add(widget, "placeholder", edit->placeholderText());
        }
        if (auto* group = qobject_cast<const QGroupBox*>(widget))
            Add(widget, "title", group->title());
        if (auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Add(widget, "tab", tabs->tabText(i));
                Add(widget, "tab tooltip", tabs->tabToolTip(i));
            }
        }
        if (auto* menu = qobject_cast<const QMenu*>(widget)) Add(widget, "title", menu->title());
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) Add(widget, "item", combo->itemText(i));
        }
        if (auto* view = qobject_cast<const QAbstractItemView*>(widget)) Rows(view, {}, 0);
        if (auto* bar = qobject_cast<const ProgressBar*>(widget))
            Add(widget, "text", bar->DisplayText());
    }

    void Window(const QWidget* top) {
        Widget(top);
        for (const QWidget* child : top->findChildren<const QWidget*>()) Widget(child);
    }

    const QList<Shown>& shown() const { return shown_; }

private:
    QList<Shown> shown_;
};

// The lines of one language's catalogue texts that the other language does not share,
// with "{name}" standing for any value.
struct Lines {
    QList<QRegularExpression> patterns;
    QStringList texts;
};

Lines LinesOnlyIn(Language language) {
    QSet<QString> own;
    QSet<QString> other;
    for (const auto& [english, german] : CatalogueEntries(Language::kGerman)) {
        // A plural entry holds its forms one after another, NUL between them.
        for (const QString& form : QString::fromStdString(english).split(QChar(0)))
            for (const QString& line : ReadLines(form))
                (language == Language::kEnglish ? own : other).insert(line);
        for (const QString& form : QString::fromStdString(german).split(QChar(0)))
            for (const QString& line : ReadLines(form))
                (language == Language::kGerman ? own : other).insert(line);
    }
    Lines only;
    const QRegularExpression placeholder(QStringLiteral("\\\\\\{[a-z_]+\\\\\\}"));
    for (const QString& line : own - other) {
        // A line of placeholders alone would stand for any text at all.
        if (!QString(line)
                 .remove(QRegularExpression("\\{[a-z_]+\\}"))
                 .contains(QRegularExpression("\\p{L}")))
            continue;
        QString pattern = QRegularExpression::escape(line);
        pattern.replace(placeholder, QStringLiteral(".*"));
        only.patterns.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
        only.texts.append(line);
    }
    return only;
}

// The texts of the modal box or dialog that open() shows; the walk closes it.
QList<Shown> WalkModal(const std::function<void()>& open) {
    Walk walk;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        poll.stop();
        seen = true;
        walk.Window(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    poll.start();
    open();
    poll.stop();
    if (!seen) walk.Add(&poll, "missing", QStringLiteral("<no modal window opened>"));
    return walk.shown();
}

}  // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextIsInTheChosenLanguage_data();
    void everyTextIsInTheChosenLanguage();
};

void WindowLanguageTest::everyTextIsInTheChosenLanguage_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("language");
    // What Qt itself says in that language: the file dialog's Cancel, the start item's key.
    QTest::addColumn<QString>("qt_cancel");
    QTest::addColumn<QString>("start_key");
    QTest::newRow("C") << QByteArray("C") << int(Language::kEnglish) << "Cancel"
                       << "Ctrl+S";
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << int(Language::kEnglish) << "Cancel"
                           << "Ctrl+S";
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << int(Language::kGerman) << "Abbrechen"
                           << "Strg+S";
}

void WindowLanguageTest::everyTextIsInTheChosenLanguage() {
    QFETCH(QByteArray, lang);
    QFETCH(int, language);
    QFETCH(QString, qt_cancel);
    QFETCH(QString, start_key);
    const auto chosen = static_cast<Language>(language);
    const Language other = chosen == Language::kGerman ? Language::kEnglish : Language::kGerman;
    if (chosen == Language::kGerman) {
        QVERIFY2(
            QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"),
            "Qt's German texts are missing (Debian: qt6-translations-l10n)");
    }
    const test::LanguagePin pin(lang.constData());
    QCOMPARE(CurrentLanguage(), chosen);

    // A profile whose lists hold entries, so every page shows rows.
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    QVERIFY(OpenSettings(folder + "quarnel.INI").empty());
    TSettingsRec rec;
    rec.SysDir = folder;
    rec.OrigSave = folder + "ORIGIN.TXT";
    rec.ConfName = folder + "ORIGL.CFG";
    rec.ExcludeName = folder + "ORIGIN.EXC";
    QCOMPARE(WriteSettings(rec), std::string());
    CloseSettings();
    QVERIFY(!WriteExclusionFile(rec.ExcludeName, {{"Test BBS", 1}, {"Spam", 2}}));
    QVERIFY(!WriteMessageBaseList(rec.ConfName, {"/fido/a.sqd", "/fido/b.jdt"}));

    QList<Shown> shown;
    TForm1 window(folder + "quarnel.INI");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.MenuItem(kCommandRate)->trigger();  // the rate label shows its text
    Walk main;
    main.Window(&window);
    shown += main.shown();
    {
        TForm2 dialog(&window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Walk pages;
        for (int page = 0; page < dialog.NoteBook1->count(); ++page) {
            dialog.NoteBook1->setCurrentIndex(page);
            pages.Window(&dialog);
        }
        shown += pages.shown();
        // Qt's file dialog with our file types, as the page's button opens it.
        ChooserState state{QFile::decodeName(folder.c_str()), {}, {}};
        QStringList filters;
        for (Msg filter : setup_texts::kBaseFilters) filters.append(UiText(filter));
        const QList<Shown> chooser =
            WalkModal([&] { ChooseOpenFile(dialog.NoteBook1->MsgBasen_Page, filters, &state); });
        QStringList chooser_buttons;
        for (const Shown& s : chooser)
            if (s.where.startsWith("QPushButton") && s.where.endsWith(" text"))
                chooser_buttons += ReadLines(s.text);
        QVERIFY2(chooser_buttons.contains(qt_cancel), qPrintable(chooser_buttons.join(", ")));
        shown += chooser;
    }
    // The first-run notice (a profile not made yet) and the one of a profile that cannot be
    // used, each in a window of its own.
    for (const std::string& profile : {folder + "neu/quarnel.INI", folder}) {
        // The unusable one's error box is a kind walked below: here its texts are kept.
        Walk notice;
        SetMessageBoxHook([&notice](const BoxCall& call) {
            notice.Add(qApp, "box", call.title + u'\n' + call.text);
            return QMessageBox::Ok;
        });
        TForm1 fresh(profile);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QVERIFY(fresh.Notice->isVisible());
        notice.Window(&fresh);
        QApplication::processEvents();
        SetMessageBoxHook({});
        shown += notice.shown();
    }
    // The run report, as each outcome fills it, and status line 1's summary.
    {
        RunReport report;
        report.origin_file = rec.OrigSave;
        report.origin_file_written = true;
        report.new_origins = 3;
        report.warnings = {NoBasesListedText(rec.ConfName)};
        window.RunEnded(report);
        window.OpenReport();
        QVERIFY(window.ReportView() != nullptr);
        Walk reports;
        reports.Window(&window);
        reports.Window(window.ReportView());
        report.origin_file_written = false;
        report.error = NoBasesListedText(rec.ConfName + ".old");
        window.ReportView()->SetReport(report, false);
        reports.Window(window.ReportView());
        window.ReportView()->SetReport(report, true);
        reports.Window(window.ReportView());
        shown += reports.shown();
        window.ReportView()->close();
    }
    // Every kind of box, with texts the window shows in them.
    shown += WalkModal([&] { AskYesNo(&window, UiText(main_window_text::kAskStopAndQuit)); });
    shown += WalkModal([&] { WarningBox(&window, UiText(main_window_text::kSettingsNotSaved)); });
    shown += WalkModal([&] { InformationBox(&window, UiText(main_window_text::kBusy)); });
    shown += WalkModal([&] { ErrorBox(&window, UiText(setup_texts::kNothingToDelete)); });
    QCOMPARE(window.MenuItem(kCommandStart)->shortcut().toString(QKeySequence::NativeText),
             start_key);

    // Nothing of the other language. Qt's own OK button reads "OK" in German as well, where
    // ours keeps the original "&Ok".
    const Lines foreign = LinesOnlyIn(other);
    QStringList wrong;
    for (const Shown& s : shown) {
        if (s.where.startsWith("QPushButton") && s.text == QLatin1String("OK")) continue;
        for (const QString& line : ReadLines(s.text)) {
            for (const QRegularExpression& pattern : foreign.patterns)
                if (pattern.match(line).hasMatch()) wrong.append(s.where + ": " + line);
        }
    }
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));

    // And the walk saw the screens: most texts of the chosen language that are its own.
    const Lines own = LinesOnlyIn(chosen);
    QSet<QString> found;
    for (const Shown& s : shown) {
        for (const QString& line : ReadLines(s.text)) {
            for (qsizetype i = 0; i < own.patterns.size(); ++i)
                if (own.patterns[i].match(line).hasMatch()) found.insert(own.texts[i]);
        }
    }
    QVERIFY2(found.size() >= 60, qPrintable(QString::number(found.size())));
}

}  // namespace quarnel

QTEST_MAIN(quarnel::WindowLanguageTest)
#include "window_language_test.moc"
