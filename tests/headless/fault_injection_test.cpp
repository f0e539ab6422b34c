// The harvest command under faults, driven as a sysop's cron job drives it: killed at any
// moment, a full disk, an origin file it may not read, message bases that change under it,
// two harvests at once. Whatever happens, the origin file is the old one or the new one,
// whole, and the next run works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/run_values.h"
#include "platform/semaphores.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::string_view kProfile = "quarnel.INI";

// A profile with relative file names (the harvest runs in the fixture's folder).
void WriteProfile(const fs::path& dir, int quarn_delay_ms) {
    WriteFile(dir / kProfile,
              "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\n"
              "ExcludeName=ORIGIN.EXC\n[PRIOR]\nPRI=3\nMain=0\nRead=0\nQuarn=" +
                  std::to_string(quarn_delay_ms) + "\nEvent=0\n");
}

// Message bases, their list file and an origin file of earlier runs, from the generator.
void MakeCorpus(const fs::path& dir, const std::string& size, int stored_origins) {
    const std::string command = "'" + test::MakeMsgbaseTool().string() + "' -q --size " + size +
                                " --files 12 --origin-file " + std::to_string(stored_origins) +
                                " '" + dir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Finds a program on PATH; empty when it is not there.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

// The program's temporary files beside the origin file (".ORIGIN.TXT.quarnel-<random>.tmp").
std::vector<std::string> TempFilesBeside(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".ORIGIN.TXT.quarnel-")) names.push_back(name);
    }
    return names;
}

// True when neither semaphore name of a run is held by any process.
bool RunNamesFree() {
    platform::HEV event = 0;
    platform::HMTX mutex = 0;
    const bool event_free =
        platform::DosCreateEventSem(kReadOriginsEventName, &event, 0, false) == platform::kNoError;
    const bool mutex_free =
        platform::DosCreateMutexSem(kResourceMutexName, &mutex, 0, false) == platform::kNoError;
    if (event_free) {
        EXPECT_EQ(platform::DosCloseEventSem(event), platform::kNoError);
    }
    if (mutex_free) {
        EXPECT_EQ(platform::DosCloseMutexSem(mutex), platform::kNoError);
    }
    return event_free && mutex_free;
}

struct SpawnOptions {
    fs::path dir;
    // Set in the child before exec: a file-size limit in bytes.
    std::optional<rlim_t> file_size_limit;
    // A program to run the harvest under (such as setpriv with its arguments).
    std::vector<std::string> wrapper;
    // Extra environment ("NAME=value"), ahead of the inherited one.
    std::vector<std::string> env;
};

// One run of "quarnel --harvest --profile quarnel.INI" in a folder, its standard output and
// error read through pipes while it runs.
class Harvest {
public:
    explicit Harvest(const SpawnOptions& options) { Start(options); }
    ~Harvest() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    Harvest(const Harvest&) = delete;
    Harvest& operator=(const Harvest&) = delete;

    // Reads output until text has appeared on standard error; false when the program ended
    // or the time ran out first.
    bool WaitFor(std::string_view text, milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (err_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return err_.find(text) != std::string::npos;
        }
        return true;
    }
    // Reads output for a while (the program must not block on a full pipe).
    void Drain(milliseconds how_long) {
        const auto deadline = Clock::now() + how_long;
        while (Clock::now() < deadline && ReadSome(deadline)) {
        }
    }
    void Kill() { kill(pid_, SIGKILL); }

    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int Wait() {
        while (ReadSome(Clock::now() + std::chrono::seconds(600))) {
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void Start(const SpawnOptions& options) {
        int out_pipe[2];
        int err_pipe[2];
        ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
        // Everything the child needs is made before the fork: only async-signal-safe calls
        // between fork and exec.
        std::vector<std::string> args = options.wrapper;
        args.insert(args.end(), {QUARNEL_PROGRAM, "--harvest", "--profile", std::string(kProfile)});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = options.env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string dir = options.dir.string();
        const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        rlimit limit{};
        if (options.file_size_limit) limit = {*options.file_size_limit, *options.file_size_limit};

        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(null_fd, 0);
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            if (options.file_size_limit && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(null_fd);
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
    }

    // Reads what is there, waiting until the deadline at most. False once both pipes are
    // closed (the program has ended) or the deadline has passed.
    bool ReadSome(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        return ReadReady(static_cast<int>(left.count()));
    }

public:
    // Reads what the pipes hold, waiting up to timeout_ms for something. False once both are
    // closed: the program has ended.
    bool ReadReady(int timeout_ms) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        if (out_fd_ < 0 && err_fd_ < 0) return false;
        if (poll(fds, 2, timeout_ms) <= 0) return true;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_fd_ : err_fd_;
            if (fd < 0 || fds[i].revents == 0) continue;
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

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    std::string out_;
    std::string err_;
};

int RunToEnd(const fs::path& dir, std::string* err = nullptr) {
    Harvest run({dir, {}, {}, {}});
    const int status = run.Wait();
    if (err != nullptr) *err = run.err();
    EXPECT_EQ(run.err().find("Error:"), std::string::npos) << run.err();
    return status;
}

// --- killed at random moments -----------------------------------------------------------

// Watches the folder (and keeps reading the run's output) until a temporary file that is
// not among before appears beside the origin file: the run has begun to write. Returns its
// name; empty when the run ended first.
std::string WaitForNewTempFile(Harvest& run, const fs::path& dir,
                               const std::vector<std::string>& before) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        for (const std::string& name : TempFilesBeside(dir)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) return name;
        }
        if (!run.ReadReady(0)) return {};
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return {};
}

// Watches until the file is gone (renamed over the origin file) or the run has ended.
void WaitUntilGone(Harvest& run, const fs::path& file) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && fs::exists(file) && run.ReadReady(0)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// A corpus on which one run takes a few hundred milliseconds. ThreadSanitizer makes the
// program several times slower, so it gets a smaller one.
#if defined(__SANITIZE_THREAD__)  // gcc
#define QUARNEL_THREAD_SANITIZER 1
#elif defined(__has_feature)  // clang
#if __has_feature(thread_sanitizer)
#define QUARNEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(QUARNEL_THREAD_SANITIZER)
constexpr const char* kKillCorpusSize = "6M";
constexpr int kKillStoredOrigins = 30000;
#else
constexpr const char* kKillCorpusSize = "20M";
constexpr int kKillStoredOrigins = 100000;
#endif

// How long the phases of one run last, in milliseconds.
struct Phases {
    double reading = 0;  // start to the reader's list handed to the harvest worker
    double merging = 0;  // to the new origin file begun beside the old one
    double writing = 0;  // to the new origin file renamed over the old one
};

TEST(FaultInjection, KilledAtAnyMomentLeavesTheOldOrTheNewOriginFileWhole) {
    TempDir dir;
    MakeCorpus(dir.path(), kKillCorpusSize, kKillStoredOrigins);
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);

    // Complete runs give the new content and the lengths of the phases (the longest of
    // three runs). The status lines tell the end of the reading; the temporary file beside
    // the origin file tells the writing, which is too short to see on the status lines (and
    // may even be over before the folder is looked at). Like every run below, each starts
    // right after the old file was written back.
    Phases phases;
    for (int measure = 0; measure < 3; ++measure) {
        WriteFile(origin, old);
        auto mark = Clock::now();
        const auto lap = [&mark] {
            const auto now = Clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
            mark = now;
            return ms;
        };
        Harvest run({dir.path(), {}, {}, {}});
        ASSERT_TRUE(run.WaitFor("[1] Warten beendet\n", milliseconds(60000))) << run.err();
        phases.reading = std::max(phases.reading, lap());
        const std::string temp = WaitForNewTempFile(run, dir.path(), {});
        if (!temp.empty()) {
            phases.merging = std::max(phases.merging, lap());
            WaitUntilGone(run, dir / temp);
            phases.writing = std::max(phases.writing, lap());
        }
        ASSERT_EQ(run.Wait(), 0) << run.err();
    }
    phases.merging = std::max(phases.merging, 1.0);
    phases.writing = std::max(phases.writing, 5.0);
    const std::string fresh = ReadFile(origin);
    ASSERT_NE(fresh, old);
    std::cout << "phases of one run: reading " << phases.reading << " ms, merging "
              << phases.merging << " ms, writing " << phases.writing << " ms\n";

    // Ten kills in each phase: while the message bases are read, while the lists are merged
    // and cleaned, and while the file is written. Each kill waits for its phase to begin on
    // the status lines, then a random part of the phase's length.
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int landed = 0;
    int ran_out = 0;
    int found_new = 0;
    int caught_writing = 0;
    std::vector<std::string> temp_files_before;
    for (int i = 0; i < 30; ++i) {
        WriteFile(origin, old);
        const int phase = i % 3;
        const std::vector<std::string> temps_before = TempFilesBeside(dir.path());
        Harvest run({dir.path(), {}, {}, {}});
        double delay_ms = 0;
        if (phase == 0) {
            delay_ms = fraction(rng) * phases.reading;
        } else if (phase == 1) {
            ASSERT_TRUE(run.WaitFor("[1] Warten beendet\n", milliseconds(60000))) << run.err();
            delay_ms = fraction(rng) * phases.merging;
        } else {
            WaitForNewTempFile(run, dir.path(), temps_before);
            // Up to a little past the moment the measured runs had their new file in place:
            // the last kills land on the rename and the sync, or just after them.
            delay_ms = fraction(rng) * phases.writing * 1.3;
        }
        run.Drain(milliseconds(static_cast<long>(delay_ms)));
        run.Kill();
        const int status = run.Wait();
        if (status == 128 + SIGKILL) {
            ++landed;
        } else {
            ++ran_out;
            EXPECT_EQ(status, 0) << run.err();
        }
        EXPECT_EQ(run.err().find("Sem Create Return code"), std::string::npos)
            << "kill " << i << ": a name of an earlier run was still held";

        // A temporary file that this kill left: it caught the program writing.
        // (A later run removes the ones earlier kills left.)
        const std::vector<std::string> temp_files = TempFilesBeside(dir.path());
        for (const std::string& name : temp_files) {
            if (std::find(temp_files_before.begin(), temp_files_before.end(), name) ==
                temp_files_before.end()) {
                ++caught_writing;
            }
        }
        temp_files_before = temp_files;

        const std::string now = ReadFile(origin);
        EXPECT_TRUE(now == old || now == fresh)
            << "kill " << i << " (phase " << phase << ", " << delay_ms
            << " ms): the origin file is neither the old nor the new one, " << now.size()
            << " bytes";
        if (now == fresh) ++found_new;
        EXPECT_TRUE(RunNamesFree()) << "kill " << i << " left a semaphore name behind";

        // Every tenth kill, the next run must work through to the new file.
        if (i % 10 == 9) {
            std::string err;
            EXPECT_EQ(RunToEnd(dir.path(), &err), 0) << err;
            EXPECT_EQ(ReadFile(origin), fresh);
        }
    }
    std::cout << landed << " kills landed (" << ran_out << " runs had ended first), "
              << caught_writing << " while the new origin file was written, " << found_new
              << " left the new file; " << temp_files_before.size()
              << " temporary files beside the origin file after the last kill\n";
    EXPECT_GE(landed, 10) << "most runs ended before their kill";

    // The leftovers do not disturb the next run, which clears them away.
    WriteFile(origin, old);
    EXPECT_EQ(RunToEnd(dir.path()), 0);
    EXPECT_EQ(ReadFile(origin), fresh);
    EXPECT_EQ(TempFilesBeside(dir.path()), std::vector<std::string>{});
}

// --- the disk fills up while the origin file is written ----------------------------------

TEST(FaultInjection, FullDiskWhileWritingKeepsTheOldOriginFile) {
    TempDir dir;
    MakeCorpus(dir.path(), "256K", 3000);
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);
    ASSERT_GT(old.size(), 16384u);

    // The new file would be larger than the old one; the limit stops it half way.
    Harvest run({dir.path(), old.size() / 2, {}, {}});
    const int status = run.Wait();
    EXPECT_NE(status, 0) << run.err();
    EXPECT_LT(status, 128) << "ended by a signal: " << run.err();
    EXPECT_EQ(ReadFile(origin), old);
    EXPECT_NE(run.err().find("Fehler beim Speichern der Origin Datei ORIGIN.TXT"),
              std::string::npos)
        << run.err();
    EXPECT_NE(run.err().find("File too large"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("Alte Origin Datei gelöscht"), std::string::npos);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(TempFilesBeside(dir.path()), std::vector<std::string>{});

    // With room again the next run works.
    EXPECT_EQ(RunToEnd(dir.path()), 0);
    EXPECT_NE(ReadFile(origin), old);
}

// --- an origin file the user may not read ------------------------------------------------

TEST(FaultInjection, UnreadableOriginFileWritesNothing) {
    TempDir dir;
    MakeCorpus(dir.path(), "64K", 200);
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);

    // Permission bits bar nobody who runs as root: such a test runs the program as the
    // user nobody (65534), in a folder that user can enter, with its own semaphore folder.
    SpawnOptions options{dir.path(), {}, {}, {}};
    if (geteuid() == 0) {
        const std::string setpriv = FindOnPath("setpriv");
        if (setpriv.empty()) GTEST_SKIP() << "running as root and setpriv is missing";
        options.wrapper = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
        const fs::path sem_dir = dir / "sem";
        fs::create_directory(sem_dir);
        ASSERT_EQ(chown(sem_dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(sem_dir.c_str(), 0700), 0);
        options.env = {"QUARNEL_SEM_DIR=" + sem_dir.string()};
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        // The user must be able to run the program at all (the build tree may lie in a
        // folder it cannot enter).
        const std::string probe = "'" + setpriv +
                                  "' --reuid=65534 --regid=65534 --clear-groups '" QUARNEL_PROGRAM
                                  "' --version >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) {
            GTEST_SKIP() << "the user nobody cannot run the program here";
        }
    }
    ASSERT_EQ(chmod(origin.c_str(), 0), 0);
    if (geteuid() != 0 && access(origin.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads a file of mode 000";
    }
    const auto before = fs::last_write_time(origin);

    Harvest run(options);
    const int status = run.Wait();
    EXPECT_EQ(status, 1) << run.err();
    EXPECT_NE(run.err().find("Fehler beim Lesen der Origin Datei ORIGIN.TXT"), std::string::npos)
        << run.err();
    EXPECT_EQ(run.err().find("Speichere Origins"), std::string::npos) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(fs::last_write_time(origin), before);
    EXPECT_EQ(fs::status(origin).permissions(), fs::perms::none);
    ASSERT_EQ(chmod(origin.c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(origin), old);
    EXPECT_EQ(TempFilesBeside(dir.path()), std::vector<std::string>{});
}

// --- a message base changes while the run goes on ----------------------------------------

// A message base whose origin lines carry "<stem> 0" .. "<stem> n-1", among filler lines.
std::string Base(const std::string& stem, int origins, int filler_lines) {
    std::string bytes;
    for (int i = 0; i < filler_lines; ++i) {
        bytes += "Quoted text line " + std::to_string(i) + " of a message\r";
        if (i % (filler_lines / origins + 1) == 0 && i / (filler_lines / origins + 1) < origins) {
            bytes += "--- Editor\r * Origin: " + stem + " " +
                     std::to_string(i / (filler_lines / origins + 1)) + " (2:240/" +
                     std::to_string(i) + ")\r";
        }
    }
    return bytes;
}

struct ChangeCase {
    const char* name;
    // Changes the second message base; returns the texts of it that the run may still find.
    int (*change)(const fs::path& base);
    bool reported;  // the run names the file after "Fehler beim Lesen von "
};

const ChangeCase kChanges[] = {
    {"removed",
     [](const fs::path& base) {
         fs::remove(base);
         return 0;
     },
     false},
    {"truncated_after_its_first_origin",
     [](const fs::path& base) {
         const std::string bytes = ReadFile(base);
         const std::size_t first = bytes.find(" * Origin: Bravo 0");
         fs::resize_file(base, bytes.find('\r', first) + 1);
         return 1;
     },
     false},
    {"replaced_by_a_directory",
     [](const fs::path& base) {
         fs::remove(base);
         fs::create_directory(base);
         return 0;
     },
     true},
};

TEST(FaultInjection, MessageBaseChangedDuringTheRunIsPassedOverAndTheOthersCount) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The first base is long enough (batches of 250 lines, 30 ms after each) that the
        // second can be changed after the run has started and well before it is reached.
        WriteProfile(dir.path(), 30);
        const fs::path a = dir / "msgbase" / "AREA1.SQD";
        const fs::path b = dir / "msgbase" / "AREA2.JDT";
        const fs::path c3 = dir / "msgbase" / "AREA3.BBS";
        fs::create_directory(dir / "msgbase");
        WriteFile(a, Base("Alpha", 10, 6000));
        WriteFile(b, Base("Bravo", 5, 600));
        WriteFile(c3, Base("Charlie", 5, 600));
        WriteFile(dir / "ORIGL.CFG",
                  "msgbase/AREA1.SQD\r\nmsgbase/AREA2.JDT\r\nmsgbase/AREA3.BBS\r\n");

        Harvest run({dir.path(), {}, {}, {}});
        ASSERT_TRUE(run.WaitFor("[1] Lese Origins aus 1. Datei\n", milliseconds(30000)))
            << run.err();
        const std::size_t seen = run.err().size();
        const int kept = c.change(b);
        ASSERT_EQ(run.Wait(), 0) << run.err();
        EXPECT_GE(run.err().find("[1] Lese Origins aus 2. Datei\n"), seen)
            << "the second base was reached before it was changed";

        const std::string result = ReadFile(dir / "ORIGIN.TXT");
        for (int i = 0; i < 10; ++i) {
            EXPECT_NE(result.find("Alpha " + std::to_string(i) + "\r\n"), std::string::npos) << i;
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_NE(result.find("Charlie " + std::to_string(i) + "\r\n"), std::string::npos) << i;
            EXPECT_EQ(result.find("Bravo " + std::to_string(i) + "\r\n") != std::string::npos,
                      i < kept)
                << i;
        }
        EXPECT_EQ(run.out(), std::to_string(15 + kept) + " neue Origins gequarnt\n");
        const std::string report = "Fehler beim Lesen von msgbase/AREA2.JDT";
        EXPECT_EQ(run.err().find(report) != std::string::npos, c.reported) << run.err();
    }
}

// --- two harvests at once ----------------------------------------------------------------

TEST(FaultInjection, SecondHarvestOnTheSameProfileIsRefused) {
    TempDir dir;
    MakeCorpus(dir.path(), "256K", 5000);
    // Runs slow enough to overlap: 20 ms after every batch of 250 lines.
    WriteProfile(dir.path(), 20);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);
    ASSERT_EQ(RunToEnd(dir.path()), 0);
    const std::string fresh = ReadFile(origin);

    bool overlapped = false;
    for (int attempt = 0; attempt < 5 && !overlapped; ++attempt) {
        WriteFile(origin, old);
        Harvest first({dir.path(), {}, {}, {}});
        Harvest second({dir.path(), {}, {}, {}});
        const int first_status = first.Wait();
        const int second_status = second.Wait();
        if (first_status == 0 && second_status == 0) continue;  // one ended before the other
        overlapped = true;
        EXPECT_TRUE((first_status == 0) != (second_status == 0))
            << first_status << " " << second_status << "\n"
            << first.err() << "\n"
            << second.err();
        const Harvest& refused = first_status == 0 ? second : first;
        EXPECT_EQ(first_status == 0 ? second_status : first_status, 1);
        EXPECT_NE(refused.err().find("Error:  Sem Create Return code = 285\n"), std::string::npos)
            << refused.err();
        EXPECT_EQ(refused.out(), "");
        EXPECT_EQ(ReadFile(origin), fresh);
    }
    EXPECT_TRUE(overlapped) << "the two runs never overlapped";
    EXPECT_TRUE(RunNamesFree());
}

}  // namespace
}  // namespace quarnel
