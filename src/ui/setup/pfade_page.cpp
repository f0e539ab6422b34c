#include "ui/setup/pfade_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/engine_text.h"
#include "ui/setup/bottom_layout.h"
#include "ui/setup/button_icons.h"
#include "ui/setup/design_units.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

namespace {

constexpr int kPriorityBottom = 15;
constexpr int kPriorityHeight = 39;
constexpr int kRadioBottom = 21;
// The chooser buttons stand at the right end of the edits' column, inside the frame.
constexpr int kChooserSize = 23;
constexpr int kChooserLeft = 323;
constexpr int kEditsEnd = 320;

// The edits hold a name whole, however long: one cut to fit would be another file. OK
// refuses a name that the harvest could not use (FileNameRefusal), with its reason.
QLineEdit* MakeEdit(QWidget* parent, const char* name, Msg hint) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setToolTip(UiText(hint));
    return edit;
}

// A chooser button beside an edit: its icon, and its name as tooltip and for screen readers.
QToolButton* MakeChooser(QWidget* parent, const char* name, Msg hint, IconRole icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(UiText(hint));
    button->setAccessibleName(UiText(hint));
    button->setIcon(ButtonIcon(icon, button));
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, Msg caption) {
    auto* label = new QLabel(UiText(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

TPfade_Page::TPfade_Page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Pfade_Page"));
    using namespace setup_texts;

    // The frames come first so that the labels and edits placed over them stay in front.
    GroupBox1 = new QGroupBox(UiText(kGroupBox1), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox2 = new QGroupBox(UiText(kGroupBox2), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));

    Label1 = MakeLabel(this, "Label1", kLabel1);
    SystemDir = MakeEdit(this, "SystemDir", kSystemDirHint);
    QPalette white = SystemDir->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    SystemDir->setPalette(white);
    Label2 = MakeLabel(this, "Label2", kLabel2);
    DllDir = MakeEdit(this, "DllDir", kDllDirHint);
    Label3 = MakeLabel(this, "Label3", kLabel3);
    SaveName = MakeEdit(this, "SaveName", kSaveNameHint);
    Label4 = MakeLabel(this, "Label4", kLabel4);
    ConfigName = MakeEdit(this, "ConfigName", kConfigNameHint);
    Label5 = MakeLabel(this, "Label5", kLabel5);
    ExcName = MakeEdit(this, "ExcName", kExcNameHint);
    SystemDirSB = MakeChooser(this, "SystemDirSB", kChooseSystemDir, IconRole::kOpenFolder);
    SaveNameSB = MakeChooser(this, "SaveNameSB", kChooseSaveName, IconRole::kOpenFile);
    ConfigNameSB = MakeChooser(this, "ConfigNameSB", kChooseConfigName, IconRole::kOpenFile);
    ExcNameSB = MakeChooser(this, "ExcNameSB", kChooseExcName, IconRole::kOpenFile);
    // Alt with a label's letter goes to its edit; a screen reader names the edit by it.
    for (const auto& [label, edit] :
         {std::pair{Label1, SystemDir}, std::pair{Label2, DllDir}, std::pair{Label3, SaveName},
          std::pair{Label4, ConfigName}, std::pair{Label5, ExcName}})
        label->setBuddy(edit);

    // The radio buttons are children of the page, not of the frame, so they share the
    // page's auto-exclusive group: checking one unchecks the others, and none is checked
    // until the dialog or the user checks one.
    HPrior = new QRadioButton(UiText(kHPrior), this);
    HPrior->setObjectName(QStringLiteral("HPrior"));
    NPrior = new QRadioButton(UiText(kNPrior), this);
    NPrior->setObjectName(QStringLiteral("NPrior"));
    LPrior = new QRadioButton(UiText(kLPrior), this);
    LPrior->setObjectName(QStringLiteral("LPrior"));
    NoPausesPrior = new QRadioButton(UiText(kNoPausesPrior), this);
    NoPausesPrior->setObjectName(QStringLiteral("NoPausesPrior"));
    NoPausesPrior->setToolTip(UiText(kNoPausesPriorHint));

    const DesignUnits units = DialogUnits(font());
    auto* layout = new BottomLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->SetUnits(units);
    layout->AddAt(GroupBox1, 9, 55, 345, 222);
    layout->AddAt(GroupBox2, 9, kPriorityBottom, 348, kPriorityHeight);
    // The edits end where their chooser buttons begin.
    layout->AddAt(Label1, 17, 247);
    layout->AddAt(SystemDir, 17, 219, kEditsEnd - 17, 23);
    layout->AddAt(SystemDirSB, kChooserLeft, 219, kChooserSize, kChooserSize);
    layout->AddAt(Label2, 17, 205);
    layout->AddAt(DllDir, 18, 181, kEditsEnd - 18, 23);
    layout->AddAt(Label3, 17, 167);
    layout->AddAt(SaveName, 18, 144, kEditsEnd - 18, 23);
    layout->AddAt(SaveNameSB, kChooserLeft, 144, kChooserSize, kChooserSize);
    layout->AddAt(Label4, 17, 128);
    layout->AddAt(ConfigName, 16, 103, kEditsEnd - 16, 23);
    layout->AddAt(ConfigNameSB, kChooserLeft, 103, kChooserSize, kChooserSize);
    layout->AddAt(Label5, 17, 87);
    layout->AddAt(ExcName, 15, 63, kEditsEnd - 15, 23);
    layout->AddAt(ExcNameSB, kChooserLeft, 63, kChooserSize, kChooserSize);
    // The radio buttons stand below the frame's title, clear of its top line: at 21 units
    // when they fit there, lower in the frame when the font's title and buttons are taller.
    const double title = FrameTitleHeight(font()) / units.Scale();
    const double radio = LPrior->sizeHint().height() / units.Scale();
    const int radio_bottom = std::min(
        kRadioBottom, kPriorityBottom + static_cast<int>((kPriorityHeight - title - radio) / 2));
    // Four presets share the frame that once held three: the first three keep their order,
    // "No pauses" takes the widest place at the right.
    QRadioButton* const presets[] = {HPrior, NPrior, LPrior, NoPausesPrior};
    for (std::size_t i = 0; i < std::size(presets); ++i)
        layout->AddAt(presets[i], kPresetPlaces[i].left, radio_bottom, kPresetPlaces[i].width);
}

}  // namespace quarnel
