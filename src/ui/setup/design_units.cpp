#include "ui/setup/design_units.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "ui/setup/setup_texts.h"

namespace quarnel {

int FrameTitleHeight(const QFont& font) {
    QGroupBox group(QString::fromUtf8(setup_texts::kGroupBox2));
    group.setFont(font);
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, &group);
    return title.bottom() + 1;
}

DesignUnits DialogUnits(const QFont& font) {
    using namespace setup_texts;
    const QFontMetrics metrics(font);
    QLabel label(QString::fromUtf8(kLabel5));
    label.setFont(font);
    QLineEdit edit;
    edit.setFont(font);
    QRadioButton radio(QString::fromUtf8(kLPrior));
    radio.setFont(font);
    QPushButton button(QString::fromUtf8(kCancelCaption));
    button.setFont(font);

    DesignUnits units;
    const QSize label_size = label.sizeHint();
    const int title = FrameTitleHeight(font);
    // A label stands in the 14 units between its lower edge and the edit above it; the first
    // one shares 30 units with the title of the frame "Pfade".
    units.Fit(label_size.height(), 14);
    units.Fit(label_size.height() + title + 1, 30);  // 1: rounding
    // The widest label runs from 17 to the frame's right edge at 354.
    units.Fit(label_size.width(), 335);
    units.Fit(edit.sizeHint().height(), 23);
    // The frame "Priorität", 39 high, holds its title above the radio buttons, each 93 wide.
    units.Fit(title + radio.sizeHint().height() + 2, 39);
    units.Fit(radio.sizeHint().width(), 93);
    units.Fit(button.sizeHint().height(), 32);
    // The two lines beside LoadSB on the page "Ausschluß".
    for (const QString& line : QString::fromUtf8(kMarksLine).split(u'\n'))
        units.Fit(metrics.horizontalAdvance(line) + 2, 297);
    units.Fit(2 * metrics.lineSpacing(), 40);
    return units;
}

}  // namespace quarnel
