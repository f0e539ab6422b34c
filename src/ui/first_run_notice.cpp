#include "ui/first_run_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/engine_text.h"
#include "ui/main_window_texts.h"

namespace quarnel {

FirstRunNotice::FirstRunNotice(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FirstRunNotice"));
    setFrameShape(QFrame::StyledPanel);
    // The desktop's colours for a hint, light or dark alike.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("NoticeText"));
    Text->setWordWrap(true);
    Text->setTextFormat(Qt::PlainText);
    Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text->setForegroundRole(QPalette::ToolTipText);

    SetUpBtn = new QPushButton(UiText(main_window_text::kSetUpButton), this);
    SetUpBtn->setObjectName(QStringLiteral("SetUpBtn"));
    SetUpBtn->setToolTip(UiText(main_window_text::kSetUpHint));
    Text->setBuddy(SetUpBtn);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SetUpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addLayout(buttons);
}

void FirstRunNotice::Show(const QString& text, bool with_button, int width) {
    Text->setText(text);
    SetUpBtn->setVisible(with_button);
    setFixedWidth(width);
    // A wrapped label's height follows its width, which the window fixes: the text's lines,
    // the button below them, the margins and the frame.
    const QMargins margins = layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right() - 2 * frameWidth();
    int height = Text->heightForWidth(inner) + margins.top() + margins.bottom() + 2 * frameWidth();
    if (with_button) height += layout()->spacing() + SetUpBtn->sizeHint().height();
    setFixedHeight(height);
    show();
}

}  // namespace quarnel
