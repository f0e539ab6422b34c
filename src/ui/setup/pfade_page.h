#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quarnel {

// The notebook page "Pfade": the system directory, the unused DLL directory, the three file
// names and the priority preset. The edits take up to 255 characters and keep them exactly
// as typed; the four radio buttons form one group of which at most one is checked (none
// when the stored priority is none of the presets). The setup dialog fills the page
// and reacts to its changes; the page itself holds no behaviour.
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
};

}  // namespace quarnel
