#include "ui/setup/design_units.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <iterator>
#include <utility>

#include "ui/engine_text.h"
#include "ui/setup/button_icons.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

int FrameTitleHeight(const QFont& font) {
    QGroupBox group(UiText(setup_texts::kGroupBox2));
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
    QLineEdit edit;
    edit.setFont(font);
    const int title = FrameTitleHeight(font);

    DesignUnits units;
    // Each label stands in the 14 units between its lower edge and the edit above it; the
    // first one shares 30 units with the title of the frame "Pfade". The widest label runs
    // from 17 to the frame's right edge at 354.
    for (Msg caption : {kLabel1, kLabel2, kLabel3, kLabel4, kLabel5}) {
        QLabel label(UiText(caption));
        label.setFont(font);
        const QSize label_size = label.sizeHint();
        units.Fit(label_size.height(), 14);
        units.Fit(label_size.height() + title + 1, 30);  // 1: rounding
        units.Fit(label_size.width(), 335);
    }
    units.Fit(edit.sizeHint().height(), 23);
    // The frame "Priorität", 39 high, holds its title above the radio buttons.
    const Msg presets[] = {kHPrior, kNPrior, kLPrior, kNoPausesPrior};
    for (std::size_t i = 0; i < std::size(presets); ++i) {
        QRadioButton radio(UiText(presets[i]));
        radio.setFont(font);
        units.Fit(title + radio.sizeHint().height() + 2, 39);
        units.Fit(radio.sizeHint().width(), kPresetPlaces[i].width);
    }
    // The buttons below the notebook, 90 wide in a strip 32 high.
    for (const auto& [caption, icon] :
         {std::pair{kOkCaption, IconRole::kOk}, std::pair{kCancelCaption, IconRole::kCancel}}) {
        QPushButton button(UiText(caption));
        button.setFont(font);
        button.setIcon(ButtonIcon(icon, &button));
        units.Fit(button.sizeHint().height(), 32);
        units.Fit(button.sizeHint().width(), 90);
    }
    // The two lines beside LoadSB on the page "Ausschluß".
    for (const QString& line : UiText(kMarksLine).split(u'\n'))
        units.Fit(metrics.horizontalAdvance(line) + 2, 297);
    units.Fit(2 * metrics.lineSpacing(), 40);
    return units;
}

}  // namespace quarnel
