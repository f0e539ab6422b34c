#include "ui/run_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "engine/file_errors.h"
#include "ui/engine_text.h"
#include "ui/report_window_texts.h"

namespace quarnel {

namespace {

// How long the desktop shows it: the server's own choice.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

void DesktopNotifications::Notify(const Notification& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quarnel"));
    // Most servers read the body as simple markup: a file name with "&" or "<" stays as it is.
    call << QStringLiteral("Quarnel") << 0u << QStringLiteral("quarnel") << notification.title
         << notification.body.toHtmlEscaped() << QStringList() << hints << kServerDefaultTimeout;
    // No answer is awaited: a desktop without the service costs nothing, and one that starts
    // its service on demand gets it started.
    bus.send(call);
}

std::optional<Notification> RunEndNotification(const RunReport& report, bool stopped,
                                               std::chrono::milliseconds run_time,
                                               bool window_active,
                                               std::chrono::milliseconds notify_after) {
    if (stopped || window_active || run_time < notify_after) return std::nullopt;
    namespace text = report_text;
    if (!report.origin_file_written)
        return Notification{UiText(text::kNotifyFailed),
                            FromEngine(report.error, EngineText::kStatus)};
    QString body = FromEngine(NewOriginsText(report.new_origins), EngineText::kStatus);
    if (const std::size_t count = WarningCount(report); count > 0)
        body += u'\n' + UiCount(text::kNotifyWarnings, static_cast<std::int64_t>(count));
    return Notification{UiText(text::kNotifyDone), body};
}

}  // namespace quarnel
