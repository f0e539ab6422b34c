#pragma once

#include <QIcon>

class QWidget;

namespace quarnel {

// What a button's image stands for.
enum class IconRole {
    kOk,
    kCancel,
    kYes,
    kNo,
    kOpenFile,    // load a text file, choose a message base
    kOpenFolder,  // choose a folder
    kAdd,         // add the typed entry
    kRemove,      // remove the selected entries
    kClearAll,    // remove every entry
};

// The image from the desktop's icon theme; where the theme has none, a built-in image of
// the widget's style (or, for kAdd and kRemove, a drawn plus or minus sign).
QIcon ButtonIcon(IconRole role, const QWidget* widget);

}  // namespace quarnel
