#include "headless/status_console.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "engine/info_handle.h"
#include "headless/output.h"

namespace quarnel {

namespace {

constexpr std::string_view kClearLine = "\r\033[K";

std::string Tagged(int line, const std::string& text) {
    return "[" + std::to_string(line) + "] " + text + "\n";
}

// A return-code text of TInfoHandle::CHECK_RC: a known base text followed by its code.
bool IsReturnCodeText(const std::string& text) {
    const std::size_t digits = text.find_last_not_of("0123456789") + 1;  // npos + 1 is 0
    if (digits == text.size() || digits == 0 || text.size() - digits > 9) return false;
    const auto code = static_cast<platform::ApiRet>(std::stoul(text.substr(digits)));
    return TInfoHandle::CHECK_RC(code) == text;
}

}  // namespace

bool StatusConsole::IsProblem(const std::string& text) {
    return text.starts_with("Fehler") || text.starts_with("Kann ") || IsReturnCodeText(text);
}

void StatusConsole::Status(int n, const std::string& text) {
    if (n < 1 || n > 3) return;
    std::lock_guard lock(mu_);
    latest_[static_cast<std::size_t>(n - 1)] = text;
    if (!IsProblem(text)) return;
    // The first line's problems in quiet mode are kept for the end: the last of them is
    // usually the reason the run gives, which is printed there anyway.
    if (n == 1 && mode_ == Mode::kQuiet) {
        held_.push_back(text);
    } else {
        problems_.push_back({n, text});
    }
}

void StatusConsole::Error(const std::string& text) {
    std::lock_guard lock(mu_);
    FlushLocked();
    ClearLiveLocked();
    WriteLocked("Error: " + text + "\n");
}

void StatusConsole::Tick(int total_percent, const std::string& file, int rate) {
    std::lock_guard lock(mu_);
    FlushLocked();
    if (mode_ != Mode::kLive || broken_) return;
    std::string line(kClearLine);
    line += std::to_string(total_percent) + " %  " + file;
    if (rate != 0) line += "  " + std::to_string(rate) + " KB/s";
    WriteLocked(line);
    live_shown_ = true;
}

void StatusConsole::Finish(const std::string& outcome_error) {
    std::lock_guard lock(mu_);
    FlushLocked();
    for (const std::string& text : held_) {
        if (text != outcome_error) WriteLocked(Tagged(1, text));
    }
    held_.clear();
    if (mode_ != Mode::kLive) return;
    // The live line stood for the scrolling texts: show where each status line ended.
    ClearLiveLocked();
    for (std::size_t i = 0; i < latest_.size(); ++i) {
        if (!latest_[i].empty()) WriteLocked(Tagged(static_cast<int>(i + 1), latest_[i]));
    }
}

void StatusConsole::FlushLocked() {
    std::string text;
    for (const Pending& problem : problems_) {
        text += Tagged(problem.line, problem.text);
        printed_[static_cast<std::size_t>(problem.line - 1)] = problem.text;
    }
    problems_.clear();
    if (mode_ == Mode::kStream) {
        // Each line's latest text, once: a run changes its lines thousands of times a
        // second, and an exclusion file of a million rules would give a million texts.
        for (std::size_t i = 0; i < latest_.size(); ++i) {
            if (latest_[i].empty() || latest_[i] == printed_[i]) continue;
            text += Tagged(static_cast<int>(i + 1), latest_[i]);
            printed_[i] = latest_[i];
        }
    }
    if (text.empty()) return;
    ClearLiveLocked();
    WriteLocked(text);
}

void StatusConsole::ClearLiveLocked() {
    if (!live_shown_) return;
    live_shown_ = false;
    WriteLocked(std::string(kClearLine));
}

void StatusConsole::WriteLocked(const std::string& text) {
    if (broken_) return;
    if (WriteAll(STDERR_FILENO, text) != 0) broken_ = true;
}

}  // namespace quarnel
