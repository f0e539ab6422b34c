#include "ui/setup/bottom_layout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace quarnel {

BottomLayout::~BottomLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void BottomLayout::AddAt(QWidget* widget, int left, int bottom, int width, int height) {
    addChildWidget(widget);
    items_.append(Placed{new QWidgetItem(widget), left, bottom, width, height});
    invalidate();
}

void BottomLayout::SetUnits(DesignUnits units) {
    units_ = units;
    invalidate();
}

// Items reach this layout only through AddAt; one added another way goes to the lower left.
void BottomLayout::addItem(QLayoutItem* item) { items_.append(Placed{item, 0, 0, 0, 0}); }

QLayoutItem* BottomLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* BottomLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index).item;
}

int BottomLayout::count() const { return static_cast<int>(items_.size()); }

QSize BottomLayout::ItemSize(const Placed& placed) const {
    const QSize hint = placed.item->sizeHint();
    // Both edges are scaled, so that items that meet in design units meet on the screen.
    return {
        placed.width > 0 ? units_(placed.left + placed.width) - units_(placed.left) : hint.width(),
        placed.height > 0 ? units_(placed.bottom + placed.height) - units_(placed.bottom)
                          : hint.height()};
}

QSize BottomLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const Placed& placed : items_) {
        const QSize size = ItemSize(placed);
        width = std::max(width, units_(placed.left) + size.width());
        height = std::max(height, units_(placed.bottom) + size.height());
    }
    return {width, height};
}

// The positions are fixed: the layout never forces its parent to grow.
QSize BottomLayout::minimumSize() const { return {0, 0}; }

void BottomLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Placed& placed : items_) {
        const QSize size = ItemSize(placed);
        const int top = rect.height() - units_(placed.bottom) - size.height();
        const QRect geometry(rect.x() + units_(placed.left), rect.y() + top, size.width(),
                             size.height());
        // Widgets get exactly the given rectangle, without the style's layout margins.
        if (QWidget* widget = placed.item->widget())
            widget->setGeometry(geometry);
        else
            placed.item->setGeometry(geometry);
    }
}

}  // namespace quarnel
