// The setup dialog's OK under the rules of the list commands: a file named for two uses is
// refused before anything is written, and each list is written under the lock that the list
// commands take on it.

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "dialog_test_support.h"
#include "platform/file_lock.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/pfade_page.h"

using namespace quarnel;
using namespace quarnel::test;

namespace {

// Every entry of a folder and what it holds (a link as its target, a folder as "<dir>"),
// hidden ones (lock files, temporary files) included: "nothing written" means this stays.
QMap<QString, QByteArray> Snapshot(const QString& path) {
    QMap<QString, QByteArray> entries;
    const QDir dir(path);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink())
            entries[info.fileName()] = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[info.fileName()] = "<dir>";
        else
            entries[info.fileName()] = ReadBytes(QFile::encodeName(info.filePath()).toStdString());
    }
    return entries;
}

const QByteArray kExclusions("\x08\0\0\0\x0e\0\0\0Spam\r\n\x01", 15);
const QByteArray kBases("/b/a.sqd\r\n");

// A profile naming the three files in the scratch folder, with both lists written.
TSettingsRec StoreProfileAndLists(const Scratch& scratch) {
    TSettingsRec rec = scratch.Settings();
    scratch.Store(rec);
    WriteBytes(rec.ExcludeName, kExclusions);
    WriteBytes(rec.ConfName, kBases);
    return rec;
}

}  // namespace

class OkRulesTest : public QObject {
    Q_OBJECT

private slots:
    void OneFileForTwoUsesIsRefused_data();
    void OneFileForTwoUsesIsRefused();
    void ListsAreWrittenUnderTheirLocks_data();
    void ListsAreWrittenUnderTheirLocks();
    void ListChangedMeanwhileIsNotWrittenOverUnasked_data();
    void ListChangedMeanwhileIsNotWrittenOverUnasked();
    void ListsWithOtherNamesAreSavedWithAWarning();
};

// OK replaces a list by a rename, which gives the new content to that name alone: other names
// of the file (hard links) keep the old list, and the dialog says so once all is saved.
void OkRulesTest::ListsWithOtherNamesAreSavedWithAWarning() {
    Scratch scratch;
    BoxRecorder boxes;
    const TSettingsRec rec = StoreProfileAndLists(scratch);
    std::filesystem::create_hard_link(rec.ExcludeName, scratch.Path("exclusions.bak"));
    std::filesystem::create_hard_link(rec.ConfName, scratch.Path("bases.bak"));
    TForm2 dialog;
    dialog.NoteBook1->Ausschluss_Page->AddEntry("neu", 1);
    QVERIFY(dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kWarning);
    const QString tail = Qs(
        " ersetzt, doch andere Namen derselben Datei (harte Verweise: 1) zeigen weiter den alten "
        "Inhalt");
    QCOMPARE(boxes.calls[0].text, Qs("Exclude Datei ") + scratch.QPath("ORIGIN.EXC") + tail +
                                      Qs("\nMessage-Base Liste ") + scratch.QPath("ORIGL.CFG") +
                                      tail);
    QCOMPARE(ReadBytes(scratch.Path("exclusions.bak")), kExclusions);
}

void OkRulesTest::OneFileForTwoUsesIsRefused_data() {
    // Names typed into the path edits: relative ones count from the system directory (the
    // scratch folder); "<dir>" stands for it. The second edit is optional.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other_edit");
    QTest::addColumn<QString>("other_name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("origin file is the base list")
        << "SaveName"
        << "ORIGL.CFG"
        << ""
        << ""
        << "Origin Datei <dir>/ORIGL.CFG und Message-Base Liste <dir>/ORIGL.CFG sind dieselbe "
           "Datei.";
    QTest::newRow("origin file is the exclusion file")
        << "SaveName"
        << "<dir>/ORIGIN.EXC"
        << ""
        << ""
        << "Origin Datei <dir>/ORIGIN.EXC und Exclude Datei <dir>/ORIGIN.EXC sind dieselbe Datei.";
    QTest::newRow("origin file is the profile")
        << "SaveName"
        << "quarnel.INI"
        << ""
        << ""
        << "Origin Datei <dir>/quarnel.INI und Profil <dir>/quarnel.INI sind dieselbe Datei.";
    QTest::newRow("base list is the exclusion file")
        << "ConfigName"
        << "ORIGIN.EXC"
        << ""
        << ""
        << "Message-Base Liste <dir>/ORIGIN.EXC und Exclude Datei <dir>/ORIGIN.EXC sind "
           "dieselbe Datei.";
    QTest::newRow("base list is the profile")
        << "ConfigName"
        << "<dir>/quarnel.INI"
        << ""
        << ""
        << "Message-Base Liste <dir>/quarnel.INI und Profil <dir>/quarnel.INI sind dieselbe "
           "Datei.";
    QTest::newRow("exclusion file is the profile through a link")
        << "ExcName"
        << "link.EXC"
        << ""
        << ""
        << "Exclude Datei <dir>/link.EXC und Profil <dir>/quarnel.INI sind dieselbe Datei.";
    QTest::newRow("origin file is a hard link of the base list")
        << "SaveName"
        << "hard.CFG"
        << ""
        << ""
        << "Origin Datei <dir>/hard.CFG und Message-Base Liste <dir>/ORIGL.CFG sind dieselbe "
           "Datei.";
    QTest::newRow("both lists named as one file not there yet")
        << "ConfigName"
        << "NEU.LST"
        << "ExcName"
        << "<dir>/NEU.LST"
        << "Message-Base Liste <dir>/NEU.LST und Exclude Datei <dir>/NEU.LST sind dieselbe "
           "Datei.";
}

// Written as a list, the other file would be garbled (the profile as a binary exclusion
// file, a list as origins). OK names both files and writes nothing at all, not even a lock
// file; the dialog stays open for a correction.
void OkRulesTest::OneFileForTwoUsesIsRefused() {
    QFETCH(QString, edit);
    QFETCH(QString, name);
    QFETCH(QString, other_edit);
    QFETCH(QString, other_name);
    QFETCH(QString, refusal);
    Scratch scratch;
    BoxRecorder boxes;
    const TSettingsRec rec = StoreProfileAndLists(scratch);
    std::filesystem::create_symlink("quarnel.INI", scratch.Path("link.EXC"));
    std::filesystem::create_hard_link(rec.ConfName, scratch.Path("hard.CFG"));
    const QString dir = scratch.QPath("");
    const QMap<QString, QByteArray> before = Snapshot(dir);

    TForm2 dialog;
    dialog.NoteBook1->Ausschluss_Page->AddEntry("neu", 1);
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/new.jdt");
    dialog.findChild<QLineEdit*>(edit)->setText(name.replace("<dir>", dir));
    if (!other_edit.isEmpty())
        dialog.findChild<QLineEdit*>(other_edit)->setText(other_name.replace("<dir>", dir));
    QVERIFY(!dialog.Form2OnCommand(kCmdOk));
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    // The lock is this process's: the refusal names it.
    refusal.replace("<pid>", QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(boxes.calls[0].text, refusal.replace("<dir>", dir) + "\nNichts gespeichert.");
    QCOMPARE(Snapshot(dir), before);
}

void OkRulesTest::ListsAreWrittenUnderTheirLocks_data() {
    // The lock file a list command holds, below the scratch folder; "" for none.
    QTest::addColumn<QString>("held");
    // How long it is held after OK is pressed: a short time, or longer than OK waits.
    QTest::addColumn<bool>("held_longer");
    // The exclusion file's name is a link to real/ORIGIN.EXC (the lock is beside that file).
    QTest::addColumn<bool>("linked");
    // What stands where the exclusion file's lock file should be.
    QTest::addColumn<bool>("lock_file_is_a_folder");
    QTest::addColumn<QString>("refusal");  // "" when OK saves
    QTest::newRow("exclusion file released soon")
        << ".ORIGIN.EXC.quarnel.lock" << false << false << false << "";
    QTest::newRow("base list released soon")
        << ".ORIGL.CFG.quarnel.lock" << false << false << false << "";
    QTest::newRow("exclusion file behind a link, released soon")
        << "real/.ORIGIN.EXC.quarnel.lock" << false << true << false << "";
    QTest::newRow("base list held longer than OK waits")
        << ".ORIGL.CFG.quarnel.lock" << true << false << false
        << "Kann Message-Base Liste nicht schreiben <dir>/ORIGL.CFG: wird gerade von einem "
           "anderen Quarnel Befehl oder Dialog geändert (Prozess <pid>)";
    QTest::newRow("a folder as the lock file")
        << "" << false << false << true
        << "Kann Exclude Datei nicht schreiben <dir>/ORIGIN.EXC: Sperrdatei "
           "<dir>/.ORIGIN.EXC.quarnel.lock: Ist ein Verzeichnis";
}

// A list command holds the lock file ".<name>.quarnel.lock" beside its list's real file
// from its read to its write. OK waits for it and writes neither list while either lock is
// held, so the command's change is never written over half-way; a lock kept longer than
// OK waits, or a lock file that cannot be used, refuses the save before anything is written.
void OkRulesTest::ListsAreWrittenUnderTheirLocks() {
    QFETCH(QString, held);
    QFETCH(bool, held_longer);
    QFETCH(bool, linked);
    QFETCH(bool, lock_file_is_a_folder);
    QFETCH(QString, refusal);
    Scratch scratch;
    BoxRecorder boxes;
    const TSettingsRec rec = StoreProfileAndLists(scratch);
    std::string exclusion_file = rec.ExcludeName;
    if (linked) {
        std::filesystem::create_directory(scratch.Path("real"));
        exclusion_file = scratch.Path("real/ORIGIN.EXC");
        std::filesystem::rename(rec.ExcludeName, exclusion_file);
        std::filesystem::create_symlink("real/ORIGIN.EXC", rec.ExcludeName);
    }
    if (lock_file_is_a_folder)
        std::filesystem::create_directory(scratch.Path(".ORIGIN.EXC.quarnel.lock"));
    const QString dir = scratch.QPath("");

    platform::LockFile lock;
    if (!held.isEmpty()) {
        FileError error;
        QCOMPARE(lock.Take(QFile::encodeName(dir + u'/' + held).toStdString(), 0, {}, &error),
                 platform::LockWait::kTaken);
    }
    TForm2 dialog;
    dialog.NoteBook1->Ausschluss_Page->AddEntry("neu", 1);
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/new.jdt");
    const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));

    // What the lists hold at the moment the command lets its lock go.
    constexpr int kHoldMs = 400;
    QByteArray exclusions_at_release = kExclusions;
    QByteArray bases_at_release = kBases;
    std::thread releaser;
    if (!held.isEmpty() && !held_longer) {
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
            exclusions_at_release = ReadBytes(exclusion_file);
            bases_at_release = ReadBytes(rec.ConfName);
            lock.Release();
        });
    }
    QElapsedTimer clock;
    clock.start();
    const bool saved = dialog.Form2OnCommand(kCmdOk);
    const qint64 elapsed = clock.elapsed();
    if (releaser.joinable()) releaser.join();
    lock.Release();

    QCOMPARE(exclusions_at_release, kExclusions);
    QCOMPARE(bases_at_release, kBases);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    if (refusal.isEmpty()) {
        QVERIFY(saved);
        QVERIFY(boxes.calls.isEmpty());
        QCOMPARE(ReadBytes(exclusion_file),
                 QByteArray("\x08\0\0\0\x13\0\0\0neu\r\nSpam\r\n\x01\x01", 21));
        QCOMPARE(ReadBytes(rec.ConfName), QByteArray("/b/new.jdt\r\n/b/a.sqd\r\n"));
        QVERIFY(std::filesystem::is_symlink(rec.ExcludeName) == linked);
        return;
    }
    QVERIFY(!saved);
    if (held_longer) {
        QVERIFY2(elapsed >= kListLockWaitMs && elapsed < kListLockWaitMs + 5000,
                 qPrintable(QString::number(elapsed)));
    } else {
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    }
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].kind, BoxKind::kError);
    // The lock is this process's: the refusal names it.
    refusal.replace("<pid>", QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(boxes.calls[0].text, refusal.replace("<dir>", dir) + "\nNichts gespeichert.");
    QCOMPARE(ReadBytes(exclusion_file), kExclusions);
    QCOMPARE(ReadBytes(rec.ConfName), kBases);
    QCOMPARE(ReadBytes(scratch.Path("quarnel.INI")), profile);
}

QTEST_MAIN(OkRulesTest)
void OkRulesTest::ListChangedMeanwhileIsNotWrittenOverUnasked_data() {
    QTest::addColumn<QString>("changed");  // the list a list command changes: "" for none
    QTest::addColumn<bool>("absent_at_opening");
    QTest::addColumn<bool>("yes");          // the answer to the question
    QTest::addColumn<QString>("question");  // "" when OK asks nothing
    QTest::newRow("nothing changed") << "" << false << false << "";
    QTest::newRow("base list changed, no")
        << "ORIGL.CFG" << false << false
        << "Message-Base Liste <dir>/ORIGL.CFG wurde geändert, seit der Dialog sie gelesen hat. "
           "Mit dem Stand dieses Dialogs überschreiben?";
    QTest::newRow("base list changed, yes")
        << "ORIGL.CFG" << false << true
        << "Message-Base Liste <dir>/ORIGL.CFG wurde geändert, seit der Dialog sie gelesen hat. "
           "Mit dem Stand dieses Dialogs überschreiben?";
    // Another window saved the profile while this dialog was open.
    QTest::newRow("profile changed, no")
        << "quarnel.INI" << false << false
        << "Das Einstellungsprofil <dir>/quarnel.INI wurde geändert, seit der Dialog es gelesen "
           "hat. Mit den Einstellungen dieses Dialogs überschreiben?";
    QTest::newRow("profile changed, yes")
        << "quarnel.INI" << false << true
        << "Das Einstellungsprofil <dir>/quarnel.INI wurde geändert, seit der Dialog es gelesen "
           "hat. Mit den Einstellungen dieses Dialogs überschreiben?";
    QTest::newRow("exclusion file made meanwhile, no")
        << "ORIGIN.EXC" << true << false
        << "Exclude Datei <dir>/ORIGIN.EXC wurde geändert, seit der Dialog sie gelesen hat. "
           "Mit dem Stand dieses Dialogs überschreiben?";
}

// A list command that changes a list while the dialog is open must not lose its change to
// OK unasked: No writes nothing at all and keeps the dialog open; Yes writes the dialog's
// lists as before.
void OkRulesTest::ListChangedMeanwhileIsNotWrittenOverUnasked() {
    QFETCH(QString, changed);
    QFETCH(bool, absent_at_opening);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    Scratch scratch;
    BoxRecorder boxes;
    const TSettingsRec rec = StoreProfileAndLists(scratch);
    const std::string changed_file = scratch.Path(changed.toStdString().c_str());
    if (absent_at_opening) std::filesystem::remove(changed_file);
    const QString dir = scratch.QPath("");

    TForm2 dialog;
    dialog.NoteBook1->Ausschluss_Page->AddEntry("neu", 1);
    dialog.NoteBook1->MsgBasen_Page->ADDMESSAGEBASE("/b/new.jdt");
    // What a list command writes meanwhile (a new file in place of the old, as it replaces).
    const QByteArray theirs = changed == "ORIGL.CFG" ? QByteArray("/b/a.sqd\r\n/b/theirs.sqd\r\n")
                              : changed == "quarnel.INI"
                                  ? QByteArray(
                                        "[FileNames]\nOrigSave=THEIRS.TXT\n[PRIOR]\n"
                                        "ReadThreads=3\n")
                                  : QByteArray("\x08\0\0\0\x10\0\0\0Theirs\r\n\x02", 17);
    if (!changed.isEmpty()) {
        WriteBytes(changed_file + ".new", theirs);
        std::filesystem::rename(changed_file + ".new", changed_file);
    }
    const QMap<QString, QByteArray> before = Snapshot(dir);
    if (yes) boxes.answers.push_back(QMessageBox::Yes);

    const bool saved = dialog.Form2OnCommand(kCmdOk);
    QCOMPARE(saved, question.isEmpty() || yes);
    if (question.isEmpty()) {
        QCOMPARE(boxes.calls.size(), 0);
    } else {
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls[0].kind, BoxKind::kQuestion);
        QCOMPARE(boxes.calls[0].text, question.replace("<dir>", dir));
    }
    if (!saved) {
        // The question comes under the lists' locks, so their lock files may be new.
        QMap<QString, QByteArray> after = Snapshot(dir);
        after.remove(".ORIGIN.EXC.quarnel.lock");
        after.remove(".ORIGL.CFG.quarnel.lock");
        QCOMPARE(after, before);
        QCOMPARE(ReadBytes(changed_file), theirs);
    } else {
        QVERIFY(ReadBytes(rec.ConfName).contains("/b/new.jdt"));
        QVERIFY(ReadBytes(rec.ExcludeName).contains("neu"));
        // The dialog's names, over the other window's; what the dialog does not set stays.
        const QByteArray profile = ReadBytes(scratch.Path("quarnel.INI"));
        QVERIFY2(profile.contains(QByteArray("OrigSave=") + rec.OrigSave.c_str()),
                 profile.constData());
        if (changed == "quarnel.INI")
            QVERIFY2(profile.contains("ReadThreads=3"), profile.constData());
    }
}

#include "ok_rules_test.moc"
