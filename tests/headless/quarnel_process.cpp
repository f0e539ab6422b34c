/*
 * Runs the program under test as a child process, reads its standard output and error through
 * pipes while it runs, and collects its exit status. The constructor builds argv, the environment
 * and every descriptor before the fork, so the child only redirects, changes folder and execs.
 * ReadSome polls both pipes and closes each at end of file. WaitForErr and Wait loop on it, and
 * Wait reaps the child only once both pipes have closed. PrepareForNobody readies a folder for
 * runs through setpriv and probes one.
 */
#include "quarnel_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quarnel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Put ahead of the program's name when spec.as_nobody is set: real and effective user and group
// 65534, no supplementary groups.
constexpr const char* kSetpriv[] = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

}  // namespace

Program::Program(const ProgramSpec& spec) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return;
    }
    // Everything the child needs is made before the fork: only async-signal-safe calls
    // between fork and exec.
    std::vector<std::string> args;
    if (spec.as_nobody) args.assign(std::begin(kSetpriv), std::end(kSetpriv));
    args.push_back(spec.program.empty() ? QUARNEL_PROGRAM : spec.program);
    args.insert(args.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The spec's entries come before the inherited ones.
    std::vector<std::string> env = spec.env;
    for (char** e = environ; spec.inherit_env && *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = spec.dir.string();
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Opened without O_CREAT, so the named file must already exist; if the open fails, the result
    // is -1 and the pipe is used instead.
    const int out_file =
        spec.stdout_file.empty() ? -1 : open(spec.stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
    const int err_file =
        spec.stderr_file.empty() ? -1 : open(spec.stderr_file.c_str(), O_WRONLY | O_CLOEXEC);

    pid_ = fork();
    if (pid_ == 0) {
        // 126 and 127 come back from Wait as ordinary exit statuses.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(null_fd, 0);
        // dup2 leaves the new descriptor without O_CLOEXEC, so descriptors 0 to 2 survive the exec
        // while the originals close.
        dup2(out_file >= 0 ? out_file : out_pipe[1], 1);
        dup2(err_file >= 0 ? err_file : err_pipe[1], 2);
        // The test runner may ignore SIGPIPE; the program must cope with the default.
        signal(SIGPIPE, SIG_DFL);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's write ends, or read never sees end of file and Wait would
    // never return.
    for (int fd : {null_fd, out_file, err_file, out_pipe[1], err_pipe[1]}) {
        if (fd >= 0) close(fd);
    }
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

Program::~Program() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    CloseOut();
    CloseErr();
}

bool Program::ReadSome(std::chrono::milliseconds timeout) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    // Timeout or poll error counts as still running; poll ignores entries whose fd is -1.
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return true;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_fd_ : err_fd_;
        if (fd < 0 || fds[i].revents == 0) continue;
        // A return of 0 (end of file) or an error closes only that pipe.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }
    return out_fd_ >= 0 || err_fd_ >= 0;
}

bool Program::WaitForErr(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (err_.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // One last look, because the final ReadSome may have appended the text.
        if (left.count() <= 0 || !ReadSome(left)) return err_.find(text) != std::string::npos;
    }
    return true;
}

void Program::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

void Program::CloseErr() {
    if (err_fd_ >= 0) close(err_fd_);
    err_fd_ = -1;
}

void Program::CloseOut() {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
}

int Program::Wait() {
    if (pid_ <= 0) return -1;
    // A timeout makes ReadSome return true, so this loop runs until both pipes are closed.
    while (ReadSome(std::chrono::milliseconds(1000))) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // For example, a child ended by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramResult RunProgram(const ProgramSpec& spec) {
    Program program(spec);
    ProgramResult result;
    result.status = program.Wait();
    result.out = program.out();
    result.err = program.err();
    return result;
}

bool PrepareForNobody(const std::filesystem::path& dir, std::vector<std::string>* env) {
    if (chmod(dir.c_str(), 0755) != 0) return false;
    const std::filesystem::path sem_dir = dir / "sem";
    std::error_code ec;
    // The error is ignored because an existing folder is fine; a folder that really is missing
    // makes the chown below fail.
    std::filesystem::create_directory(sem_dir, ec);
    if (chown(sem_dir.c_str(), 65534, 65534) != 0 || chmod(sem_dir.c_str(), 0700) != 0) {
        return false;
    }
    env->push_back("QUARNEL_SEM_DIR=" + sem_dir.string());
    ProgramSpec probe;
    probe.dir = dir;
    probe.args = {"--version"};
    probe.as_nobody = true;
    // setpriv prefixes the probe, so it exits 0 only when nobody can run the program from dir.
    return RunProgram(probe).status == 0;
}

}  // namespace quarnel::test
