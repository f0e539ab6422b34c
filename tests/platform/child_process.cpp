/*
 * Starts this same test binary again through posix_spawn, passing the action and the report
 * descriptor number in environment variables, and reads the child's one-line result back through a
 * pipe. In the child, a static initializer sees both variables before main(), runs the action,
 * writes to descriptor 3 and leaves through _exit. In the parent, ChildProcess owns the child's
 * pid and the pipe's read end; destruction kills and reaps the child before closing the pipe.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/semaphores.h"

extern char** environ;

namespace quarnel::test {
namespace {

constexpr char kActionVar[] = "QUARNEL_TEST_CHILD_ACTION";
constexpr char kFdVar[] = "QUARNEL_TEST_CHILD_FD";
// The child gets the pipe's write end here through dup2, which leaves the new descriptor without
// close-on-exec, so only this copy survives the exec.
constexpr int kReportFd = 3;

void Report(int fd, platform::ApiRet rc) {
    const std::string line = std::to_string(rc) + "\n";
    [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
}

// Runs before main() in a child started by ChildProcess and never returns there.
[[noreturn]] void RunChildAction(std::string_view action, int fd) {
    const std::size_t blank = action.find(' ');
    const std::string_view verb = action.substr(0, blank);
    const std::string_view name = blank == std::string_view::npos ? "" : action.substr(blank + 1);
    platform::HEV event = 0;
    if (verb == "create-event") {
        Report(fd, platform::DosCreateEventSem(name, &event, 0, false));
    } else if (verb == "open-event") {
        Report(fd, platform::DosOpenEventSem(name, &event));
    } else if (verb == "hold-event") {
        Report(fd, platform::DosCreateEventSem(name, &event, 0, false));
        for (;;) pause();
    }
    _exit(0);
}

[[maybe_unused]] const bool kChildDispatched = [] {
    const char* action = std::getenv(kActionVar);
    const char* fd = std::getenv(kFdVar);
    // Both variables are needed, so a child started without the report descriptor runs the tests
    // normally.
    if (action != nullptr && fd != nullptr) RunChildAction(action, std::atoi(fd));
    return false;
}();

}  // namespace

ChildProcess::ChildProcess(const std::string& action,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    int pipe_fds[2];
    // O_CLOEXEC keeps both ends from reaching the child under their own numbers.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return;
    }
    char self[PATH_MAX];
    // readlink does not add a terminator; one byte is held back for the one set after it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        ADD_FAILURE() << "readlink /proc/self/exe: " << std::strerror(errno);
        return;
    }
    self[length] = '\0';

    // Inherited entries for the two control variables and for every name in env are dropped, so
    // the child sees each once, with the value set below.
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool overridden = entry.rfind(kActionVar, 0) == 0 || entry.rfind(kFdVar, 0) == 0;
        for (const auto& [name, value] : env) {
            overridden = overridden || entry.rfind(name + "=", 0) == 0;
        }
        if (!overridden) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    entries.push_back(std::string(kActionVar) + "=" + action);
    entries.push_back(std::string(kFdVar) + "=" + std::to_string(kReportFd));
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], kReportFd);
    char* argv[] = {self, nullptr};
    const int rc = posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets ReadLine see end of file once the child exits, instead
    // of waiting for the timeout.
    close(pipe_fds[1]);
    fd_ = pipe_fds[0];
    // On failure fd_ is still kept, so ReadLine returns "" at once and the destructor closes it.
    if (rc != 0) {
        pid_ = -1;
        ADD_FAILURE() << "posix_spawn: " << std::strerror(rc);
    }
}

ChildProcess::~ChildProcess() {
    Kill();
    if (fd_ >= 0) close(fd_);
}

// Reads one byte at a time so nothing past the newline is taken; the ten-second limit applies to
// each byte's wait, and a timeout, error or end of file returns whatever text came before it.
std::string ChildProcess::ReadLine() {
    std::string line;
    char c = 0;
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        if (read(fd_, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

void ChildProcess::Kill() {
    // pid_ is -1 after Wait or a failed spawn, so calling Kill again does nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
}

int ChildProcess::Wait() {
    int status = 0;
    if (pid_ > 0) {
        // Retries when a signal interrupts the wait; resetting pid_ makes later calls return 0
        // without waiting again.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status;
}

}  // namespace quarnel::test
