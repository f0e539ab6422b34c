/*
 * Shows the setup dialog's message boxes: LookOf gives each kind its title and icon, ShowBox shows
 * a blocking box (or asks the test hook), and OpenErrorBox shows an error box without blocking and
 * reports its closing through a callback. Both error paths beep before the box, with or without
 * the hook.
 */
#include "ui/setup/message_boxes.h"

#include <QPushButton>
#include <utility>

#include "platform/thread.h"
#include "ui/engine_text.h"
#include "ui/setup/button_icons.h"

namespace quarnel {

namespace {

MessageBoxHook& Hook() {
    // One hook for all boxes, created on first use.
    static MessageBoxHook hook;
    return hook;
}

struct BoxLook {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

BoxLook LookOf(BoxKind kind) {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
        case BoxKind::kError:
            title = UiText(kErrorTitle);
            icon = QMessageBox::Critical;
            break;
        case BoxKind::kInformation:
            title = UiText(kInformationTitle);
            icon = QMessageBox::Information;
            break;
        case BoxKind::kWarning:
            title = UiText(kWarningTitle);
            icon = QMessageBox::Warning;
            break;
        case BoxKind::kQuestion:
            // A question carries the information title, not a title of its own.
            title = UiText(kInformationTitle);
            icon = QMessageBox::Question;
            break;
    }
    return {title, icon};
}

QMessageBox::StandardButton ShowBox(QWidget* parent, BoxKind kind, const QString& text) {
    const BoxLook look = LookOf(kind);
    // The hook gets the title as it would be shown, and its answer is returned unchanged.
    if (Hook()) return Hook()(BoxCall{kind, look.title, text});

    QMessageBox box(look.icon, look.title, text, QMessageBox::NoButton, parent);
    // Application-modal: every window of the program waits, not only parent.
    box.setWindowModality(Qt::ApplicationModal);
    if (kind == BoxKind::kQuestion) {
        QPushButton* yes = box.addButton(UiText(kYesCaption), QMessageBox::YesRole);
        QPushButton* no = box.addButton(UiText(kNoCaption), QMessageBox::NoRole);
        yes->setIcon(ButtonIcon(IconRole::kYes, &box));
        no->setIcon(ButtonIcon(IconRole::kNo, &box));
        box.setDefaultButton(yes);
        // Enter answers Yes and Escape answers No; any close that leaves clickedButton other than
        // yes counts as No below.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? QMessageBox::Yes : QMessageBox::No;
    }
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setIcon(ButtonIcon(IconRole::kOk, &box));
    box.exec();
    // The box has only OK, so the result is always Ok.
    return QMessageBox::Ok;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ErrorBox(QWidget* parent, const QString& text) {
    platform::DosBeep(1000, 200);
    ShowBox(parent, BoxKind::kError, text);
}

void OpenErrorBox(QWidget* parent, const QString& text, std::function<void()> done) {
    platform::DosBeep(1000, 200);
    const BoxLook look = LookOf(BoxKind::kError);
    if (Hook()) {
        Hook()(BoxCall{BoxKind::kError, look.title, text});
        // With the hook, done runs before OpenErrorBox returns.
        done();
        return;
    }
    auto* box = new QMessageBox(look.icon, look.title, text, QMessageBox::NoButton, parent);
    // The box deletes itself once closed, so the caller keeps no pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    ok->setIcon(ButtonIcon(IconRole::kOk, box));
    // With the box as context, the connection dies with the box: if parent destroys the box first,
    // done never runs.
    QObject::connect(box, &QMessageBox::finished, box, std::move(done));
    box->show();
}

void InformationBox(QWidget* parent, const QString& text) {
    ShowBox(parent, BoxKind::kInformation, text);
}

void WarningBox(QWidget* parent, const QString& text) { ShowBox(parent, BoxKind::kWarning, text); }

bool AskYesNo(QWidget* parent, const QString& text) {
    return ShowBox(parent, BoxKind::kQuestion, text) == QMessageBox::Yes;
}

}  // namespace quarnel
