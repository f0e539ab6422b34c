#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

#include "platform/catalogue.h"

class QWidget;

namespace quarnel {

// The boxes' titles and the question's buttons, in the language of the rest of the screen
// (the OK button is Qt's own, translated by Qt).
inline constexpr Msg kErrorTitle = Msg("Error");
inline constexpr Msg kInformationTitle = Msg("Information");
inline constexpr Msg kWarningTitle = Msg("Message");
inline constexpr Msg kYesCaption = Msg("&Yes");
inline constexpr Msg kNoCaption = Msg("&No");

enum class BoxKind { kError, kInformation, kWarning, kQuestion };

// One message box as it would have been shown.
struct BoxCall {
    BoxKind kind;
    QString title;
    QString text;
};

// When set, every box below calls the hook instead of showing itself and takes its return
// value as the button pressed (QMessageBox::Yes or No for questions, Ok for the others).
// Tests answer boxes this way; an empty function shows the boxes again. GUI thread only.
using MessageBoxHook = std::function<QMessageBox::StandardButton(const BoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The error box: the error beep (platform::DosBeep of 1000 Hz for 200 ms, sounded by the
// handler that the window layer installs), then a modal box titled "Error" with the
// critical icon, the text and an OK button.
void ErrorBox(QWidget* parent, const QString& text);
// The error box without waiting for it: beeps, shows the box and returns; done runs on the
// GUI thread once the box is confirmed or closed. The box is a child of parent and goes
// with it, and done is then never called. With the hook set, the hook answers and done
// runs before this returns.
void OpenErrorBox(QWidget* parent, const QString& text, std::function<void()> done);
// A modal box titled "Information" with the information icon and an OK button.
void InformationBox(QWidget* parent, const QString& text);
// A modal box titled "Message" with the warning icon and an OK button.
void WarningBox(QWidget* parent, const QString& text);
// A question titled "Information" with the buttons "&Yes" and "&No". True only for Yes;
// closing the box in any other way is a No.
bool AskYesNo(QWidget* parent, const QString& text);

}  // namespace quarnel
