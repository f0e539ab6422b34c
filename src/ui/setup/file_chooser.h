#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quarnel {

// What the file-open dialog is asked for: the file types offered ("Description (*.A *.a)"),
// the one selected at first ("" for the first) and the folder it starts in.
struct FileRequest {
    QStringList filters;
    QString filter;
    QString folder;
};

// What the user chose: the file's full name ("" when cancelled) and the file type selected.
struct FileChoice {
    QString file;
    QString filter;
};

// One page's file-open dialog memory. The dialog starts in the folder of the last chosen
// file while that folder exists, else in system_folder, with the file type of the last
// choice selected.
struct ChooserState {
    QString system_folder;  // kept current by the setup dialog
    QString folder;         // the last chosen file's folder; "" before the first choice
    QString filter;         // the last choice's file type; "" before the first choice
};

// When set, ChooseOpenFile calls the hook instead of showing the file-open dialog and takes
// its result as the user's choice. Tests choose files this way; an empty function shows the
// dialog again. GUI thread only.
using FileChooserHook = std::function<FileChoice(const FileRequest&)>;
void SetFileChooserHook(FileChooserHook hook);

// The file-open dialog for one file, started as *state says; a choice updates *state.
// Returns the chosen file's full name, or "" when the user cancelled.
QString ChooseOpenFile(QWidget* parent, const QStringList& filters, ChooserState* state);

}  // namespace quarnel
