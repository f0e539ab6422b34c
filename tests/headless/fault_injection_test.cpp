// The harvest command under faults, driven as a sysop's cron job drives it: killed at any
// moment, a full disk, an origin file it may not read, message bases that change under it,
// two harvests at once. Whatever happens, the origin file is the old one or the new one,
// whole, and the next run works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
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
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "engine/run_values.h"
#include "folder_watch.h"
#include "platform/semaphores.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ChildProcess;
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
    test::MakeMsgbase({"--size", size, "--files", "12", "--origin-file",
                       std::to_string(stored_origins), dir.string()});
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

// One run of "quarnel --harvest --verbose --profile quarnel.INI" in a folder: the status
// lines (each line's latest text once per tick) tell the tests where the run is.
test::ChildOptions HarvestIn(const fs::path& dir) {
    return test::ChildOptions(
        {QUARNEL_PROGRAM, "--harvest", "--verbose", "--profile", std::string(kProfile)}, dir);
}

int RunToEnd(const fs::path& dir, std::string* err = nullptr) {
    ChildProcess run(HarvestIn(dir));
    const int status = run.Wait();
    if (err != nullptr) *err = run.err();
    EXPECT_EQ(run.err().find("Error:"), std::string::npos) << run.err();
    return status;
}

// --- killed at random moments -----------------------------------------------------------

// The phases of one run as its folder shows them.
enum class Phase { kReading, kMerging, kWriting, kReplaced };
constexpr int kPhases = 4;
const char* const kPhaseNames[kPhases] = {"reading", "merging", "writing", "replaced"};

// What a run has done to its folder so far, from the kernel's notices: the stored origins
// and every message base read (the origin file and each base closed after reading), the new
// origin file begun beside the old one (created as "." + name + "." ...), and that file
// renamed over the old one (or otherwise gone).
class RunTrace {
public:
    RunTrace(const fs::path& dir, int bases) : bases_(bases) {
        folder_ = watch_.Add(dir, IN_CLOSE_NOWRITE | IN_CREATE | IN_MOVED_FROM | IN_DELETE);
        msgbase_ = watch_.Add(dir / "msgbase", IN_CLOSE_NOWRITE);
    }

    // Right before a run starts: forgets the notices of earlier runs and of this test's own
    // reads and writes.
    void Reset() {
        watch_.Clear();
        taken_ = 0;
        bases_closed_ = 0;
        origin_read_.reset();
        bases_read_.reset();
        temp_created_.reset();
        temp_gone_.reset();
        temp_.clear();
        start_ = Clock::now();
    }
    // Takes new notices, waiting up to timeout for them.
    void Update(std::chrono::microseconds timeout) {
        watch_.Read(timeout);
        const auto& events = watch_.events();
        for (; taken_ < events.size(); ++taken_) {
            const test::FolderWatch::Event& e = events[taken_];
            if (e.folder == msgbase_ && (e.mask & IN_CLOSE_NOWRITE) != 0) {
                if (++bases_closed_ == bases_) bases_read_ = e.seen;
            } else if (e.folder != folder_) {
                continue;
            } else if ((e.mask & IN_CLOSE_NOWRITE) != 0 && e.name == "ORIGIN.TXT") {
                if (!origin_read_) origin_read_ = e.seen;
            } else if ((e.mask & IN_CREATE) != 0 && test::IsNewFileBeside(e.name, "ORIGIN.TXT")) {
                if (temp_.empty()) {
                    temp_ = e.name;
                    temp_created_ = e.seen;
                }
            } else if ((e.mask & (IN_MOVED_FROM | IN_DELETE)) != 0 && e.name == temp_) {
                temp_gone_ = e.seen;
            }
        }
    }

    Phase phase() const {
        if (temp_gone_) return Phase::kReplaced;
        if (temp_created_) return Phase::kWriting;
        if (read_end()) return Phase::kMerging;
        return Phase::kReading;
    }
    // When the phase began: the start of the run, the end of the reading, the new file's
    // creation, its rename.
    std::optional<Clock::time_point> Began(Phase p) const {
        switch (p) {
            case Phase::kReading:
                return start_;
            case Phase::kMerging:
                return read_end();
            case Phase::kWriting:
                return temp_created_;
            case Phase::kReplaced:
                return temp_gone_;
        }
        return std::nullopt;
    }
    const std::string& temp() const { return temp_; }

private:
    std::optional<Clock::time_point> read_end() const {
        if (!origin_read_ || !bases_read_) return std::nullopt;
        return std::max(*origin_read_, *bases_read_);
    }

    test::FolderWatch watch_;
    int folder_ = -1;
    int msgbase_ = -1;
    const int bases_;
    std::size_t taken_ = 0;
    int bases_closed_ = 0;
    Clock::time_point start_;
    std::optional<Clock::time_point> origin_read_;
    std::optional<Clock::time_point> bases_read_;
    std::optional<Clock::time_point> temp_created_;
    std::optional<Clock::time_point> temp_gone_;
    std::string temp_;
};

// Keeps the run's output flowing and the trace current until the run has reached phase p
// or has ended; true when it reached p.
bool FollowUntil(ChildProcess& run, RunTrace& trace, Phase p) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (trace.phase() < p && Clock::now() < deadline) {
        trace.Update(std::chrono::microseconds(200));
        if (!run.Pump(milliseconds(0))) break;  // ended: its last notices are read below
    }
    trace.Update(std::chrono::microseconds(0));
    return trace.phase() >= p;
}

// Lets the run go on for how_long, following it meanwhile.
void FollowFor(ChildProcess& run, RunTrace& trace,
               std::chrono::duration<double, std::milli> how_long) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(how_long);
    while (Clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        trace.Update(std::min(left, std::chrono::microseconds(200)));
        run.Pump(milliseconds(0));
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
constexpr int kKillBases = 12;

// Each kill is aimed at a phase (after the phase has begun, a random part of its measured
// length) and then judged by where it really landed, from the folder's notices: until the
// new file has been renamed over the old one the origin file must be the old one, byte for
// byte, and after that the new one. A run that writes in place, or that copies its new file
// over the old one, fails here.
TEST(FaultInjection, KilledInEveryPhaseLeavesTheOldOrTheNewOriginFileWhole) {
    TempDir dir;
    MakeCorpus(dir.path(), kKillCorpusSize, kKillStoredOrigins);
    if (HasFatalFailure()) return;
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);
    RunTrace trace(dir.path(), kKillBases);

    // Three complete runs give the new content and the length of each phase (the middle of
    // the three). A phase the folder does not show is a failure, not a guess.
    std::vector<double> lengths[kPhases];
    std::string fresh;
    for (int measure = 0; measure < 3; ++measure) {
        WriteFile(origin, old);
        trace.Reset();
        ChildProcess run(HarvestIn(dir.path()));
        FollowUntil(run, trace, Phase::kReplaced);
        ASSERT_EQ(run.Wait(), 0) << run.err();
        for (int p = 0; p + 1 < kPhases; ++p) {
            const auto began = trace.Began(static_cast<Phase>(p));
            const auto ended = trace.Began(static_cast<Phase>(p + 1));
            ASSERT_TRUE(began && ended)
                << "run " << measure << ": the folder never showed the end of the "
                << kPhaseNames[p] << " phase (a new file created beside the origin file and "
                << "renamed over it is how the origin file is replaced)";
            lengths[p].push_back(
                std::chrono::duration<double, std::milli>(*ended - *began).count());
        }
        const std::string now = ReadFile(origin);
        if (measure > 0) {
            ASSERT_TRUE(test::SameBytes(now, fresh)) << "run " << measure;
        }
        fresh = now;
    }
    double length_ms[kPhases] = {};
    for (int p = 0; p + 1 < kPhases; ++p) {
        std::sort(lengths[p].begin(), lengths[p].end());
        length_ms[p] = lengths[p][1];
    }
    ASSERT_FALSE(test::SameBytes(fresh, old)) << "the run changed nothing";
    std::cout << "phases of one run: reading " << length_ms[0] << " ms, merging " << length_ms[1]
              << " ms, writing " << length_ms[2] << " ms\n";

    // Ten kills aimed at each of the first three phases; on a loaded machine some land
    // elsewhere, so a phase still short of its kills gets more, up to three times as many.
    constexpr int kLeast[] = {5, 3, 3};
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int landed[kPhases] = {};
    int ran_out = 0;
    const auto short_phase = [&landed, &kLeast]() -> int {
        for (int p = 0; p < 3; ++p) {
            if (landed[p] < kLeast[p]) return p;
        }
        return -1;
    };
    for (int i = 0; i < 30 || (short_phase() >= 0 && i < 90); ++i) {
        const auto aim = static_cast<Phase>(i < 30 ? i % 3 : short_phase());
        WriteFile(origin, old);
        trace.Reset();
        ChildProcess run(HarvestIn(dir.path()));
        if (aim != Phase::kReading) FollowUntil(run, trace, aim);
        // The writing kills reach a little past the measured rename: the last ones land on
        // the rename and the sync of the folder, or just after them. The reading kills, timed
        // from the start of the process, keep to the middle of the phase: a run on a loaded
        // machine reads faster or slower than the measured one by more than the phase's ends.
        const double share = aim == Phase::kReading   ? 0.15 + 0.5 * fraction(rng)
                             : aim == Phase::kWriting ? 1.3 * fraction(rng)
                                                      : fraction(rng);
        const double delay = share * length_ms[static_cast<int>(aim)];
        FollowFor(run, trace, std::chrono::duration<double, std::milli>(delay));
        run.Kill();
        const int status = run.Wait();
        trace.Update(std::chrono::microseconds(0));
        const Phase at = trace.phase();
        const std::string where =
            "kill " + std::to_string(i) + " aimed at " + kPhaseNames[static_cast<int>(aim)] + " (" +
            std::to_string(delay) + " ms in), landed " +
            (status == 0 ? "after the end" : kPhaseNames[static_cast<int>(at)]);
        if (status == 128 + SIGKILL) {
            ++landed[static_cast<int>(at)];
        } else {
            ++ran_out;
            EXPECT_EQ(status, 0) << where << "\n" << run.err();
        }
        EXPECT_EQ(run.err().find("Sem Create Return code"), std::string::npos)
            << where << ": a name of an earlier run was still held";

        const std::string now = ReadFile(origin);
        if (at == Phase::kReplaced) {
            EXPECT_TRUE(test::SameBytes(now, fresh)) << where << ": not the new origin file";
        } else {
            EXPECT_TRUE(test::SameBytes(now, old)) << where << ": not the old origin file";
        }
        if (at == Phase::kWriting) {
            EXPECT_TRUE(fs::exists(dir / trace.temp())) << where << ": " << trace.temp();
        }
        EXPECT_TRUE(RunNamesFree()) << where << ": a semaphore name was left behind";

        // Every tenth kill, the next run must work through to the new file.
        if (i % 10 == 9) {
            std::string err;
            EXPECT_EQ(RunToEnd(dir.path(), &err), 0) << err;
            EXPECT_TRUE(test::SameBytes(ReadFile(origin), fresh)) << "the run after " << where;
        }
    }
    std::cout << "kills landed while reading " << landed[0] << ", merging " << landed[1]
              << ", writing (new file beside the old one) " << landed[2] << ", after the rename "
              << landed[3] << "; " << ran_out << " runs had ended first\n";
    // Each phase must really have been hit, the writing too: kills before the new file
    // exists cannot tell an atomic replacement from a bad one.
    EXPECT_GE(landed[0], kLeast[0]) << "kills while reading";
    EXPECT_GE(landed[1], kLeast[1]) << "kills while merging";
    EXPECT_GE(landed[2], kLeast[2]) << "kills while the new file was written, before the rename";

    // The leftovers do not disturb the next run, which clears them away.
    WriteFile(origin, old);
    EXPECT_EQ(RunToEnd(dir.path()), 0);
    EXPECT_TRUE(test::SameBytes(ReadFile(origin), fresh));
    EXPECT_EQ(test::NewFilesBeside(dir.path(), "ORIGIN.TXT"), std::vector<std::string>{});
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
    test::ChildOptions options = HarvestIn(dir.path());
    options.file_size_limit = old.size() / 2;
    ChildProcess run(options);
    const int status = run.Wait();
    EXPECT_NE(status, 0) << run.err();
    EXPECT_LT(status, 128) << "ended by a signal: " << run.err();
    EXPECT_TRUE(test::SameBytes(ReadFile(origin), old));
    // Relative names count from the profile's folder: the text names the file whole.
    EXPECT_NE(run.err().find("Fehler beim Speichern der Origin Datei " + origin.string()),
              std::string::npos)
        << run.err();
    EXPECT_NE(run.err().find("Datei zu groß"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("Alte Origin Datei gelöscht"), std::string::npos);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(test::NewFilesBeside(dir.path(), "ORIGIN.TXT"), std::vector<std::string>{});

    // With room again the next run works.
    EXPECT_EQ(RunToEnd(dir.path()), 0);
    EXPECT_FALSE(test::SameBytes(ReadFile(origin), old));
}

// --- memory that runs out -------------------------------------------------------------

// The sanitizers reserve terabytes of address space up front: a limit on it stops them.
#if defined(__SANITIZE_ADDRESS__) || defined(QUARNEL_THREAD_SANITIZER)
#define QUARNEL_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_NO_ADDRESS_LIMIT 1
#endif
#endif

// A cron line under "ulimit -v": wherever memory runs out (reading, merging, writing, keeping
// the report), the run ends by itself, and its exit status tells which origin file stands.
TEST(FaultInjection, MemoryRunningOutAnywhereEndsTheRunByItsExitStatus) {
#if defined(QUARNEL_NO_ADDRESS_LIMIT)
    GTEST_SKIP() << "a sanitizer needs more address space than any limit leaves";
#endif
    TempDir dir;
    MakeCorpus(dir.path(), "1M", 10000);
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);
    const auto harvest = [&](std::optional<unsigned long> limit) {
        test::ChildOptions options(
            {QUARNEL_PROGRAM, "--harvest", "--profile", std::string(kProfile)}, dir.path());
        options.env.emplace_back("XDG_STATE_HOME", (dir / "state").string());
        options.address_space_limit = limit;
        return test::RunChild(options);
    };
    // Two runs without a limit: the new content, and a report of some size that each run
    // below reads before it writes its own.
    ASSERT_EQ(harvest(std::nullopt).status, 0);
    const std::string fresh = ReadFile(origin);
    ASSERT_NE(fresh, old);
    WriteFile(origin, old);
    ASSERT_EQ(harvest(std::nullopt).status, 0);

    // From too little to start at all to enough for the whole run, in steps of 4 MiB.
    for (unsigned long mib = 8; mib <= 96; mib += 4) {
        WriteFile(origin, old);
        const test::ChildResult r = harvest(mib << 20);
        SCOPED_TRACE(std::to_string(mib) + " MiB: status " + std::to_string(r.status) + ", " +
                     r.err);
        EXPECT_LT(r.status, 128) << "ended by a signal";
        // A report it could not keep is told as any other file it could not write.
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos);
        if (r.err.find("Der Bericht des Laufs konnte nicht in") != std::string::npos) {
            EXPECT_NE(r.err.find("konnte nicht in " + (dir / "state").string()), std::string::npos);
        }
        if (r.status == 0) {
            EXPECT_TRUE(test::SameBytes(ReadFile(origin), fresh));
        } else {
            EXPECT_TRUE(test::SameBytes(ReadFile(origin), old));
        }
    }
}

// --- an origin file the user may not read ------------------------------------------------

TEST(FaultInjection, UnreadableOriginFileWritesNothing) {
    TempDir dir;
    MakeCorpus(dir.path(), "64K", 200);
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);

    // Permission bits bar nobody who runs as root: the program runs as the user nobody, in
    // a folder that user can enter.
    if (const std::string why = test::OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    test::ChildOptions options = HarvestIn(dir.path());
    options.other_user = true;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(origin.c_str(), 0), 0);
    if (geteuid() != 0 && access(origin.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads a file of mode 000";
    }
    const auto before = fs::last_write_time(origin);

    ChildProcess run(options);
    const int status = run.Wait();
    EXPECT_EQ(status, 1) << run.err();
    EXPECT_NE(run.err().find("Fehler beim Lesen der Origin Datei " + (dir / "ORIGIN.TXT").string()),
              std::string::npos)
        << run.err();
    EXPECT_EQ(run.err().find("Speichere Origins"), std::string::npos) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(fs::last_write_time(origin), before);
    EXPECT_EQ(fs::status(origin).permissions(), fs::perms::none);
    ASSERT_EQ(chmod(origin.c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(origin), old);
    EXPECT_EQ(test::NewFilesBeside(dir.path(), "ORIGIN.TXT"), std::vector<std::string>{});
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
    // Passed over without a status text, as a listed base that does not exist always is; the
    // run's warnings keep it, and standard error shows them.
    {"removed",
     [](const fs::path& base) {
         fs::remove(base);
         return 0;
     },
     true},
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

        ChildProcess run(HarvestIn(dir.path()));
        ASSERT_TRUE(run.WaitForErr("[1] Lese Origins aus 1. Datei\n", milliseconds(30000)))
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
        const std::string report = "Fehler beim Lesen von " + b.string();
        EXPECT_EQ(run.err().find(report) != std::string::npos, c.reported) << run.err();
    }
}

// --- two harvests at once ----------------------------------------------------------------

// Everything a folder holds, file by file: content, size and both change times.
struct FileState {
    std::string content;
    std::int64_t mtime_ns;
    std::int64_t ctime_ns;
    bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> Snapshot(const fs::path& dir) {
    std::map<std::string, FileState> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        EXPECT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
        const auto ns = [](const timespec& t) {
            return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
        };
        files[fs::relative(entry.path(), dir).string()] = {
            entry.is_regular_file() ? ReadFile(entry.path()) : std::string(), ns(st.st_mtim),
            ns(st.st_ctim)};
    }
    return files;
}

// A second harvest while the first one holds the run's names ends at once with its reason
// and touches no file; the first goes on undisturbed.
TEST(FaultInjection, SecondHarvestWhileOneRunsIsRefusedAndTouchesNothing) {
    TempDir dir;
    MakeCorpus(dir.path(), "256K", 5000);
    if (HasFatalFailure()) return;
    WriteProfile(dir.path(), 0);
    const fs::path origin = dir / "ORIGIN.TXT";
    const std::string old = ReadFile(origin);
    ASSERT_EQ(RunToEnd(dir.path()), 0);
    const std::string fresh = ReadFile(origin);
    WriteFile(origin, old);

    // The first run reads slowly (40 ms after every batch of 250 lines, over a second in
    // all); once it shows a message base it holds the names. (The status lines come once
    // per tick, so the first base may not be shown.)
    WriteProfile(dir.path(), 40);
    ChildProcess first(HarvestIn(dir.path()));
    ASSERT_TRUE(first.WaitForErr("[1] Lese Origins aus ", milliseconds(30000))) << first.err();
    const auto before = Snapshot(dir.path());
    ChildProcess second(HarvestIn(dir.path()));
    const int second_status = second.Wait(milliseconds(30000));
    const auto after = Snapshot(dir.path());
    first.Drain(milliseconds(0));
    ASSERT_TRUE(first.running()) << "the first run ended before the second was judged";

    EXPECT_EQ(second_status, 1) << second.err();
    EXPECT_EQ(second.out(), "");
    // One sentence names the run that holds the names; no line with the code alone.
    EXPECT_EQ(second.err().find("Error:"), std::string::npos) << second.err();
    const std::string head = "quarnel: die Origin Datei " + origin.string() +
                             " wurde nicht ersetzt: Ein anderer Quarn Vorgang dieses Benutzers "
                             "läuft bereits (Prozess ";
    const std::string tail = ", Origin Datei " + origin.string() +
                             "), dieser Lauf beginnt nicht (Sem Create Return code = 285)\n";
    const std::size_t at = second.err().find(head);
    ASSERT_NE(at, std::string::npos) << second.err();
    EXPECT_TRUE(second.err().ends_with(tail)) << second.err();
    const std::string pid =
        second.err().substr(at + head.size(), second.err().size() - tail.size() - at - head.size());
    EXPECT_TRUE(!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos)
        << second.err();
    EXPECT_EQ(second.err().find("[2]"), std::string::npos) << "a message base was read";
    EXPECT_TRUE(after == before) << "the refused run changed the folder";

    EXPECT_EQ(first.Wait(), 0) << first.err();
    EXPECT_TRUE(test::SameBytes(ReadFile(origin), fresh));
    EXPECT_TRUE(RunNamesFree());
}

}  // namespace
}  // namespace quarnel
