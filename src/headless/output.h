#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include "platform/catalogue.h"

namespace quarnel {

// Set by the stop-signal handler that the harvest installs once its run is over: a write
// that the signal interrupts then fails instead of being retried, so a process stuck on a
// full pipe can still be stopped.
inline volatile std::sig_atomic_t g_late_stop_signal = 0;

// Writes all of bytes to fd, going on after short writes. Returns 0 or the errno of the
// failure (a closed pipe, a full disk). Never raises SIGPIPE: the commands ignore it.
int WriteAll(int fd, std::string_view bytes);

// The standard output of a command, buffered. A failed write is kept and told by Flush();
// nothing more is written after it.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    void Put(std::string_view text);
    // Writes what is buffered. Returns "" or the reason of the first failure, as shown.
    std::string Flush();

private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    int fd_;
    std::string buffer_;
    int error_ = 0;
};

// One line on standard error: "quarnel: " + message, the program's name in every language. A
// failure to write it is ignored.
void Complain(std::string_view message);

// {reason}: why the write failed.
inline constexpr Msg kCannotWriteOutput = Msg("cannot write to standard output: {reason}");

// Prints text on standard output and flushes it. Returns the exit status: 0, or 1 with a
// message on standard error when it could not be written.
int PrintAndFlush(std::string_view text);

}  // namespace quarnel
