/*
 * Shows Qt's file dialogs through four choosers that share one path: RequestFor builds a request
 * from a ChooserState, Ask shows the dialog (or lets the test hook answer), and Remember writes
 * the folder and file type of a choice back into the state. The next call with the same state then
 * starts where the last choice ended.
 */
#include "ui/setup/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

namespace quarnel {

namespace {

FileChooserHook& Hook() {
    // Created on first use and shared by every chooser.
    static FileChooserHook hook;
    return hook;
}

FileRequest RequestFor(const QStringList& filters, const ChooserState& state, ChooserKind kind) {
    FileRequest request{filters, {}, state.system_folder, kind};
    // A remembered file type that is no longer offered is dropped, so the dialog starts at its
    // first type.
    if (filters.contains(state.filter)) request.filter = state.filter;
    // A remembered folder that no longer exists is skipped, leaving system_folder from the
    // initializer.
    if (!state.folder.isEmpty() && QFileInfo(state.folder).isDir()) request.folder = state.folder;
    return request;
}

FileChoice Ask(QWidget* parent, const FileRequest& request) {
    // The hook replaces only the dialog; its answer still goes through Remember in the caller.
    if (Hook()) return Hook()(request);
    FileChoice choice;
    choice.filter = request.filter;
    const QString filters = request.filters.join(u";;");
    switch (request.kind) {
        case ChooserKind::kOpenFile:
            choice.file = QFileDialog::getOpenFileName(parent, QString(), request.folder, filters,
                                                       &choice.filter);
            break;
        case ChooserKind::kOpenFiles:
            choice.files = QFileDialog::getOpenFileNames(parent, QString(), request.folder, filters,
                                                         &choice.filter);
            // The first file is copied into file so that Remember sees a choice.
            if (!choice.files.isEmpty()) choice.file = choice.files.first();
            break;
        case ChooserKind::kFolder:
            choice.file = QFileDialog::getExistingDirectory(parent, QString(), request.folder);
            break;
        case ChooserKind::kSaveFile:
            // The file is chosen, not written here: no question about replacing it.
            choice.file =
                QFileDialog::getSaveFileName(parent, QString(), request.folder, filters,
                                             &choice.filter, QFileDialog::DontConfirmOverwrite);
            break;
    }
    return choice;
}

// Keeps the folder and file type of a choice for the next one.
void Remember(const FileChoice& choice, const QStringList& filters, bool folder,
              ChooserState* state) {
    if (choice.file.isEmpty()) return;
    // A cancelled choice leaves the state alone. A folder is kept as chosen; a file keeps its
    // folder, so "/a/b/c.txt" gives "/a/b".
    state->folder = folder ? choice.file : QFileInfo(choice.file).absolutePath();
    // The folder and save choosers pass no filters, so their file type is never stored.
    if (filters.contains(choice.filter)) state->filter = choice.filter;
}

}  // namespace

void SetFileChooserHook(FileChooserHook hook) { Hook() = std::move(hook); }

QString ChooseOpenFile(QWidget* parent, const QStringList& filters, ChooserState* state) {
    const FileChoice choice = Ask(parent, RequestFor(filters, *state, ChooserKind::kOpenFile));
    Remember(choice, filters, false, state);
    return choice.file;
}

QStringList ChooseOpenFiles(QWidget* parent, const QStringList& filters, ChooserState* state) {
    const FileChoice choice = Ask(parent, RequestFor(filters, *state, ChooserKind::kOpenFiles));
    Remember(choice, filters, false, state);
    if (!choice.files.isEmpty()) return choice.files;
    // Covers a hook that answers kOpenFiles with file alone.
    return choice.file.isEmpty() ? QStringList() : QStringList{choice.file};
}

QString ChooseFolder(QWidget* parent, ChooserState* state) {
    const FileChoice choice = Ask(parent, RequestFor({}, *state, ChooserKind::kFolder));
    Remember(choice, {}, true, state);
    return choice.file;
}

QString ChooseSaveFile(QWidget* parent, const QString& current, ChooserState* state) {
    FileRequest request = RequestFor({}, *state, ChooserKind::kSaveFile);
    const QFileInfo named(current);
    if (!current.isEmpty() && (named.exists() || named.absoluteDir().exists()))
        request.folder = named.absoluteFilePath();
    const FileChoice choice = Ask(parent, request);
    Remember(choice, {}, false, state);
    return choice.file;
}

}  // namespace quarnel
