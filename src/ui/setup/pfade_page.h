#pragma once

#include <QWidget>

#include "ui/setup/file_chooser.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace quarnel {

// The notebook page "Pfade": the system directory, the unused DLL directory, the three file
// names and the priority preset. The edits take up to 255 characters and keep them exactly
// as typed; the four radio buttons form one group of which at most one is checked (none
// when the stored priority is none of the presets). Beside the system directory and the three
// file names a button opens a chooser for the folder or file. The setup dialog fills the page
// and reacts to its changes, the choosers' included; the page itself holds no behaviour.
class TPfade_Page : public QWidget {
public:
    explicit TPfade_Page(QWidget* parent = nullptr);

    QLineEdit* SystemDir;
    QLineEdit* DllDir;
    QLineEdit* SaveName;
    QLineEdit* ConfigName;
    QLineEdit* ExcName;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QRadioButton* HPrior;
    QRadioButton* NPrior;
    QRadioButton* LPrior;
    QRadioButton* NoPausesPrior;
    QToolButton* SystemDirSB;
    QToolButton* SaveNameSB;
    QToolButton* ConfigNameSB;
    QToolButton* ExcNameSB;
    // The choosers' memory.
    ChooserState Chooser;
};

}  // namespace quarnel
