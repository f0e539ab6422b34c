#pragma once

#include <QLayout>
#include <QList>

#include "ui/setup/design_units.h"

namespace quarnel {

// Places each widget at a fixed left edge and a fixed distance of its lower edge above the
// parent's lower edge (y counted upwards), the way the dialog's positions are given. The
// top edge follows from the parent's height: top = height - bottom - widget height. A width
// or height of 0 takes the widget's size hint. Widgets are stacked in the order added, so a
// frame added first lies behind the controls placed over it.
//
// Positions and sizes are design units (see DesignUnits): the layout multiplies them by
// its factor; a size taken from the hint is used as it is.
class BottomLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~BottomLayout() override;

    void AddAt(QWidget* widget, int left, int bottom, int width = 0, int height = 0);
    void SetUnits(DesignUnits units);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placed {
        QLayoutItem* item;
        int left;
        int bottom;
        int width;
        int height;
    };
    QSize ItemSize(const Placed& placed) const;

    QList<Placed> items_;
    DesignUnits units_;
};

}  // namespace quarnel
