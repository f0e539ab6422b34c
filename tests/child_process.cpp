/*
 * Starts a test's child with fork and execve, feeds its standard input and collects its standard
 * output and error through pipes, then reaps it for its exit status. Start prepares argv, the
 * environment and the resource limits before forking, and when this process is root it wraps the
 * program in setpriv so the child runs as another user with folders that user owns. PumpUntil is
 * the one poll loop behind Pump, Drain, WaitForErr, WaitForOut, ReadOutLine and Wait: it appends
 * to out_ and err_ and writes pending input. Wait collects the child, and the destructor kills and
 * collects it when no Wait did.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "test_environment.h"
#include "test_support.h"

// The inherited environment, which Start copies entry by entry into the child's.
extern char** environ;

namespace quarnel::test {
namespace {

namespace fs = std::filesystem;

// The id used for both user and group when other_user applies without a process limit.
constexpr uid_t kNobody = 65534;

// Finds a program on PATH; empty when it is not there.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, only these two folders are searched before the fixed list below.
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        // An entry with no colon after it is the last, so rest becomes empty and the loop ends.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    // When no PATH entry has it, a few system folders are tried as well.
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string candidate = dir + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// True when a user who is neither owner nor in the group may run path: every folder on the
// way may be searched by others and the file executed by them.
bool OthersMayRun(const fs::path& path) {
    std::error_code ec;
    // Symlinks are resolved first, so the checks below apply to the real file and the folders that
    // really hold it.
    const fs::path full = fs::canonical(path, ec);
    if (ec) return false;
    struct stat st {};
    if (stat(full.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    for (fs::path dir = full.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        // The root's parent_path is the root itself, so without this break the loop would never
        // end.
        if (dir == dir.root_path()) break;
    }
    return true;
}

// The path under which the user nobody can run program: the program itself, or a copy in
// a folder of this process that everyone may enter (made once per program).
std::string ReachableProgram(const std::string& program) {
    if (OthersMayRun(program)) return program;
    // Several test threads may ask at once, so the map of copies is shared under one mutex.
    static std::mutex mu;
    static std::map<std::string, std::string> copies;  // guarded by mu
    std::lock_guard lock(mu);
    if (const auto it = copies.find(program); it != copies.end()) return it->second;
    static TempDir folder;  // removed with the copies when this process ends
    // On the first copy the folder is opened to everyone, so the other user may enter it.
    if (copies.empty()) chmod(folder.path().c_str(), 0755);
    const fs::path copy =
        folder / (std::to_string(copies.size()) + "-" + fs::path(program).filename().string());
    std::error_code ec;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
    if (ec || chmod(copy.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot copy " << program << " where nobody may run it: " << ec.message();
        // On failure the original path is used, with the failure already recorded.
        return program;
    }
    copies[program] = copy.string();
    return copy.string();
}

// The user a child of other_user runs as: nobody, or, for a limit on its processes, a user
// id of this test process's own that no other process has.
uid_t OtherUser(bool own_user) {
    // The id stays in 60000..64999: pid 12345 gives 12345 % 5000 = 2345, so user 62345.
    return own_user ? 60000 + static_cast<uid_t>(getpid() % 5000) : kNobody;
}

// GTEST_SKIP returns from its enclosing function, so it sits in a void function that callers
// returning bool can use.
void Skip(const std::string& why) { GTEST_SKIP() << why; }

// Resetting to -1 makes repeated calls harmless, and poll ignores negative descriptors.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(ChildOptions options) {
    // Without a program nothing starts: pid_ stays -1 and started() stays false.
    if (options.args.empty()) {
        ADD_FAILURE() << "ChildProcess without a program";
        return;
    }
    Start(options);
}

ChildProcess::~ChildProcess() {
    // A positive pid_ means the child has not been collected yet.
    if (pid_ > 0) {
        Kill();
        Wait();
    }
    CloseFd(in_fd_);
    CloseFd(out_fd_);
    CloseFd(err_fd_);
}

void ChildProcess::Start(const ChildOptions& options) {
    // Copies, because running as another user rewrites args and adds to env.
    std::vector<std::string> args = options.args;
    std::vector<std::pair<std::string, std::string>> env = options.env;
    // The process limit takes effect only when the child really runs as another user.
    const bool limit_processes = options.process_limit && options.other_user && geteuid() == 0;
    if (options.other_user && geteuid() == 0) {
        const std::string setpriv = FindOnPath("setpriv");
        if (setpriv.empty()) {
            ADD_FAILURE() << "running as root without setpriv: cannot start a child as nobody";
            return;
        }
        const uid_t user = OtherUser(limit_processes);
        // The path is resolved before setpriv is put in front, while args[0] is still the program.
        args[0] = ReachableProgram(args[0]);
        // The "--" ends setpriv's options, so the program's own arguments are not read as
        // setpriv's.
        args.insert(args.begin(), {setpriv, "--reuid=" + std::to_string(user),
                                   "--regid=" + std::to_string(user), "--clear-groups", "--"});
        // The other user's own lock folder, runtime folder, home and XDG folders: this
        // process's are root's, closed to it.
        user_dir_ = std::make_unique<TempDir>();
        const auto own = [&](const fs::path& path) {
            if (chown(path.c_str(), user, user) != 0) {
                ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
            }
        };
        own(user_dir_->path());
        for (const auto& [variable, folder] : kOwnFolders) {
            const auto named = [&](const std::string& name) { return name == variable; };
            // A variable the caller sets or removes is left as the caller wants it.
            if (std::any_of(env.begin(), env.end(),
                            [&](const auto& e) { return named(e.first); }) ||
                std::any_of(options.unset_env.begin(), options.unset_env.end(), named)) {
                continue;
            }
            const fs::path path = *user_dir_ / folder;
            std::error_code ec;
            fs::create_directory(path, ec);
            // Each folder is made owner-only and then given to the child's user below.
            fs::permissions(path, fs::perms::owner_all, ec);
            own(path);
            env.emplace_back(variable, path.string());
        }
    }

    // Everything the child needs is made before the fork: between fork and exec the child
    // makes only async-signal-safe calls.
    std::vector<std::string> entries;
    // The inherited entries come first, minus any name in env or unset_env; env is appended after,
    // so env {"HOME", "/x"} drops the inherited HOME and adds HOME=/x.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : env) replaced = replaced || name == n;
        for (const std::string& n : options.unset_env) replaced = replaced || name == n;
        if (!replaced) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp and argv point into entries and args, so neither vector may change after this.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = options.dir.string();
    rlimit limit{};
    // Soft and hard limits are equal, so the child cannot raise them again.
    if (options.file_size_limit) limit = {*options.file_size_limit, *options.file_size_limit};
    rlimit address_space{};
    if (options.address_space_limit) {
        address_space = {*options.address_space_limit, *options.address_space_limit};
    }
    rlimit processes{};
    if (limit_processes) processes = {*options.process_limit, *options.process_limit};

    int in_pipe[2] = {-1, -1};
    int out_pipe[2];
    int err_pipe[2];
    int exec_pipe[2];  // the child's errno when it cannot exec; closed by a successful exec
    // Close-on-exec keeps unused pipe ends out of the program; dup2 below gives the copies on 0, 1
    // and 2 no such flag, so those stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        pipe2(exec_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return;
    }
    if (options.input) {
        if (pipe2(in_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            return;
        }
    } else {
        // Without input the child reads /dev/null; in_pipe[1] stays -1, so in_fd_ stays closed.
        in_pipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        // Back to the defaults a program expects, whatever this test process changed.
        sigset_t none;
        sigemptyset(&none);
        // The signal mask and ignored signals survive both fork and execve, so both are reset
        // here.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
        // Each step runs only when all before it succeeded; the first errno is the one reported.
        int error = 0;
        if (!dir.empty() && chdir(dir.c_str()) != 0) error = errno;
        if (error == 0 &&
            (dup2(in_pipe[0], 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)) {
            error = errno;
        }
        if (error == 0 && options.file_size_limit && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            error = errno;
        }
        if (error == 0 && options.address_space_limit &&
            setrlimit(RLIMIT_AS, &address_space) != 0) {
            error = errno;
        }
        if (error == 0 && limit_processes && setrlimit(RLIMIT_NPROC, &processes) != 0) {
            error = errno;
        }
        if (error == 0) {
            execve(argv[0], argv.data(), envp.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = write(exec_pipe[1], &error, sizeof error);
        // _exit skips atexit handlers and the destructors of the parent's copied state.
        _exit(127);
    }
    // errno is saved before the close calls below can change it.
    const int fork_errno = errno;
    // With the child's ends closed here, end of file on out and err arrives once the child and any
    // grandchildren let go of them.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(exec_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    // The pipe ends are already stored, so the destructor closes them after a failed fork.
    if (pid < 0) {
        close(exec_pipe[0]);
        ADD_FAILURE() << "fork: " << std::strerror(fork_errno);
        return;
    }
    pid_ = pid;

    int child_errno = 0;
    ssize_t n = 0;
    do {
        // This blocks until execve succeeds, which closes the pipe so read returns 0, or until the
        // child writes its errno.
        n = read(exec_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(exec_pipe[0]);
    if (n > 0) {
        ADD_FAILURE() << "cannot start " << args[0] << " in '" << dir
                      << "': " << std::strerror(child_errno);
        // A child that could not exec has already called _exit, so Wait collects it at once.
        Wait();
        return;
    }
    if (options.input) {
        input_ = *options.input;
        // Non-blocking, so a full pipe never stalls the poll loop; empty input closes stdin at
        // once and the child sees its end.
        fcntl(in_fd_, F_SETFL, O_NONBLOCK);
        if (input_.empty()) CloseFd(in_fd_);
    }
    started_ = true;
}

bool ChildProcess::PumpUntil(Clock::time_point deadline, bool return_after_read) {
    for (;;) {
        // With both output pipes closed nothing more can come, so standard input is closed too.
        if (out_fd_ < 0 && err_fd_ < 0) {
            CloseFd(in_fd_);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {in_fd_, POLLOUT, 0}};
        // A deadline already past gives a timeout of 0: one check without waiting.
        const int ready = poll(fds, 3, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            return false;
        }
        bool read_something = false;
        char buffer[65536];
        for (int i = 0; i < 2 && ready > 0; ++i) {
            int& fd = i == 0 ? out_fd_ : err_fd_;
            if (fd < 0 || fds[i].revents == 0) continue;
            // One read of at most 64 KiB per pipe per round; more data is picked up on the next
            // poll.
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
                read_something = true;
            } else if (got == 0 || errno != EINTR) {
                CloseFd(fd);
            }
        }
        if (ready > 0 && in_fd_ >= 0 && fds[2].revents != 0) {
            const ssize_t put =
                write(in_fd_, input_.data() + input_written_, input_.size() - input_written_);
            if (put > 0) input_written_ += static_cast<std::size_t>(put);
            // EAGAIN means the pipe is full for now; once all input is written stdin is closed so
            // the child reads end of file.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || input_written_ == input_.size()) {
                CloseFd(in_fd_);
            }
        }
        if ((read_something && return_after_read) || Clock::now() >= deadline) {
            // True while at least one output pipe is still open.
            return out_fd_ >= 0 || err_fd_ >= 0;
        }
    }
}

bool ChildProcess::Pump(std::chrono::milliseconds timeout) {
    return PumpUntil(Clock::now() + timeout, true);
}

void ChildProcess::Drain(std::chrono::milliseconds how_long) {
    PumpUntil(Clock::now() + how_long, false);
}

bool ChildProcess::WaitForErr(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (err_.find(text) == std::string::npos) {
        if (!PumpUntil(deadline, true) || Clock::now() >= deadline) {
            // The text is looked for once more, since the last round may have brought it.
            return err_.find(text) != std::string::npos;
        }
    }
    return true;
}

bool ChildProcess::WaitForOut(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The search starts after the lines ReadOutLine handed out, so those are not found again.
    while (out_.find(text, out_consumed_) == std::string::npos) {
        if (!PumpUntil(deadline, true) || Clock::now() >= deadline) {
            return out_.find(text, out_consumed_) != std::string::npos;
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::ReadOutLine(std::chrono::milliseconds timeout) {
    if (!WaitForOut("\n", timeout)) return std::nullopt;
    const std::size_t end = out_.find('\n', out_consumed_);
    std::string line = out_.substr(out_consumed_, end - out_consumed_);
    // For out_ "a\nb\n" from 0 the line is "a" and out_consumed_ becomes 2.
    out_consumed_ = end + 1;
    return line;
}

bool ChildProcess::Signal(int sig) {
    if (pid_ <= 0) return false;  // never 0 or -1: those reach whole process groups
    return kill(pid_, sig) == 0;
}

void ChildProcess::CloseOut() { CloseFd(out_fd_); }

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    // A child already collected, or never started, gives the stored status (-1 when none).
    if (pid_ <= 0) return status_;
    const auto deadline = Clock::now() + timeout;
    // Output is read first, so a child blocked on a full pipe can go on and end.
    PumpUntil(deadline, false);
    int status = 0;
    pid_t got = 0;
    for (;;) {
        // WNOHANG is polled every millisecond, so the deadline can be kept.
        got = waitpid(pid_, &status, WNOHANG);
        if (got != 0 && !(got < 0 && errno == EINTR)) break;
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the child did not end within " << timeout.count()
                          << " ms; killed. Standard error:\n"
                          << err_;
            kill(pid_, SIGKILL);
            // After SIGKILL the wait blocks, since the child is sure to end.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            got = pid_;
            break;
        }
        usleep(1000);
    }
    if (got < 0) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        status_ = -1;
    } else {
        // A child ended by SIGKILL (9) gives 128 + 9 = 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_ = -1;
    // Output a grandchild may still write no longer belongs to this run.
    CloseFd(in_fd_);
    // A deadline of now gives one poll round without waiting, taking what is already in the pipes.
    PumpUntil(Clock::now(), false);
    return status_;
}

ChildResult RunChild(ChildOptions options, std::chrono::milliseconds timeout) {
    ChildProcess child(std::move(options));
    ChildResult result;
    // After a failed start Wait returns -1, since pid_ was never set.
    result.status = child.Wait(timeout);
    result.out = child.out();
    result.err = child.err();
    return result;
}

void PinLanguage(ChildOptions& options, const std::string& locale) {
    for (const auto& [name, value] : LanguageVariables(locale)) {
        // Earlier values for the name are removed, so the pinned value is the only one.
        std::erase_if(options.env, [&](const auto& e) { return e.first == name; });
        options.env.emplace_back(name, value);
    }
    for (const std::string& name : LanguageVariablesToRemove()) {
        // The name is also removed from env, so Start does not add it back.
        std::erase_if(options.env, [&](const auto& e) { return e.first == name; });
        options.unset_env.push_back(name);
    }
}

std::string SelfPath() {
    char self[PATH_MAX];
    // readlink does not end the text with NUL, so only length bytes are used.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        ADD_FAILURE() << "readlink /proc/self/exe: " << std::strerror(errno);
        return {};
    }
    return std::string(self, static_cast<std::size_t>(length));
}

std::string OtherUserUnavailable() {
    // A process that is not root already runs as another user.
    if (geteuid() != 0) return {};
    if (FindOnPath("setpriv").empty()) return "running as root and setpriv is missing";
    return {};
}

bool RerunAsOtherUser() {
    if (geteuid() != 0) return false;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (const std::string why = OtherUserUnavailable(); !why.empty()) {
        Skip(why);
        return true;
    }
    ChildOptions options;
    // Plain output without color codes keeps the gtest markers searched below findable.
    options.args = {SelfPath(), "--gtest_filter=" + name, "--gtest_color=no"};
    // The child starts in the temporary folder, since this process's working folder may be closed
    // to it.
    options.dir = fs::temp_directory_path();
    options.other_user = true;
    const ChildResult r = RunChild(std::move(options));
    const std::string report =
        "as nobody, " + name + " (status " + std::to_string(r.status) + "):\n" + r.out + r.err;
    // A skip in the child is reported as a skip here, with its output as the reason.
    if (r.out.find("[  SKIPPED ] 1 test") != std::string::npos) {
        Skip(report);
        return true;
    }
    EXPECT_EQ(r.status, 0) << report;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << report;
    // Here the child's run stands in for the case, so the caller returns without running it.
    return true;
}

}  // namespace quarnel::test
