#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/status_sink.h"

namespace quarnel {

// The run's tick timer advances in steps of this many milliseconds.
inline constexpr std::int32_t kTickMs = 100;
// The stack the coordinator's thread asks for (a minimum, see platform::Thread).
inline constexpr std::size_t kCoordinatorStack = 32768;

// What a run coordinator needs of the window that hosts it. The main window implements it,
// the headless command implements it without a window, and tests implement it with a
// clock they drive themselves.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The three status lines (1 to 3). The sinks outlive every run.
    virtual StatusSink& StatusLine(int number) = 0;

    // The run's tick timer: 100 ms ticks; starting sets the elapsed time to 0, every tick
    // adds 100 and refreshes the progress display. Called on the coordinator's thread.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // Milliseconds counted by delivered ticks; read on the coordinator's thread.
    virtual std::int32_t TimerElapsed() const = 0;

    // Whether the read-rate label is shown; read on the coordinator's thread.
    virtual bool RateShown() const = 0;

    // The error box: beep, then the message; blocks the calling (coordinator) thread until
    // the user has confirmed it, while the workers and the window go on.
    virtual void ErrorBox(const std::string& text) = 0;
};

}  // namespace quarnel
