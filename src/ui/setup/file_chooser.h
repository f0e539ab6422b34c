#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quarnel {

// What the chooser is asked for.
enum class ChooserKind {
    kOpenFile,   // one existing file
    kOpenFiles,  // one or more existing files
    kFolder,     // an existing folder
    kSaveFile,   // a file that may not exist yet (no question about replacing it)
};

// What the file dialog is asked for: the file types offered ("Description (*.A *.a)"), the
// one selected at first ("" for the first) and the folder it starts in.
struct FileRequest {
    QStringList filters;
    QString filter;
    QString folder;
    ChooserKind kind = ChooserKind::kOpenFile;
};

// What the user chose: the file's (or folder's) full name ("" when cancelled) and the file
// type selected; for kOpenFiles every file chosen (a choice that gives none there means
// file alone).
struct FileChoice {
    QString file;
    QString filter;
    QStringList files;
};

// One chooser's memory. The dialog starts in the folder of the last choice while that
// folder exists, else in system_folder, with the file type of the last choice selected.
struct ChooserState {
    QString system_folder;  // kept current by the setup dialog
    QString folder;         // the last chosen file's folder; "" before the first choice
    QString filter;         // the last choice's file type; "" before the first choice
};

// When set, the choosers below call the hook instead of showing the file dialog and take its
// result as the user's choice. Tests choose files this way; an empty function shows the
// dialog again. GUI thread only.
using FileChooserHook = std::function<FileChoice(const FileRequest&)>;
void SetFileChooserHook(FileChooserHook hook);

// The file dialog for one existing file, started as *state says; a choice updates *state.
// Returns the chosen file's full name, or "" when the user cancelled.
QString ChooseOpenFile(QWidget* parent, const QStringList& filters, ChooserState* state);
// The same for one or more files at once; empty when the user cancelled.
QStringList ChooseOpenFiles(QWidget* parent, const QStringList& filters, ChooserState* state);
// The folder dialog; the chosen folder's full name, or "".
QString ChooseFolder(QWidget* parent, ChooserState* state);
// The dialog for a file to be written, which need not exist; starts at current (a file or
// folder name, when it names one that exists) else as *state says.
QString ChooseSaveFile(QWidget* parent, const QString& current, ChooserState* state);

}  // namespace quarnel
