#pragma once

#include <string>

namespace quarnel {

// Where one status line's texts go: a field of the main window, the headless command's
// standard error, or a test's recorder. Show() is called from worker threads; an
// implementation must not block for long and must not touch widgets off their thread.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void Show(std::string text) = 0;
};

// A line that shows nothing: for work done outside a run (tests, benchmarks, fuzzing).
class NullSink : public StatusSink {
public:
    void Show(std::string /*text*/) override {}
};

}  // namespace quarnel
