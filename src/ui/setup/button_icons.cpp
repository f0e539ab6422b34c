/*
 * Picks the image for a dialog button: SourceFor maps each role to a desktop theme name and a
 * style fallback, and ButtonIcon tries the theme image first, then the widget's (or the
 * application's) style image, or for kAdd and kRemove a plus or minus sign painted by DrawnSign.
 * DrawnSign paints at three sizes so the icon can serve several button sizes.
 */
#include "ui/setup/button_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace quarnel {

namespace {

// When drawn is true, fallback holds SP_CustomBase and is never used.
struct IconSource {
    const char* theme_name;
    QStyle::StandardPixmap fallback;
    bool drawn;  // no fitting standard image: a drawn sign stands in
};

IconSource SourceFor(IconRole role) {
    switch (role) {
        case IconRole::kOk:
            return {"dialog-ok", QStyle::SP_DialogOkButton, false};
        case IconRole::kCancel:
            return {"dialog-cancel", QStyle::SP_DialogCancelButton, false};
        case IconRole::kYes:
            // Yes and No use the same theme names as OK and Cancel; only their style fallbacks
            // differ.
            return {"dialog-ok", QStyle::SP_DialogYesButton, false};
        case IconRole::kNo:
            return {"dialog-cancel", QStyle::SP_DialogNoButton, false};
        case IconRole::kOpenFile:
            return {"document-open", QStyle::SP_DialogOpenButton, false};
        case IconRole::kOpenFolder:
            return {"folder-open", QStyle::SP_DirIcon, false};
        case IconRole::kAdd:
            return {"list-add", QStyle::SP_CustomBase, true};
        case IconRole::kRemove:
            return {"list-remove", QStyle::SP_CustomBase, true};
        case IconRole::kClearAll:
            return {"edit-clear-all", QStyle::SP_TrashIcon, false};
    }
    // A role outside the listed ones takes the drawn path, which gives a minus, since only kAdd
    // gets the plus.
    return {"", QStyle::SP_CustomBase, true};
}

// A plus or minus sign in the palette's text colour.
QIcon DrawnSign(bool plus, const QWidget* widget) {
    QIcon icon;
    const QColor colour =
        (widget ? widget->palette() : QApplication::palette()).windowText().color();
    for (int size : {16, 22, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The bar is a sixth of the size but at least 2 pixels: 16 gives 2, 22 gives 3, 32 gives
        // 5.
        const int bar = size / 6 > 1 ? size / 6 : 2;
        const int margin = size / 5;
        // Both bars share middle, so the cross stays centred: at 16, margin 3 and middle 7 give a
        // 10-pixel bar at x 3 and y 7.
        const int middle = (size - bar) / 2;
        painter.fillRect(margin, middle, size - 2 * margin, bar, colour);
        if (plus) painter.fillRect(middle, margin, bar, size - 2 * margin, colour);
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon ButtonIcon(IconRole role, const QWidget* widget) {
    const IconSource source = SourceFor(role);
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(source.theme_name));
    // A theme image wins even where the style has one of its own.
    if (!themed.isNull()) return themed;
    if (source.drawn) return DrawnSign(role == IconRole::kAdd, widget);
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->standardIcon(source.fallback, nullptr, widget);
}

}  // namespace quarnel
