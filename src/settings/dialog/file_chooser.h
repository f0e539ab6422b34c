#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quarnel {

// When set, ChooseOpenFile calls the hook instead of showing the file-open dialog and takes
// its result as the chosen file ("" for a cancelled dialog). Tests choose files this way;
// an empty function shows the dialog again. GUI thread only.
using FileChooserHook = std::function<QString(const QStringList& filters)>;
void SetFileChooserHook(FileChooserHook hook);

// The file-open dialog offering the given file types ("Description (*.A *.a)"), the first
// one selected. Returns the chosen file's full name, or "" when the user cancelled.
QString ChooseOpenFile(QWidget* parent, const QStringList& filters);

}  // namespace quarnel
