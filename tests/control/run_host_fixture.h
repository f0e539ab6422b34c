#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control/run_host.h"
#include "engine/run_values.h"

namespace quarnel::test {

// The run values of a run in dir, from their start state: ORIGIN.TXT, ORIGL.CFG and
// ORIGIN.EXC there, priority level 3, every pause 0.
inline void PrepareRunIn(const std::filesystem::path& dir) {
    Quarn.Reset();
    Quarn.OriginFileName = (dir / "ORIGIN.TXT").string();
    Quarn.BaseListFileName = (dir / "ORIGL.CFG").string();
    Quarn.ExcludeFileName = (dir / "ORIGIN.EXC").string();
    Quarn.PriorityValue = 3;
    Quarn.ExcludePauseMs = 0;
}

// A status line that records every text, in order.
class RecordingLine : public StatusSink {
public:
    void Show(std::string text) override {
        if (on_show) on_show(text);
        std::lock_guard lock(mu_);
        texts_.push_back(std::move(text));
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mu_);
        return texts_;
    }
    std::string Last() const {
        std::lock_guard lock(mu_);
        return texts_.empty() ? std::string() : texts_.back();
    }
    bool Contains(const std::string& text) const {
        std::lock_guard lock(mu_);
        for (const std::string& t : texts_) {
            if (t == text) return true;
        }
        return false;
    }

    // Called with every text before it is recorded, on the thread that shows it; set before
    // the run starts. Lets a test act at an exact step of the run.
    std::function<void(const std::string&)> on_show;

private:
    mutable std::mutex mu_;
    std::vector<std::string> texts_;
};

// A host without a window: the test decides what the tick timer shows; error boxes are
// recorded and confirmed at once.
class FakeHost : public RunHost {
public:
    StatusSink& StatusLine(int number) override {
        return lines[static_cast<std::size_t>(number - 1)];
    }
    void StartTimer() override {
        timer_running = true;
        ++timer_starts;
    }
    void StopTimer() override { timer_running = false; }
    // Each look at the timer may advance it, so that passes see the ticks go by.
    std::int32_t TimerElapsed() const override { return elapsed.fetch_add(advance_per_read); }
    bool RateShown() const override { return rate_shown.load(); }
    void ErrorBox(const std::string& text) override {
        std::lock_guard lock(mu_);
        errors_.push_back(text);
    }
    std::vector<std::string> Errors() const {
        std::lock_guard lock(mu_);
        return errors_;
    }

    std::array<RecordingLine, 3> lines;
    mutable std::atomic<std::int32_t> elapsed{0};
    std::int32_t advance_per_read = 0;
    std::atomic<bool> rate_shown{true};
    std::atomic<bool> timer_running{false};
    std::atomic<int> timer_starts{0};

private:
    mutable std::mutex mu_;
    std::vector<std::string> errors_;
};

}  // namespace quarnel::test
