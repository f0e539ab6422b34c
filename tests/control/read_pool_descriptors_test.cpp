// Readers of the message bases with fewer descriptors than there are readers: a reader whose
// open lacks one waits for another reader's close instead of passing its base over; only
// when no other reader holds a file does the base fail, as it would when reading in turn.
// And no more readers start than the open-file limit leaves room for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/distinct_texts.h"
#include "engine/file_errors.h"
#include "engine/read_pool.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "platform/semaphores.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Lowers the soft open-file limit so that exactly free_numbers descriptor numbers below it
// are free; the old limit comes back with the object. (The readers themselves meet a lack of
// descriptors through TestSeams::LimitOpenFiles: a process without a free descriptor cannot
// run a sanitizer's checks.)
class FreeDescriptorsLeft {
public:
    explicit FreeDescriptorsLeft(int free_numbers) {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
        rlim_t limit = 0;
        for (int free = 0;; ++limit) {
            const bool open = fcntl(static_cast<int>(limit), F_GETFD) != -1 || errno != EBADF;
            if (!open && free++ == free_numbers) break;
        }
        struct rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~FreeDescriptorsLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
    FreeDescriptorsLeft(const FreeDescriptorsLeft&) = delete;
    FreeDescriptorsLeft& operator=(const FreeDescriptorsLeft&) = delete;

private:
    struct rlimit saved_ {};
};

// What the pool handed over: each file's texts, and whether it was there.
struct Taken {
    std::vector<std::vector<std::string>> texts;
    std::size_t handed = 0;
};

Taken TakeAll(ReadPool& pool, std::size_t files) {
    Taken taken;
    taken.texts.resize(files);
    std::size_t index = 0;
    DistinctTexts texts;
    bool existed = false;
    while (pool.TakeNext(&index, &texts, &existed)) {
        ++taken.handed;
        for (std::size_t i = 0; i < texts.Count(); ++i) {
            taken.texts[index].emplace_back(texts[i]);
        }
    }
    return taken;
}

class ReadPoolDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        Quarn.Reset();
        ASSERT_EQ(platform::DosCreateMutexSem(kResourceMutexName, &mutex_, 0, false), 0u);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path name = dir_ / ("AREA" + std::to_string(i) + ".SQD");
            WriteFile(name, "Text\r\n * Origin: Node " + std::to_string(i) + " (2:2/2)\r\n");
            names_.push_back(name.string());
        }
    }
    void TearDown() override { EXPECT_EQ(platform::DosCloseMutexSem(mutex_), 0u); }

    static constexpr int kFiles = 200;
    static constexpr std::size_t kReaders = 4;
    TempDir dir_;
    platform::HMTX mutex_ = 0;
    std::vector<std::string> names_;
};

// Room for one open file among four readers: three of them always wait for a close.
TEST_F(ReadPoolDescriptors, ReaderWaitsForAnotherReadersClose) {
    Taken taken;
    {
        TestSeams::LimitOpenFiles(1);
        ReadPool pool(names_, kReaders, 3);
        ASSERT_EQ(pool.Readers(), kReaders);
        taken = TakeAll(pool, names_.size());
    }
    TestSeams::Reset();
    EXPECT_EQ(taken.handed, names_.size());
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(taken.texts[static_cast<std::size_t>(i)],
                  std::vector<std::string>{"Node " + std::to_string(i)})
            << i;
    }
    EXPECT_EQ(Quarn.LastRunOutcome.Get().warnings, std::vector<std::string>{});
}

TEST_F(ReadPoolDescriptors, WithoutAnyDescriptorEveryBaseFailsAsInTurnAndNoReaderHangs) {
    Taken taken;
    {
        TestSeams::LimitOpenFiles(0);
        ReadPool pool(names_, kReaders, 3);
        taken = TakeAll(pool, names_.size());
    }
    TestSeams::Reset();
    EXPECT_EQ(taken.handed, names_.size());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        EXPECT_EQ(taken.texts[i], std::vector<std::string>{}) << i;
        expected.push_back(ReadErrorText(platform::ErrnoError(names_[i], EMFILE)));
    }
    std::vector<std::string> warnings = Quarn.LastRunOutcome.Get().warnings;
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
}

// Each reader holds one file open, and two descriptors stay free beside them.
TEST_F(ReadPoolDescriptors, ReaderCountLeavesTwoDescriptorsFree) {
    const std::size_t all = ReadPool::ReaderCount(0, 1000);
    const struct {
        int free;
        std::size_t readers;
    } rows[] = {
        {0, 1}, {2, 1}, {3, 1}, {4, std::min<std::size_t>(all, 2)}, {100, all},
    };
    for (const auto& row : rows) {
        const FreeDescriptorsLeft limit(row.free);
        EXPECT_EQ(ReadPool::ReaderCount(0, 1000), row.readers) << row.free << " free";
    }
}

}  // namespace
}  // namespace quarnel
