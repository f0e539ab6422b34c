#include "ui/setup/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

namespace quarnel {

namespace {

FileChooserHook& Hook() {
    static FileChooserHook hook;
    return hook;
}

}  // namespace

void SetFileChooserHook(FileChooserHook hook) { Hook() = std::move(hook); }

QString ChooseOpenFile(QWidget* parent, const QStringList& filters, ChooserState* state) {
    FileRequest request{filters, {}, state->system_folder};
    if (filters.contains(state->filter)) request.filter = state->filter;
    if (!state->folder.isEmpty() && QFileInfo(state->folder).isDir())
        request.folder = state->folder;

    FileChoice choice;
    if (Hook()) {
        choice = Hook()(request);
    } else {
        choice.filter = request.filter;
        choice.file = QFileDialog::getOpenFileName(parent, QString(), request.folder,
                                                   filters.join(u";;"), &choice.filter);
    }
    if (choice.file.isEmpty()) return {};
    state->folder = QFileInfo(choice.file).absolutePath();
    if (filters.contains(choice.filter)) state->filter = choice.filter;
    return choice.file;
}

}  // namespace quarnel
