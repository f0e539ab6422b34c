/*
 * Picks a file to open through the installed hook when one is set, otherwise through Qt's
 * file-open dialog.
 */
#include "settings/dialog/file_chooser.h"

#include <QFileDialog>
#include <utility>

namespace quarnel {

namespace {

FileChooserHook& Hook() {
    static FileChooserHook hook;
    return hook;
}

}  // namespace

void SetFileChooserHook(FileChooserHook hook) { Hook() = std::move(hook); }

QString ChooseOpenFile(QWidget* parent, const QStringList& filters) {
    if (Hook()) return Hook()(filters);
    // Qt separates filters with ";;", so {"A (*.a)", "B (*.b)"} becomes "A (*.a);;B (*.b)".
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filters.join(u";;"));
}

}  // namespace quarnel
