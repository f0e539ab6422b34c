#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace quarnel {

// Standard error of a harvest: the three status lines, the error boxes and, on a terminal,
// the live progress line. Every write goes through here; once one fails (a closed pipe, a
// full disk) the status output stops and the harvest goes on.
class StatusConsole {
public:
    enum class Mode {
        kQuiet,   // off a terminal: only problems (failures, warnings, error boxes)
        kStream,  // --verbose: each status line's latest text once per tick, and the problems
        kLive,    // a terminal: one live progress line, problems printed above it
    };

    explicit StatusConsole(Mode mode) : mode_(mode) {}

    Mode mode() const { return mode_; }

    // A status text of line n (1..3); any thread.
    void Status(int n, const std::string& text);
    // An error box; any thread.
    void Error(const std::string& text);
    // Once per tick, on the main thread: writes what came since the last tick; the live
    // line shows the total percentage, the current file and the read rate.
    void Tick(int total_percent, const std::string& file, int rate);
    // At the end of the run. outcome_error is the run's reason for not writing the origin
    // file ("" when it was written): the caller prints it last, so the first status line
    // does not show it a second time.
    void Finish(const std::string& outcome_error);

    // Whether a status text tells of a failure or a warning, which is shown in every mode.
    static bool IsProblem(const std::string& text);

private:
    struct Pending {
        int line;
        std::string text;
    };

    void WriteLocked(const std::string& text);
    void ClearLiveLocked();
    void FlushLocked();

    const Mode mode_;
    std::mutex mu_;
    std::array<std::string, 3> latest_;   // guarded by mu_: each line's latest text
    std::array<std::string, 3> printed_;  // guarded by mu_: what was last printed of each
    std::vector<Pending> problems_;       // guarded by mu_: problems not printed yet
    std::vector<std::string> held_;       // guarded by mu_: first-line problems, for Finish
    bool live_shown_ = false;             // guarded by mu_
    bool broken_ = false;                 // guarded by mu_: a write has failed
};

}  // namespace quarnel
