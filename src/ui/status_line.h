#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "engine/status_sink.h"
#include "platform/mutex.h"

class QLineEdit;

namespace quarnel {

// Brings the texts of one status line from the workers to its edit field. Show() may be
// called from any thread at any rate: it keeps only the latest text and has at most one
// queued update in flight, so a burst of thousands of texts costs the window thread one
// repaint. The edit is touched only on the window thread, which must be the thread this
// object lives on. Does not own the edit.
class StatusLine : public QObject, public StatusSink {
    Q_OBJECT

public:
    explicit StatusLine(QLineEdit* edit, QObject* parent = nullptr);

    void Show(std::string text) override;  // any thread

private:
    void Flush();  // window thread

    QPointer<QLineEdit> edit_;
    platform::Mutex mu_;
    std::string latest_ QUARNEL_GUARDED_BY(mu_);
    // A Flush() is queued and has not taken latest_ yet.
    bool posted_ QUARNEL_GUARDED_BY(mu_) = false;
};

}  // namespace quarnel
