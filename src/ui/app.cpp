#include "ui/app.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/catalogue.h"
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

}  // namespace

int RunWindow(int argc, char** argv, const std::string& profile_path) {
    // Without a display Qt would abort with a message about platform plugins; point to the
    // mode that needs none instead. QT_QPA_PLATFORM names a platform that may need none.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s\n", Tr(main_window_text::kNoDisplay));
        return 2;
    }
    QApplication app(argc, argv);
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
