#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::test {

class TempDir;

// How a whole-process test starts its child.
struct ChildOptions {
    ChildOptions() = default;
    explicit ChildOptions(std::vector<std::string> program_and_args,
                          std::filesystem::path working_dir = {})
        : args(std::move(program_and_args)), dir(std::move(working_dir)) {}

    // args[0] is the program's path; the rest are its arguments.
    std::vector<std::string> args;
    // The working folder; empty: this process's.
    std::filesystem::path dir;
    // NAME, VALUE: set in the child, overriding the inherited value.
    std::vector<std::pair<std::string, std::string>> env;
    // Names taken out of the inherited environment.
    std::vector<std::string> unset_env;
    // Run as the user and group nobody (65534, no supplementary groups) through setpriv when
    // this process runs as root; a process that is not root is another user already. The
    // child then gets a semaphore folder, runtime folder, home and XDG folders of its own
    // (each unless env names it or unset_env takes it out), and a program that nobody could
    // not reach in its folder is run from a copy.
    bool other_user = false;
    // RLIMIT_FSIZE in bytes for the child (a full disk that root cannot write past either).
    std::optional<unsigned long> file_size_limit;
    // RLIMIT_AS in bytes for the child: memory runs out where the limit is reached.
    std::optional<unsigned long> address_space_limit;
    // RLIMIT_NPROC for the child: how many threads and processes its user may have. Only
    // with other_user, when this process runs as root: the child then runs as a user id of
    // its own that no other process has (not nobody, whom other tests run as at the same
    // time), so the limit counts the child's threads alone. Its files must be open to all.
    std::optional<unsigned long> process_limit;
    // Bytes on the child's standard input, which is closed after them; none: /dev/null.
    std::optional<std::string> input;
};

// One child process with its standard output and error read through pipes while it runs.
// Signals go only to the child's own, positive process id, and only until it has been
// collected. The child is killed and collected when the object goes.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultTimeout{120000};

    // A start that fails is recorded as a test failure; started() is then false.
    explicit ChildProcess(ChildOptions options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // True until Wait() has collected the child.
    bool running() const { return pid_ > 0; }

    // Reads output until text has appeared on standard error (or output); false when the
    // child closed both pipes or the time ran out first.
    bool WaitForErr(std::string_view text, std::chrono::milliseconds timeout);
    bool WaitForOut(std::string_view text, std::chrono::milliseconds timeout);
    // The next line of standard output without its line end, or nullopt when none came
    // within timeout.
    std::optional<std::string> ReadOutLine(std::chrono::milliseconds timeout);
    // Reads output for up to timeout, returning early once something was read. False once
    // both pipes are closed: the child has ended (or closed them).
    bool Pump(std::chrono::milliseconds timeout);
    // Reads output until the time is up or both pipes are closed.
    void Drain(std::chrono::milliseconds how_long);

    // Sends sig to the child while it has not been collected; false otherwise.
    bool Signal(int sig);
    void Kill() { Signal(SIGKILL); }
    // Stops reading standard output: the child's next writes to it meet a closed pipe.
    void CloseOut();

    // Waits for the end, reading output meanwhile. The exit status, or 128 + the signal that
    // ended it. When timeout passes first the child is killed and a failure recorded.
    int Wait(std::chrono::milliseconds timeout = kDefaultTimeout);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void Start(const ChildOptions& options);
    bool PumpUntil(Clock::time_point deadline, bool return_after_read);

    bool started_ = false;
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    std::string input_;
    std::size_t input_written_ = 0;
    std::string out_;
    std::size_t out_consumed_ = 0;  // bytes of out_ handed out by ReadOutLine
    std::string err_;
    std::unique_ptr<TempDir> user_dir_;  // the other user's own folders
};

// Starts the child, waits for its end and returns what it wrote.
struct ChildResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
ChildResult RunChild(ChildOptions options,
                     std::chrono::milliseconds timeout = ChildProcess::kDefaultTimeout);

// Every test process and its children run in the C locale (test_environment.h); a test that
// checks texts in a language pins it for its child: PinLanguage(options, "de_DE.UTF-8") sets
// LANGUAGE, LC_ALL and LANG and takes the other LC_ variables out.
void PinLanguage(ChildOptions& options, const std::string& locale);

// This test program's path, for children that run it again.
std::string SelfPath();

// "" when ChildOptions::other_user can take effect here; otherwise why not (root without
// setpriv). A process that is not root needs nothing.
std::string OtherUserUnavailable();

// For a test case that needs a user whom permission bits bar (root reads and writes every
// file): when this process runs as root, runs the current test case again in a child of
// this test program as the user nobody and reports its result here (a failure, or a skip
// with the child's reason) and returns true; the caller then returns. Otherwise returns
// false and the caller runs the case itself. The case must make its files in folders of
// its own (a TempDir), not in ones this process made.
bool RerunAsOtherUser();

}  // namespace quarnel::test
