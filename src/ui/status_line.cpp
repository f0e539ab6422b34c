#include "ui/status_line.h"

#include <QLineEdit>
#include <QMetaObject>

#include "ui/engine_text.h"

namespace quarnel {

StatusLine::StatusLine(QLineEdit* edit, QObject* parent) : QObject(parent), edit_(edit) {}

void StatusLine::Show(std::string text) {
    {
        platform::MutexLock lock(&mu_);
        latest_ = std::move(text);
        if (posted_) return;  // the pending Flush() will show latest_
        posted_ = true;
    }
    QMetaObject::invokeMethod(this, &StatusLine::Flush, Qt::QueuedConnection);
}

void StatusLine::Flush() {
    std::string text;
    {
        platform::MutexLock lock(&mu_);
        text = latest_;
        posted_ = false;
    }
    if (!edit_) return;
    edit_->setText(FromEngine(text, EngineText::kStatus));
    edit_->setCursorPosition(0);  // a text too long for the field shows its beginning
}

}  // namespace quarnel
