// Many runs back to back in one process, all pauses 0, with a window-less host whose tick
// timer is a thread of its own that reads the progress values on every tick as the window
// does. Meant for ThreadSanitizer as much as for the plain build: every value the window
// reads without the run mutex must be written and read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control/coordinator.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "platform/semaphores.h"
#include "platform/thread.h"
#include "reference.h"
#include "run_host_fixture.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A status line as the window keeps it: the latest text, taken by any thread.
class LatestText : public StatusSink {
public:
    void Show(std::string text) override {
        std::lock_guard lock(mu_);
        latest_ = std::move(text);
    }
    std::string Latest() const {
        std::lock_guard lock(mu_);
        return latest_;
    }

private:
    mutable std::mutex mu_;
    std::string latest_;  // guarded by mu_
};

// The window without a window: its tick timer is a thread that ticks every millisecond (each tick
// counts 100 ms of timer time, so progress is computed in many passes) and reads what the progress
// display reads.
class TickingHost : public RunHost {
public:
    TickingHost() : ticker_([this] { Tick(); }) {}
    ~TickingHost() override {
        stop_.store(true);
        ticker_.join();
    }

    StatusSink& StatusLine(int number) override {
        return lines_[static_cast<std::size_t>(number - 1)];
    }
    void StartTimer() override {
        elapsed_.store(0);
        running_.store(true);
        ++timer_starts_;
    }
    void StopTimer() override { running_.store(false); }
    std::int32_t TimerElapsed() const override { return elapsed_.load(); }
    bool RateShown() const override { return true; }
    void ErrorBox(const std::string& text) override {
        std::lock_guard lock(mu_);
        errors_.push_back(text);
    }

    std::vector<std::string> TakeErrors() {
        std::lock_guard lock(mu_);
        return std::exchange(errors_, {});
    }
    bool TimerRunning() const { return running_.load(); }
    int TimerStarts() const { return timer_starts_.load(); }
    std::uint64_t TicksWhileRunning() const { return ticks_.load(); }
    std::uint64_t OutOfRange() const { return out_of_range_.load(); }

private:
    void Tick() {
        while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!running_.load()) continue;
            elapsed_.fetch_add(100);
            ++ticks_;
            // What Form1OnTimer shows, read without the run mutex.
            const std::string file = Quarn.CurrentFile.Get();
            const int file_percent = Quarn.FilePercent.load();
            const int total_percent = Quarn.TotalPercent.load();
            const std::int32_t rate = Quarn.KBPerSec.load();
            if (file_percent > 100 || total_percent > 100 || rate < 0) ++out_of_range_;
            if (!file.empty() && !file.ends_with(".SQD")) ++out_of_range_;
            for (const LatestText& line : lines_) (void)line.Latest();
        }
    }

    LatestText lines_[3];
    std::atomic<std::int32_t> elapsed_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> timer_starts_{0};
    std::atomic<std::uint64_t> ticks_{0};
    std::atomic<std::uint64_t> out_of_range_{0};
    mutable std::mutex mu_;
    std::vector<std::string> errors_;  // guarded by mu_
    std::thread ticker_;               // last: starts when everything else exists
};

std::string Base(const std::string& stem, int origins) {
    std::string bytes = "\x01MSGID: 2:240/1 1\rHallo\r";
    for (int i = 0; i < origins; ++i) {
        bytes += "Text\r--- Editor\r * Origin: " + stem + " " + std::to_string(i) + " (2:240/" +
                 std::to_string(i) + ")\r";
        // Enough filler that a base takes a few batches.
        for (int j = 0; j < 6; ++j) bytes += "Quoted line of the message text\r";
    }
    return bytes;
}

std::string Lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    return bytes;
}

TEST(Stress, TwoHundredRunsBackToBackWithATickingWindow) {
    TempDir dir;
    test::PrepareRunIn(dir.path());

    std::string list;
    for (const char* stem : {"Alpha", "Bravo", "Spam Node", "Delta"}) {
        const std::string path = (dir / (std::string(stem) + ".SQD")).string();
        WriteFile(path, Base(stem, 400));
        list += path + "\r\n";
    }
    WriteFile(Quarn.BaseListFileName, list);
    // "Spam" removes every text holding it; "Delta 7" removes that text in any A-Z case.
    const std::string text = "Spam\r\ndelta 7\r\n";
    std::string exc = std::string("\x08\0\0\0", 4);
    exc += static_cast<char>(8 + text.size());
    exc += std::string(3, '\0');
    exc += text + "\x02\x01";
    WriteFile(Quarn.ExcludeFileName, exc);

    TickingHost host;
    constexpr int kRuns = 200;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // A stored text of this run's own proves that this run wrote the file; every third
        // run starts without an origin file.
        // The expected file is sorted by the plain origin order, not by the list under test.
        std::vector<std::string> expected;
        if (run % 3 == 2) {
            std::filesystem::remove(Quarn.OriginFileName);
        } else {
            const std::string stored = "Stored by run " + std::to_string(run);
            WriteFile(Quarn.OriginFileName, stored + "\r\n");
            expected.push_back(stored);
        }
        for (const char* stem : {"Alpha", "Bravo", "Delta"}) {
            for (int i = 0; i < 400; ++i) {
                if (std::string(stem) != "Delta" || i != 7) {
                    expected.push_back(std::string(stem) + " " + std::to_string(i));
                }
            }
        }
        std::sort(expected.begin(), expected.end(), reference::Less);

        platform::Thread coordinator([&host] { HandleThreadProc(host); }, 32768, 3);
        coordinator.Start();
        coordinator.Join();

        EXPECT_EQ(host.TakeErrors(), std::vector<std::string>{});
        ASSERT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written)
            << Quarn.LastRunOutcome.Get().error;
        ASSERT_TRUE(test::SameBytes(ReadFile(Quarn.OriginFileName), Lines(expected)));
        EXPECT_FALSE(host.TimerRunning());
        EXPECT_EQ(Quarn.FilePercent.load(), 100);
        EXPECT_TRUE(Quarn.CurrentFile.Get().ends_with("/Delta.SQD")) << Quarn.CurrentFile.Get();
        // Both names are gone, so the next run creates them anew.
        platform::HEV event = 0;
        platform::HMTX mutex = 0;
        ASSERT_EQ(platform::DosOpenEventSem(kReadOriginsEventName, &event),
                  platform::kErrorSemNotFound);
        ASSERT_EQ(platform::DosOpenMutexSem(kResourceMutexName, &mutex),
                  platform::kErrorSemNotFound);
    }
    EXPECT_EQ(host.TimerStarts(), kRuns);
    EXPECT_EQ(host.OutOfRange(), 0u);
    EXPECT_GT(host.TicksWhileRunning(), 0u);
    std::cout << kRuns << " runs, " << host.TicksWhileRunning() << " ticks while runs went on\n";
}

}  // namespace
}  // namespace quarnel
