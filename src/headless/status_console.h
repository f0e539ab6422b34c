#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/run_values.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace quarnel {

// The text in at most `columns` characters (UTF-8 sequences count as one; a byte that starts
// none counts as one too): a longer one loses its middle to "…", so a path keeps its first
// folders and its file name. Never cuts inside a sequence.
std::string ShortenMiddle(std::string_view text, std::size_t columns);

// The status output of a harvest: the three status lines, the error boxes and the run's
// warnings on standard error, and, on a terminal, the live progress line. Every write goes
// through here; once one to a stream fails (a closed pipe, a full disk) the status output to
// it stops and the harvest goes on.
//
// Problems are shown in every mode, each text once: the warnings and the error of the run's
// outcome, where every problem a status line shows is kept too, and the error boxes. A status
// text is never taken for a problem by its look ("[1] Already Reset 300" is routine). The
// reason the run gives for not writing the origin file is left out, since the command prints
// it last.
class StatusConsole {
public:
    enum class Mode {
        kQuiet,   // off a terminal: only the problems
        kStream,  // --verbose: each status line's latest text once per tick, the run's notes
                  // (RunOutcome::notes) and the problems
        kLive,    // a terminal: one live progress line, the problems printed above it
    };

    // live_fd: the terminal of kLive, standard error or standard output; the live line and,
    // at the end, each status line's last text go there, the problems to standard error.
    explicit StatusConsole(Mode mode, int live_fd = STDERR_FILENO)
        : mode_(mode), live_fd_(live_fd) {}

    // A status text of line n (1..3); any thread.
    void Status(int n, const std::string& text) QUARNEL_EXCLUDES(mu_);
    // An error box; any thread.
    void Error(const std::string& text) QUARNEL_EXCLUDES(mu_);
    // Once per tick, on the main thread: writes what came since the last tick; the live
    // line shows the total percentage, the current file (its middle left out where the
    // terminal is too narrow) and the read rate.
    void Tick(const RunOutcome& outcome, int total_percent, const std::string& file, int rate)
        QUARNEL_EXCLUDES(mu_);
    // At the end of the run, on the main thread.
    void Finish(const RunOutcome& outcome) QUARNEL_EXCLUDES(mu_);

private:
    // At the end (last), the line of the omitted warnings too: during the run its count
    // still grows.
    void FlushLocked(const RunOutcome& outcome, bool last) QUARNEL_REQUIRES(mu_);
    void WriteLocked(const std::string& text) QUARNEL_REQUIRES(mu_);  // to standard error
    void WriteLiveLocked(const std::string& text) QUARNEL_REQUIRES(mu_);
    void ClearLiveLocked() QUARNEL_REQUIRES(mu_);

    const Mode mode_;
    const int live_fd_;
    platform::Mutex mu_;
    // Each line's latest text, and what was last printed of it.
    std::array<std::string, 3> latest_ QUARNEL_GUARDED_BY(mu_);
    std::array<std::string, 3> printed_ QUARNEL_GUARDED_BY(mu_);
    std::unordered_set<std::string> told_ QUARNEL_GUARDED_BY(mu_);  // problems printed
    std::size_t warnings_seen_ QUARNEL_GUARDED_BY(mu_) = 0;         // of the outcome's warnings
    std::size_t notes_seen_ QUARNEL_GUARDED_BY(mu_) = 0;            // of the outcome's notes
    bool live_shown_ QUARNEL_GUARDED_BY(mu_) = false;
    bool broken_ QUARNEL_GUARDED_BY(mu_) = false;       // a write to standard error failed
    bool live_broken_ QUARNEL_GUARDED_BY(mu_) = false;  // one to live_fd_ failed
};

}  // namespace quarnel
