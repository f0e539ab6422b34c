// The origins window as the sysop uses it: filter, "only new", the marks, excluding from
// the list and undoing it, and a harvest seen while the window is open.

#include "ui/origins_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/cp437.h"
#include "engine/list_files.h"
#include "engine/run_report.h"
#include "engine/string_list.h"
#include "qt_language.h"
#include "ui/main_window.h"
#include "ui/origins_model.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/pfade_page.h"
#include "ui/setup/setup_dialog.h"

namespace quarnel {

namespace {

// The origin file, code page 437. "\x86" is å, "\x8F" Å.
const std::vector<std::string> kOrigins = {
    "Atomic Dock Zone",     "\x86rger Planet", "\x8FRGER ZONE",
    "Lost Mill (telnet x)", "Spam BBS",        "spam mailbox",
};
// What the last harvest added.
const std::vector<std::string> kAdded = {"Atomic Dock Zone", "Spam BBS"};
// The exclusion list: Lost Mill goes at the next harvest.
const std::vector<ExclusionEntry> kExclusions = {{"Hidden Forum", 1}, {"telnet", 2}};

// Shorthand for a QString from UTF-8, used for texts with å, Å and €.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Converts through Utf8ToCp437; a text with a character code page 437 lacks yields a fixed marker,
// which matches no list entry.
std::string Cp437(const QString& text) {
    std::string bytes;
    return Utf8ToCp437(text.toStdString(), &bytes) ? bytes : "(not code page 437)";
}

// The whole file as bytes; a file that cannot be opened reads as "(none)", so a missing file still
// compares as different.
std::string Bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(none)";
    return file.readAll().toStdString();
}

// Truncates, so shorter content replaces the old entirely, and checks that every byte was written.
void Write(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

// Each line ends in CR LF, the last one too; no lines give an empty string.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

// init writes the origin file, exclusion list and a run record into a new folder and opens the
// window on them, so every slot starts with six origins, two new and one excluded; questions_
// gathers the text of each box raised.
class OriginsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filterAndOnlyNew_data();
    void filterAndOnlyNew();
    void newTextsAreMarkedAndExcludedOnesStruckThrough();
    void excludeAndUndo_data();
    void excludeAndUndo();
    void containingDialogPreviewsEachPart();
    void aHarvestWhileTheWindowIsOpenIsSeen();
    void theMainWindowOpensItOnTheProfilesFiles();
    void anExclusionListThatCannotBeReadIsNamed_data();
    void anExclusionListThatCannotBeReadIsNamed();
    void anOpenWindowFollowsTheProfileToOtherFiles_data();
    void anOpenWindowFollowsTheProfileToOtherFiles();

private:
    QString Path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
    void KeepReport(const std::vector<std::string>& added);
    QStringList Shown() const;
    void Select(const QStringList& texts);

    // Pins English for the whole slot, so the window's texts match the English strings compared
    // below.
    std::unique_ptr<test::LanguagePin> language_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<OriginsWindow> window_;
    // Text of every box, questions and others alike.
    QStringList questions_;
};

void OriginsWindowTest::init() {
    language_ = std::make_unique<test::LanguagePin>("en_US.UTF-8");
    dir_ = std::make_unique<QTemporaryDir>();
    // The state folder is pointed into the test's folder before KeepReport stores its record
    // there.
    qputenv("XDG_STATE_HOME", QFile::encodeName(Path("state")));
    questions_.clear();
    // Questions are answered Yes, so an exclusion that asks first goes ahead; other boxes get Ok.
    SetMessageBoxHook([this](const BoxCall& call) {
        questions_ << call.text;
        return call.kind == BoxKind::kQuestion ? QMessageBox::Yes : QMessageBox::Ok;
    });
    // The files exist before the window is built, so it reads them when constructed; the third
    // member of Files is left empty.
    Write(Path("ORIGIN.TXT"), CrLf(kOrigins));
    Write(Path("ORIGIN.EXC"), EncodeExclusionFile(kExclusions));
    KeepReport(kAdded);
    window_ = std::make_unique<OriginsWindow>(OriginsWindow::Files{
        Path("ORIGIN.TXT").toStdString(), Path("ORIGIN.EXC").toStdString(), {}});
}

void OriginsWindowTest::cleanup() {
    // The window goes first, while its files still exist, the language pin last.
    window_.reset();
    dir_.reset();
    SetMessageBoxHook({});
    language_.reset();
}

// Stores a run record saying the origin file was replaced and the given texts were added; the
// window's "New" count and bold marks follow it, two for kAdded and one after a harvest that added
// "Zone Seven".
void OriginsWindowTest::KeepReport(const std::vector<std::string>& added) {
    RunRecord record;
    record.origin_file = RealOriginFile(Path("ORIGIN.TXT").toStdString());
    record.replaced = true;
    record.count = static_cast<std::int64_t>(added.size());
    RunChanges changes;
    // The count and changes.added agree, both the number of texts.
    changes.added = record.count.value();
    changes.added_texts = added;
    record.changes = changes;
    // KeepRunRecord gives a value that is false when the record was kept.
    QVERIFY(!KeepRunRecord(record));
}

// Display texts of the model's rows in order, after the filter and "only new" apply.
QStringList OriginsWindowTest::Shown() const {
    QStringList shown;
    const OriginsModel* model = window_->Model();
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row).data().toString();
    return shown;
}

// Clears any selection first; texts not among the shown rows are skipped silently.
void OriginsWindowTest::Select(const QStringList& texts) {
    window_->List->clearSelection();
    const OriginsModel* model = window_->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (texts.contains(model->index(row).data().toString())) {
            window_->List->selectionModel()->select(model->index(row), QItemSelectionModel::Select);
        }
    }
}

void OriginsWindowTest::filterAndOnlyNew_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("only_new");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("counts");
    const QStringList all = {U("Atomic Dock Zone"),     U("årger Planet"), U("ÅRGER ZONE"),
                             U("Lost Mill (telnet x)"), U("Spam BBS"),     U("spam mailbox")};
    // Worked count: the kind-2 rule "telnet" matches "Lost Mill (telnet x)" and "Hidden Forum"
    // matches no stored text, so one of six is excluded; New is the two texts of kAdded.
    QTest::newRow("everything") << "" << false << all << "Shown: 6 of 6   New: 2   Excluded: 1";
    // The filter ignores letter case.
    QTest::newRow("letter_case_aside")
        << "SPAM" << false << QStringList{U("Spam BBS"), U("spam mailbox")}
        << "Shown: 2 of 6   New: 2   Excluded: 1";
    // å and Å are one letter in code page 437 as in Unicode.
    QTest::newRow("code_page_letters")
        << U("årger") << false << QStringList{U("årger Planet"), U("ÅRGER ZONE")}
        << "Shown: 2 of 6   New: 2   Excluded: 1";
    QTest::newRow("only_new") << "" << true << QStringList{U("Atomic Dock Zone"), U("Spam BBS")}
                              << "Shown: 2 of 6   New: 2   Excluded: 1";
    QTest::newRow("filter_and_only_new") << "zone" << true << QStringList{U("Atomic Dock Zone")}
                                         << "Shown: 1 of 6   New: 2   Excluded: 1";
    // € has no code page 437 byte, so the filter matches nothing.
    QTest::newRow("not_in_code_page")
        << U("€") << false << QStringList{} << "Shown: 0 of 6   New: 2   Excluded: 1";
}

void OriginsWindowTest::filterAndOnlyNew() {
    QFETCH(QString, typed);
    QFETCH(bool, only_new);
    QFETCH(QStringList, shown);
    QFETCH(QString, counts);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Typed as the user types it, one key at a time (keyClicks takes Latin-1 only).
    for (const QChar c : typed) {
        // Each character is sent as text with Key_unknown, so characters outside Latin-1 such as €
        // reach the field as typed.
        QTest::sendKeyEvent(QTest::Press, window_->Filter, Qt::Key_unknown, QString(c), {});
        QTest::sendKeyEvent(QTest::Release, window_->Filter, Qt::Key_unknown, QString(c), {});
    }
    QCOMPARE(window_->Filter->text(), typed);
    // Clicked after typing, so the filter and "only new" apply together.
    if (only_new) QTest::mouseClick(window_->OnlyNew, Qt::LeftButton);
    QCOMPARE(Shown(), shown);
    QCOMPARE(window_->Counts->text(), counts);
    // Taking the filter away brings every text back.
    window_->Filter->clear();
    // Clearing both must bring back all six rows.
    window_->OnlyNew->setChecked(false);
    QCOMPARE(Shown().size(), 6);
}

void OriginsWindowTest::newTextsAreMarkedAndExcludedOnesStruckThrough() {
    const OriginsModel* model = window_->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        const QString text = index.data().toString();
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        // Bold marks exactly the two texts of the run record, strike-out exactly the one the
        // "telnet" rule matches, and only bold rows carry a background.
        QCOMPARE(font.bold(), text == "Atomic Dock Zone" || text == "Spam BBS");
        QCOMPARE(font.strikeOut(), text == "Lost Mill (telnet x)");
        QCOMPARE(index.data(Qt::BackgroundRole).isValid(), font.bold());
    }
}

void OriginsWindowTest::excludeAndUndo_data() {
    QTest::addColumn<QStringList>("selected");  // excluded whole; none: the part below
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QStringList>("struck");
    QTest::addColumn<QString>("status");
    // Whole texts are added to the list with kind 1, a part with kind 2.
    QTest::newRow("one_whole") << QStringList{"Spam BBS"} << ""
                               << "Exclude the 1 selected text"
                               << QStringList{"Lost Mill (telnet x)", "Spam BBS"}
                               << "Added 1 entry to the exclusion list";
    QTest::newRow("two_whole") << QStringList{"Spam BBS", U("årger Planet")} << ""
                               << "Exclude the 2 selected texts"
                               << QStringList{U("årger Planet"), "Lost Mill (telnet x)", "Spam BBS"}
                               << "Added 2 entries to the exclusion list";
    // Letter case as typed: "spam" is in "spam mailbox" only.
    QTest::newRow("containing") << QStringList{} << "spam"
                                << "" << QStringList{"Lost Mill (telnet x)", "spam mailbox"}
                                << "Added 1 entry to the exclusion list";
}

void OriginsWindowTest::excludeAndUndo() {
    QFETCH(QStringList, selected);
    QFETCH(QString, part);
    QFETCH(QString, asked);
    QFETCH(QStringList, struck);
    QFETCH(QString, status);
    const std::string before = Bytes(Path("ORIGIN.EXC"));
    const std::string origins = Bytes(Path("ORIGIN.TXT"));
    // Collects the shown texts the model counts as excluded under the list as it stands.
    const auto struck_now = [this] {
        QStringList texts;
        const OriginsModel* model = window_->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->IsExcluded(model->TextAt(row))) texts << model->index(row).data().toString();
        }
        return texts;
    };
    // Nothing to undo before the first exclusion.
    QVERIFY(!window_->UndoButton->isEnabled());

    std::vector<ExclusionEntry> expected = kExclusions;
    if (part.isEmpty()) {
        Select(selected);
        QVERIFY(window_->ExcludeButton->isEnabled());
        // With the hook answering Yes, the question is accepted and the exclusion goes through.
        QVERIFY(window_->ExcludeSelected());
        // Asked first, with what the next harvest would remove.
        QCOMPARE(questions_.size(), 1);
        QVERIFY2(questions_[0].startsWith(asked), qPrintable(questions_[0]));
        // The number in the question equals the count of selected texts, since none of them was
        // excluded already.
        QVERIFY(questions_[0].endsWith(
            QString("removes %1 of the stored origins.").arg(selected.size())));
        for (const QString& text : selected) expected.push_back({Cp437(text), 1});
    } else {
        QVERIFY(window_->ExcludeContaining(part));
        expected.push_back({Cp437(part), 2});
    }
    // The file is expected in CompareOrigin order with the new entries mixed in, so expected is
    // sorted the same way before encoding.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return CompareOrigin(a.text, b.text) < 0; });
    QCOMPARE(Bytes(Path("ORIGIN.EXC")), EncodeExclusionFile(expected));
    QCOMPARE(struck_now(), struck);
    QVERIFY2(window_->Status->text().startsWith(status), qPrintable(window_->Status->text()));
    // Excluded in the counts follows the struck texts: 1 before, 2 after one whole text or one
    // part, 3 after two texts.
    QCOMPARE(window_->Counts->text(),
             QString("Shown: 6 of 6   New: 2   Excluded: %1").arg(struck.size()));

    // Undo: the list as it was, only the old rule's text struck through.
    QVERIFY(window_->UndoButton->isEnabled());
    QTest::mouseClick(window_->UndoButton, Qt::LeftButton);
    // Undo restores the list byte for byte.
    QCOMPARE(Bytes(Path("ORIGIN.EXC")), before);
    QCOMPARE(struck_now(), QStringList{"Lost Mill (telnet x)"});
    QVERIFY(!window_->UndoButton->isEnabled());
    // The window never writes the origin file.
    QCOMPARE(Bytes(Path("ORIGIN.TXT")), origins);
}

void OriginsWindowTest::containingDialogPreviewsEachPart() {
    // The selected text seeds the dialog's part field.
    Select({U("spam mailbox")});
    QStringList previews;
    // The dialog is modal, so its checks run from a single shot inside its event loop, opened by
    // the call below.
    QTimer::singleShot(0, this, [&previews] {
        auto* dialog = qobject_cast<ContainingDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // Starts from the selected text, whole.
        QCOMPARE(dialog->Part->text(), U("spam mailbox"));
        // Worked previews: "spam mailbox" matches one text; "BBS" matches "Spam BBS" only;
        // "telnet" matches the already excluded Lost Mill, so 0; "€" cannot be encoded and is
        // refused.
        previews << dialog->Preview->text();
        dialog->Part->setText("BBS");
        previews << dialog->Preview->text();
        dialog->Part->setText("telnet");  // struck through already: nothing more goes
        previews << dialog->Preview->text();
        dialog->Part->setText(U("€"));
        previews << dialog->Preview->text();
        // Rejecting leaves the exclusion list as init wrote it.
        dialog->reject();
    });
    window_->OpenContainingDialog();
    QCOMPARE(previews, (QStringList{"The next harvest removes 1 of the stored origins.",
                                    "The next harvest removes 1 of the stored origins.",
                                    "The next harvest removes 0 of the stored origins.",
                                    U("\"€\" holds a character that code page 437 has no byte "
                                      "for; nothing changed.")}));
    QCOMPARE(Bytes(Path("ORIGIN.EXC")), EncodeExclusionFile(kExclusions));
}

// A harvest (of the window or of cron) replaces the origin file and then writes its report;
// the open window shows the new file and its new texts.
void OriginsWindowTest::aHarvestWhileTheWindowIsOpenIsSeen() {
    // Set before the file changes; the filter must still apply to the new texts.
    window_->Filter->setText("zone");
    std::vector<std::string> next = kOrigins;
    next.push_back("Zone Seven");
    Write(Path("ORIGIN.new"), CrLf(next));
    // The new file takes the old one's path by rename, so the path now names a different file.
    QVERIFY(QFile::remove(Path("ORIGIN.TXT")));
    QVERIFY(QFile::rename(Path("ORIGIN.new"), Path("ORIGIN.TXT")));
    // The new record names one added text, making New 1.
    KeepReport({"Zone Seven"});
    // QTRY_COMPARE waits while the window notices the change; "zone", case aside, matches two old
    // texts and the added one.
    QTRY_COMPARE(Shown(), (QStringList{"Atomic Dock Zone", U("ÅRGER ZONE"), "Zone Seven"}));
    QTRY_COMPARE(window_->Counts->text(), QString("Shown: 3 of 7   New: 1   Excluded: 1"));
}

// "Program" -> "Origins..." (Ctrl+F): one window on the files the profile names.
void OriginsWindowTest::theMainWindowOpensItOnTheProfilesFiles() {
    window_.reset();
    // A profile naming both files by relative name, with QuarnelSysD empty.
    Write(Path("quarnel.INI"),
          "[FileNames]\nQuarnelSysD=\nOrigSave=ORIGIN.TXT\nExcludeName=ORIGIN.EXC\n");
    TForm1 main(Path("quarnel.INI").toStdString());
    QCOMPARE(main.MenuItem(kCommandOrigins)->shortcut(), QKeySequence("Ctrl+F"));
    // The second command must reuse the open window rather than add another.
    main.Form1OnCommand(kCommandOrigins);
    auto* origins = main.findChild<OriginsWindow*>();
    QVERIFY(origins != nullptr);
    QVERIFY(origins->isVisible());
    // Opened on the profile's files: the same six origins and counts as the other slots see.
    QCOMPARE(origins->Model()->rowCount(), 6);
    QCOMPARE(origins->Counts->text(), QString("Shown: 6 of 6   New: 2   Excluded: 1"));
    main.Form1OnCommand(kCommandOrigins);
    QCOMPARE(main.findChildren<OriginsWindow*>().size(), 1);
}

// What strikes texts through cannot be read: the window says why instead of showing every
// text as kept; only a list that is not there is no list.
void OriginsWindowTest::anExclusionListThatCannotBeReadIsNamed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // "" for no note
    QTest::newRow("missing") << "missing"
                             << "";
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("link_loop") << "loop"
                               << "Too many levels of symbolic links";
}

void OriginsWindowTest::anExclusionListThatCannotBeReadIsNamed() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    window_.reset();
    const QString list = Path("LIST.EXC");
    // The list path becomes a directory, or two links pointing at each other, LIST.EXC to LOOP.EXC
    // and back; "missing" leaves nothing there.
    if (kind == "folder") QVERIFY(QDir().mkdir(list));
    if (kind == "loop") {
        QVERIFY(QFile::link(Path("LOOP.EXC"), list));
        QVERIFY(QFile::link(list, Path("LOOP.EXC")));
    }
    // Built directly on that list path, with the origin file init wrote.
    OriginsWindow origins({Path("ORIGIN.TXT").toStdString(), list.toStdString(), {}});
    QCOMPARE(
        origins.Status->text(),
        reason.isEmpty() ? QString() : "Cannot read the exclusion file " + list + ": " + reason);
    // Whatever the reason, nothing is struck through, so Excluded is 0.
    QCOMPARE(origins.Counts->text(), QString("Shown: 6 of 6   New: 2   Excluded: 0"));
}

// The profile comes to name another origin file and exclusion list while the window is open:
// saved by the setup dialog of this window, or by another window or a hand edit before the
// next Ctrl+F. The window shows the new files, and its undo does not reach into the old list.
void OriginsWindowTest::anOpenWindowFollowsTheProfileToOtherFiles_data() {
    QTest::addColumn<bool>("by_dialog");
    QTest::newRow("setup_dialog_ok") << true;
    QTest::newRow("profile_changed_elsewhere_then_ctrl_f") << false;
}

void OriginsWindowTest::anOpenWindowFollowsTheProfileToOtherFiles() {
    QFETCH(bool, by_dialog);
    window_.reset();
    Write(Path("quarnel.INI"),
          "[FileNames]\nQuarnelSysD=\nOrigSave=ORIGIN.TXT\nExcludeName=ORIGIN.EXC\n");
    Write(Path("OTHER.TXT"), CrLf({"Other Board", "Second Other"}));
    TForm1 main(Path("quarnel.INI").toStdString());
    main.Form1OnCommand(kCommandOrigins);
    auto* origins = main.findChild<OriginsWindow*>();
    QVERIFY(origins != nullptr);
    // Row 4 is "Spam BBS" in the shown order; excluding it gives the window an undo step on
    // ORIGIN.EXC.
    origins->List->selectionModel()->select(origins->Model()->index(4),
                                            QItemSelectionModel::ClearAndSelect);
    QVERIFY(origins->ExcludeSelected());
    QVERIFY(origins->UndoButton->isEnabled());
    const std::string old_list = Bytes(Path("ORIGIN.EXC"));

    if (by_dialog) {
        // The setup dialog is modal; the single shot points its path fields at the other files and
        // confirms.
        QTimer::singleShot(0, [this] {
            auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->NoteBook1->Pfade_Page->SaveName->setText(Path("OTHER.TXT"));
            dialog->NoteBook1->Pfade_Page->ExcName->setText(Path("OTHER.EXC"));
            dialog->OKBtn->click();
        });
        main.Form1OnCommand(kCommandOptions);
    } else {
        // Changed straight in the profile, then the Ctrl+F command has the open window read it
        // again.
        TSettingsRec rec = ReadSettings();
        rec.OrigSave = "OTHER.TXT";
        rec.ExcludeName = "OTHER.EXC";
        QCOMPARE(WriteSettings(rec), std::string());
        main.Form1OnCommand(kCommandOrigins);
    }
    // Still one origins window, now on OTHER.TXT with its two texts, none new or excluded.
    QCOMPARE(main.findChildren<OriginsWindow*>().size(), 1);
    QVERIFY2(origins->windowTitle().endsWith(Path("OTHER.TXT")),
             qPrintable(origins->windowTitle()));
    QCOMPARE(origins->Model()->rowCount(), 2);
    QCOMPARE(origins->Counts->text(), QString("Shown: 2 of 2   New: 0   Excluded: 0"));
    // The undo step for ORIGIN.EXC is gone, and the old list keeps the exclusion made before the
    // switch.
    QVERIFY(!origins->UndoButton->isEnabled());
    QVERIFY(!origins->UndoLastExclusion());
    QCOMPARE(Bytes(Path("ORIGIN.EXC")), old_list);
}

}  // namespace quarnel

QTEST_MAIN(quarnel::OriginsWindowTest)
#include "origins_window_test.moc"
