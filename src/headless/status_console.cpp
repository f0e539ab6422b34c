#include "headless/status_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "engine/file_errors.h"
#include "headless/output.h"

namespace quarnel {

namespace {

constexpr std::string_view kClearLine = "\r\033[K";
constexpr std::string_view kEllipsis = "\u2026";
// A terminal that does not tell its width.
constexpr std::size_t kDefaultColumns = 80;

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where each character of the text starts: a UTF-8 sequence is one, and so is every byte
// that belongs to none (a Latin-1 file name).
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::size_t n = 1;
        while (n < length && i + n < text.size() && Continues(text[i + n])) ++n;
        i += n;
    }
    return starts;
}

std::size_t TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

std::string Tagged(int line, const std::string& text) {
    if (line == 0) return "quarnel: " + text + "\n";
    return "[" + std::to_string(line) + "] " + text + "\n";
}

}  // namespace

std::string ShortenMiddle(std::string_view text, std::size_t columns) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= columns) return std::string(text);
    if (columns == 0) return {};
    // The end keeps the larger half: it holds the file's own name.
    const std::size_t kept = columns - 1;
    const std::size_t head = kept / 2;
    const std::size_t tail = kept - head;
    std::string shown(text.substr(0, starts[head]));
    shown += kEllipsis;
    if (tail > 0) shown += text.substr(starts[starts.size() - tail]);
    return shown;
}

void StatusConsole::Status(int n, const std::string& text) {
    if (n < 1 || n > 3) return;
    platform::MutexLock lock(&mu_);
    latest_[static_cast<std::size_t>(n - 1)] = text;
}

void StatusConsole::Error(const std::string& text) {
    platform::MutexLock lock(&mu_);
    ClearLiveLocked();
    WriteLocked(Fill(Tr(kErrorWith), {{"error", text}}) + "\n");
}

void StatusConsole::Tick(const RunOutcome& outcome, int total_percent, const std::string& file,
                         int rate) {
    platform::MutexLock lock(&mu_);
    FlushLocked(outcome, false);
    if (mode_ != Mode::kLive || live_broken_) return;
    const std::string percent = std::to_string(total_percent) + " %  ";
    const std::string speed = rate != 0 ? "  " + std::to_string(rate) + " KB/s" : "";
    // One column stays free: a line that fills the last one wraps on some terminals.
    const std::size_t used = percent.size() + speed.size() + 1;
    const std::size_t columns = TerminalColumns(live_fd_);
    std::string line(kClearLine);
    line += percent + ShortenMiddle(file, columns > used ? columns - used : 0) + speed;
    WriteLiveLocked(line);
    live_shown_ = true;
}

void StatusConsole::Finish(const RunOutcome& outcome) {
    platform::MutexLock lock(&mu_);
    FlushLocked(outcome, true);
    if (mode_ != Mode::kLive) return;
    // The live line stood for the scrolling texts: show where each status line ended.
    ClearLiveLocked();
    for (std::size_t i = 0; i < latest_.size(); ++i) {
        if (!latest_[i].empty()) WriteLiveLocked(Tagged(static_cast<int>(i + 1), latest_[i]));
    }
}

void StatusConsole::FlushLocked(const RunOutcome& outcome, bool last) {
    const std::size_t warnings =
        outcome.warnings.size() - (outcome.omitted_warnings > 0 && !last ? 1 : 0);
    std::string text;
    for (; warnings_seen_ < warnings; ++warnings_seen_) {
        const std::string& problem = outcome.warnings[warnings_seen_];
        // The run's error is told last by the command, unless a later error takes its place
        // (the reader's failure, then a list that cannot be read): known at the end.
        if (!outcome.origin_file_written && problem == outcome.error) {
            if (!last) break;
            continue;
        }
        if (told_.insert(problem).second) text += Tagged(0, problem);
    }
    if (mode_ == Mode::kStream) {
        for (; notes_seen_ < outcome.notes.size(); ++notes_seen_) {
            text += Tagged(0, outcome.notes[notes_seen_]);
        }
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
    WriteLiveLocked(std::string(kClearLine));
}

void StatusConsole::WriteLocked(const std::string& text) {
    if (broken_) return;
    if (WriteAll(STDERR_FILENO, text) != 0) broken_ = true;
    if (broken_ && live_fd_ == STDERR_FILENO) live_broken_ = true;
}

void StatusConsole::WriteLiveLocked(const std::string& text) {
    if (live_fd_ == STDERR_FILENO) return WriteLocked(text);
    if (live_broken_) return;
    if (WriteAll(live_fd_, text) != 0) live_broken_ = true;
}

}  // namespace quarnel
