#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

// How to start the program for a whole-process test.
struct ProgramSpec {
    std::filesystem::path dir;      // the working folder
    std::vector<std::string> args;  // after the program's name
    std::vector<std::string> env;   // NAME=value, ahead of the inherited environment
    bool inherit_env = true;        // false: env alone, as cron gives a job
    std::string program;            // empty: the program under test
    bool as_nobody = false;         // run as the user nobody (65534) through setpriv
    // Standard output and error go to pipes that the test reads, unless one of these names a
    // file to open for it instead (such as "/dev/full").
    std::string stdout_file;
    std::string stderr_file;
};

// One run of the program, its standard output and error read through pipes while it runs.
// Killed and collected when the object goes.
class Program {
public:
    explicit Program(const ProgramSpec& spec);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads output until text has appeared on standard error; false when the program ended
    // or the time ran out first.
    bool WaitForErr(std::string_view text, std::chrono::milliseconds timeout);
    // Reads what is there, waiting up to timeout for something. False once both pipes are
    // closed (the program has ended).
    bool ReadSome(std::chrono::milliseconds timeout);
    void Signal(int sig);
    // Closes the test's end of the standard error pipe: the program's next write fails.
    void CloseErr();
    void CloseOut();
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int Wait();

    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
};

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end.
ProgramResult RunProgram(const ProgramSpec& spec);

// Lets the user nobody enter dir and adds to env what a run as nobody needs (a semaphore
// folder "sem" in dir that nobody owns). False when that fails or nobody cannot run the
// program here (setpriv missing, a build folder nobody cannot enter); CI runs as root, so
// such a test fails rather than skips.
bool PrepareForNobody(const std::filesystem::path& dir, std::vector<std::string>* env);

}  // namespace quarnel::test
