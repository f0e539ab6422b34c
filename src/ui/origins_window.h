#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/list_files.h"

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

namespace quarnel {

class OriginsModel;

// The dialog of "Exclude containing...": the part of a text to rule out, edited from the
// selected text, and below it how many stored origins the next harvest would remove for it.
class ContainingDialog : public QDialog {
    Q_OBJECT

public:
    // preview gives the line below the part for the part as typed.
    ContainingDialog(const QString& part, std::function<QString(const QString&)> preview,
                     QWidget* parent = nullptr);

    QLineEdit* Part;
    QLabel* Preview;

private:
    std::function<QString(const QString&)> preview_;
};

// The "Origins" window: the origin file's texts to read and curate. It reads the origin
// file, the report of the last harvest (its additions are marked new) and the exclusion
// list (what it removes at the next harvest is struck through), and writes nothing but the
// exclusion list, through the rules and the lock of the list commands (exclusion_edit.h). It
// never writes the origin file: only a harvest does.
//
// The filter answers each keystroke from the texts held in memory (OriginsModel). The
// window reads the files again when they change (a harvest of the window or of cron), or on
// "Reload" (F5). GUI thread only.
class OriginsWindow : public QWidget {
    Q_OBJECT

public:
    struct Files {
        std::string origin_file;
        std::string exclusion_file;
        // The profile's other files (the message-base list, the profile): the exclusion list
        // is not written when it is one of them or the origin file.
        std::vector<std::string> others;
        bool operator==(const Files&) const = default;
    };

    explicit OriginsWindow(Files files, QWidget* parent = nullptr);
    ~OriginsWindow() override;

    // Owned by the window.
    QLineEdit* Filter;
    QCheckBox* OnlyNew;
    QListView* List;
    QLabel* Counts;
    QLabel* Status;
    QPushButton* ExcludeButton;
    QPushButton* ContainingButton;
    QPushButton* UndoButton;
    QPushButton* ReloadButton;

    OriginsModel* Model() const { return model_; }

    const Files& Shown() const { return files_; }
    // Points the window at other files (the setup dialog saved other names) and reads them;
    // the undo of an exclusion goes with the old list. Nothing happens for the same files.
    void SetFiles(Files files);
    // Reads the origin file, the report and the exclusion list again.
    void Reload();
    // Reads the exclusion list again: what is struck through.
    void RefreshExclusions();
    // How many stored origins that are not struck through yet entries would remove.
    std::size_t PreviewRemoved(const std::vector<ExclusionEntry>& entries) const;

    // Adds the selected texts as whole-text entries, once the user agrees to the question
    // that tells what the next harvest would remove. True when the list was changed.
    bool ExcludeSelected();
    // Adds part (as typed, letter case significant) as a contained-text entry.
    bool ExcludeContaining(const QString& part);
    // Asks for the part in a ContainingDialog, from the first selected text.
    void OpenContainingDialog();
    // Takes the entries of the last exclusion out of the list again.
    bool UndoLastExclusion();

private:
    bool Edit(bool add, const std::vector<ExclusionEntry>& entries);
    void UpdateCounts();
    void UpdateButtons();
    void ShowNotes();
    void Watch();
    std::vector<char> ExcludedMarks();

    Files files_;
    OriginsModel* model_;
    QFileSystemWatcher* watcher_;
    QTimer* reload_timer_;
    bool exclusions_only_ = true;             // what the pending reload needs
    std::vector<ExclusionEntry> last_added_;  // what "Undo exclusion" takes out
    // Why the window shows less than it could: from the origin file and the report, and from
    // the exclusion list.
    QStringList load_notes_;
    QStringList exclusion_notes_;
    QString action_;  // what the last action did
};

}  // namespace quarnel
