#pragma once

// Shared by the Qt tests: the desktop's font at another size for one test (header only).

#include <QApplication>
#include <QFont>

namespace quarnel::test {

// While it lives, the application font has the given point size (0: as the desktop has it);
// the font before it comes back however the test ends.
class AppFontSize {
public:
    explicit AppFontSize(int point_size) : saved_(QApplication::font()) {
        QFont font = saved_;
        if (point_size > 0) font.setPointSize(point_size);
        QApplication::setFont(font);
    }
    ~AppFontSize() { QApplication::setFont(saved_); }
    AppFontSize(const AppFontSize&) = delete;
    AppFontSize& operator=(const AppFontSize&) = delete;

private:
    QFont saved_;
};

}  // namespace quarnel::test
