#include "ui/app.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "ui/main_window.h"
#include "ui/main_window_texts.h"
#include "ui/setup/qt_translations.h"

namespace quarnel {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Whether the X display that DISPLAY names takes a connection, asked through libxcb as Qt's
// xcb platform asks it; nullopt when libxcb cannot be loaded (Qt then cannot use X either).
// Loaded at run time: the program needs no X library of its own, and a build without one
// still starts.
std::optional<bool> XDisplayOpens() {
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (xcb == nullptr) return std::nullopt;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto has_error = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    std::optional<bool> opens;
    if (connect != nullptr && has_error != nullptr && disconnect != nullptr) {
        // xcb_connect never returns null: a failed connection is an object in an error state.
        void* connection = connect(nullptr, nullptr);
        opens = has_error(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return opens;
}

// Qt chooses xcb, and nothing else, when neither the environment nor a Wayland session
// names another platform.
bool QtWouldUseX() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM") &&
           (session == nullptr || std::string(session) != "wayland");
}

// The variables by which Qt chose its platform, for the line that says it could not start.
std::string DisplayEnvironment() {
    std::string text;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!Set(name)) continue;
        if (!text.empty()) text += ", ";
        text += std::string(name) + "=" + std::getenv(name);
    }
    return text;
}

void Say(const std::string& line) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// Qt's messages while the application is made. A platform that cannot start is a fatal one,
// after which Qt aborts (exit 134, a core dump): the process ends with one line and status 2
// instead. The other messages are held and passed on once the application stands.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
platform::Mutex g_held_mu;
std::vector<HeldMessage> g_held QUARNEL_GUARDED_BY(g_held_mu);

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        Say(Fill(Tr(main_window_text::kNoWindowPlatform), {{"environment", DisplayEnvironment()}}) +
            "\n");
        std::_Exit(2);
    }
    platform::MutexLock lock(&g_held_mu);
    g_held.push_back({type, QByteArray(context.category), text});
}

void PassHeldMessagesOn(QtMessageHandler previous) {
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> held;
    {
        platform::MutexLock lock(&g_held_mu);
        held.swap(g_held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace

int RunWindow(int argc, char** argv, const std::string& profile_path) {
    // Without a display Qt would abort with a message about platform plugins; point to the
    // mode that needs none instead. QT_QPA_PLATFORM names a platform that may need none.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s\n", Tr(main_window_text::kNoDisplay));
        return 2;
    }
    // A display that is named but cannot be opened (a closed X server, a DISPLAY of a
    // session long gone, a missing authority) is told before Qt is asked.
    if (QtWouldUseX() && XDisplayOpens() == false) {
        Say(Fill(Tr(main_window_text::kDisplayNotOpened), {{"display", std::getenv("DISPLAY")}}) +
            "\n");
        return 2;
    }
    // Any other platform that cannot start (Wayland, a QT_QPA_PLATFORM without its plugin)
    // ends in HoldOrEnd.
    const QtMessageHandler previous = qInstallMessageHandler(HoldOrEnd);
    QApplication app(argc, argv);
    PassHeldMessagesOn(previous);
    QApplication::setApplicationName("quarnel");
    QGuiApplication::setDesktopFileName("quarnel");
    // Qt's own texts (standard buttons, file dialogs) in the language of ours.
    UseQtTranslations(CurrentLanguage());
    // The platform's error beep, from whatever thread sounds it, becomes the desktop's bell.
    platform::SetBeepHandler([](std::uint32_t, std::uint32_t) {
        QMetaObject::invokeMethod(
            qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
    });
    int status = 0;
    {
        TForm1 window(profile_path);
        window.show();
        status = QApplication::exec();
    }
    platform::SetBeepHandler({});
    return status;
}

}  // namespace quarnel
