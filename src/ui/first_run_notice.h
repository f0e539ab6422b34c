#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace quarnel {

// The notice at the top of the main window while the settings profile is not ready: where a
// new one will be and how to make it (with a button that opens the setup dialog), or why the
// profile cannot be used. Not a modal box: the window stays usable around it. The main window
// fills it and connects its button. Window thread only.
class FirstRunNotice : public QFrame {
    Q_OBJECT

public:
    explicit FirstRunNotice(QWidget* parent = nullptr);

    // The text, word-wrapped to width pixels; with_button: the set-up button is offered.
    void Show(const QString& text, bool with_button, int width);

    QLabel* Text;
    QPushButton* SetUpBtn;
};

}  // namespace quarnel
