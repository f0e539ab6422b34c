#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "ui/run_report.h"

namespace quarnel {

// A desktop notification: its summary line and its body.
struct Notification {
    QString title;
    QString body;
};

// Where the window's notifications go. Window thread only.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void Notify(const Notification& notification) = 0;
};

// The desktop's notification service (org.freedesktop.Notifications on the session bus). The
// call is sent without waiting for an answer; without a session bus, or without a service on
// it, nothing is shown and nothing waits.
class DesktopNotifications : public NotificationSink {
public:
    void Notify(const Notification& notification) override;
};

// A run that took at least this long is worth a notification when it ends unwatched.
inline constexpr std::chrono::milliseconds kNotifyAfter{10000};

// The notification for a run that has ended, or nothing: none for a run shorter than
// notify_after, none while a window of the program is active (the user sees the outcome),
// none for a run the user stopped. The title says how the run ended; the body gives the new
// origins and the number of warnings, or why the origin file was not written.
std::optional<Notification> RunEndNotification(
    const RunReport& report, bool stopped, std::chrono::milliseconds run_time, bool window_active,
    std::chrono::milliseconds notify_after = kNotifyAfter);

}  // namespace quarnel
