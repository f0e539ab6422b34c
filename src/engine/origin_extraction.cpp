#include "engine/origin_extraction.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/block_scan.h"
#include "engine/line_reader.h"
#include "engine/line_scan.h"
#include "engine/read_buffer.h"
#include "engine/run_values.h"
#include "platform/semaphores.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

using line_scan::IsTerminator;
using line_scan::kCr;
using line_scan::kLf;
using line_scan::kMaxLine;

constexpr std::size_t kBatchLines = 250;
constexpr std::size_t kStoredLine = 80;  // a line of a batch is judged on its first 80 bytes
constexpr std::size_t kPrefixLength = 11;
static_assert(kOriginPrefix.size() == kPrefixLength);

// One read; small enough that the scan finds the bytes still in the cache.
constexpr std::size_t kReadBytes = std::size_t{256} << 10;
// A block of 64 is scanned only while this many bytes from its start are present: the bytes
// after it that the scan looks at, and the first 80 bytes of an origin line that starts in
// it or right after it.
constexpr std::int64_t kBlockNeed = 64 + 1 + kStoredLine + 15;
constexpr std::int64_t kFillAhead = 1024;
// Possible origin lines noted by one run of the block scan before it hands them over: room
// for the candidates of one block at least.
constexpr std::size_t kFoundMax = 80;

constexpr std::string_view kOpening = "Öffne MsgBase";
constexpr std::string_view kReading = "Lese von MsgBase";
constexpr std::string_view kSearching = "Suche Origin";
constexpr std::string_view kClosing = "Schließe MsgBase";
constexpr std::string_view kClosed = "MsgBase Geschlossen";

// The second status line, or one that shows nothing when no run has made it (tests,
// benchmarks).
TInfoHandle& SecondStatusLine() {
    if (Quarn.InfoHandle2) return *Quarn.InfoHandle2;
    thread_local NullSink null_sink;
    thread_local TInfoHandle fallback(null_sink);
    return fallback;
}

// How much of an origin text stays when its address is cut off (0: nothing). Positions
// from 1: the "(" is looked for from n - 2 down to 2; blanks and code-255 blanks before it go
// with the address, down to the first byte.
std::size_t CutAddressLength(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 4) return 0;
    // Indices 1 .. n - 3.
    const void* found = memrchr(text.data() + 1, '(', n - 3);
    if (found == nullptr) return 0;
    std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\xFF')) --cut;
    return cut;
}

// Cuts a message base into lines by the line-read rule and picks out the origin lines,
// batch by batch. Lines are not copied: a kernel counts the line ends of 64 bytes at a time
// and notes where a line may begin with " *"; the prefix is compared only there. The last
// bytes of the data go one line at a time.
class OriginScanner {
public:
    // Takes at most size bytes from source.
    OriginScanner(ByteSource& source, std::int64_t size)
        : buffer_(source, kReadBytes, std::max<std::int64_t>(size, 0)),
          run_(block_scan::SelectedKernel().run) {}

    // Reads up to 250 lines. For each line that begins with the origin prefix, the rest of
    // its first 80 bytes, the address cut off, goes to origins (in line order) unless that
    // leaves nothing.
    void ReadBatch(std::vector<std::string>* origins);

    // Bytes consumed by the lines read so far.
    std::int64_t Position() const { return position_; }
    // No line is left (after a read error: no whole line).
    bool AtEnd();
    bool Failed() const { return buffer_.Failed(); }
    const std::string& Error() const { return buffer_.Error(); }

private:
    std::size_t FastLines(std::size_t budget, std::vector<std::string>* origins);
    bool SlowLine(std::vector<std::string>* origins);
    void TakeOrigin(std::int64_t start, std::size_t length, std::vector<std::string>* origins);
    // The first byte that must stay in the buffer. While fast_, position_ may lie a batch
    // back; the block scan needs its last line end and the two bytes before its next block.
    std::int64_t KeepFrom() const {
        return fast_ ? std::min(last_end_, block_ - 2) : position_ - 2;
    }

    ReadBuffer buffer_;
    block_scan::RunFn run_;
    // The start of the next line to count; while fast_, only right after a batch.
    std::int64_t position_ = 0;
    // The last line start whose prefix matched: the slow path may be handed a line that the
    // block scan has already taken.
    std::int64_t last_origin_line_ = -1;

    // The block scan, while fast_: the next block, the last byte of the lines counted, and
    // whether the line after it began after a line cut at 255 bytes and is still to be looked
    // at (see block_scan::Run).
    bool fast_ = false;
    std::int64_t block_ = 0;
    std::int64_t last_end_ = 0;
    bool unnoted_line_ = false;
    const char* found_[kFoundMax] = {};  // filled by each run of the block scan
};

void OriginScanner::ReadBatch(std::vector<std::string>* origins) {
    std::size_t lines = 0;
    while (lines < kBatchLines) {
        if (!fast_) {
            buffer_.Fill(position_ - 2, position_ + kFillAhead);
            if (buffer_.End() - position_ >= kBlockNeed) {
                fast_ = true;
                block_ = position_;
                last_end_ = position_ - 1;
                // A line after a terminator is found by its '*'; this one may not be.
                unnoted_line_ = !IsTerminator(*buffer_.At(last_end_));
            }
        }
        if (fast_) {
            lines += FastLines(kBatchLines - lines, origins);
            if (lines == kBatchLines) break;
        }
        // Too close to the end of the data for the block scan.
        if (!SlowLine(origins)) break;
        ++lines;
    }
}

// Counts budget lines from the next block on, taking origin lines; position_ then lies after
// the last. Ends the block scan (fast_ false) near the end of the data; position_ then is
// the start of the line being read, and the result tells the lines counted so far.
std::size_t OriginScanner::FastLines(std::size_t budget, std::vector<std::string>* origins) {
    std::size_t left = budget;
    while (true) {
        if (block_ + kBlockNeed > buffer_.End()) {
            buffer_.Fill(KeepFrom(), block_ + kFillAhead);
        }
        const std::int64_t available = buffer_.End() - block_;
        if (available < kBlockNeed) break;

        const char* start = buffer_.At(block_);
        const std::int64_t start_offset = block_;
        block_scan::Run run{start,
                            start + (available - kBlockNeed) + 1,
                            buffer_.At(last_end_),
                            left,
                            unnoted_line_,
                            found_,
                            0,
                            kFoundMax};
        const block_scan::Stop stop = run_(run);
        block_ = start_offset + (run.block - start);
        last_end_ = start_offset + (run.last_end - start);
        left = run.budget;
        unnoted_line_ = run.unnoted_line;
        for (std::size_t i = 0; i < run.found_count; ++i) {
            const char* line = run.found[i];
            if (std::memcmp(line, kOriginPrefix.data(), kPrefixLength) != 0) continue;
            const char* end = line_scan::FindTerminator(line + kPrefixLength, line + kStoredLine);
            TakeOrigin(start_offset + (line - start), static_cast<std::size_t>(end - line),
                       origins);
        }
        if (stop == block_scan::Stop::kBatchEnd) {
            position_ = last_end_ + 1;
            return budget;
        }
    }
    fast_ = false;
    unnoted_line_ = false;  // the line-by-line reading looks at every line
    position_ = last_end_ + 1;
    return budget - left;
}

// The line at start begins with the prefix; length is the part of it stored in the batch.
void OriginScanner::TakeOrigin(std::int64_t start, std::size_t length,
                               std::vector<std::string>* origins) {
    const std::string_view text(buffer_.At(start) + kPrefixLength, length - kPrefixLength);
    const std::size_t keep = CutAddressLength(text);
    if (keep > 0) origins->emplace_back(text.data(), keep);
    last_origin_line_ = start;
}

// Reads one line exactly by the line-read rule. False when no whole line is left.
bool OriginScanner::SlowLine(std::vector<std::string>* origins) {
    buffer_.Fill(position_ - 2, position_ + static_cast<std::int64_t>(kMaxLine) + 2);
    const auto available = static_cast<std::size_t>(buffer_.End() - position_);
    if (available == 0) return false;
    const char* line = buffer_.At(position_);
    std::size_t length = 0;
    bool unterminated = false;
    const std::size_t consumed = line_scan::SplitLine(line, available, &length, &unterminated);
    // A read error cut this line short: it does not count.
    if (unterminated && buffer_.Failed()) return false;
    if (position_ != last_origin_line_ && length >= kPrefixLength &&
        std::memcmp(line, kOriginPrefix.data(), kPrefixLength) == 0) {
        TakeOrigin(position_, std::min(length, kStoredLine), origins);
    }
    position_ += static_cast<std::int64_t>(consumed);
    return true;
}

bool OriginScanner::AtEnd() {
    buffer_.Fill(KeepFrom(), position_ + static_cast<std::int64_t>(kMaxLine) + 2);
    const auto available = static_cast<std::size_t>(buffer_.End() - position_);
    if (available == 0) return true;
    if (!buffer_.Failed()) return false;
    std::size_t length = 0;
    bool unterminated = false;
    line_scan::SplitLine(buffer_.At(position_), available, &length, &unterminated);
    return unterminated;
}

std::uint8_t PercentOf(std::int64_t position, std::int64_t size) {
    if (size <= 0) return 0;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(position * 100 / size, 0, 100));
}

std::string InCapitals(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// What ReadMsgBase and its batches share.
struct MsgBaseRead {
    TInfoHandle& info;
    OriginScanner& scanner;
    platform::HMTX mutex;
    std::int64_t size;
    StringList& list;
    std::vector<std::string> batch;  // origin texts of the batch, in line order
};

// Reads one batch, publishes the progress and appends the batch's origin texts to the list,
// the last line's first.
void ReadBlock(MsgBaseRead& read) {
    read.batch.clear();
    read.info.PUTSTR(kReading);
    const std::int64_t start = read.scanner.Position();
    read.scanner.ReadBatch(&read.batch);
    const std::int64_t position = read.scanner.Position();

    read.info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosRequestMutexSem(read.mutex, MutexTimeout)));
    Quarn.FilePercent.store(PercentOf(position, read.size));
    Quarn.BytesRead.fetch_add(position - start);
    read.info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(read.mutex)));

    read.info.PUTSTR(kSearching);
    for (auto text = read.batch.rbegin(); text != read.batch.rend(); ++text) {
        read.list.Add(std::move(*text));
    }
}

// A base not read (or not read to its end): shown last on the second line and kept among the
// run's warnings.
void ReportSkipped(TInfoHandle& info, const FileError& error) {
    const std::string text = ReadErrorText(error);
    Quarn.LastRunOutcome.AddWarning(text);
    info.PUTSTR(text);
}

}  // namespace

void CutOriginAddress(std::string& text) { text.resize(CutAddressLength(text)); }

void ReadOpenMsgBase(const std::string& file_name, ByteSource& source, std::int64_t size,
                     StringList& list) {
    TInfoHandle& info = SecondStatusLine();
    list.SetSorted(false);

    platform::HMTX mutex = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenMutexSem(kResourceMutexName, &mutex)));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosRequestMutexSem(mutex, MutexTimeout)));
    Quarn.CurrentFile.Set(InCapitals(file_name));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(mutex)));

    OriginScanner scanner(source, size);
    MsgBaseRead read{info, scanner, mutex, size, list, {}};
    // The first batch always runs, also for an empty file.
    do {
        ReadBlock(read);
        if (scanner.Failed()) continue;  // what was read whole still counts; then stop
        static_cast<void>(
            platform::DosSleep(static_cast<std::uint32_t>(std::max(Quarn.QuarnDelay, 0))));
        if (platform::StopRequested()) break;
    } while (!scanner.AtEnd());

    info.PUTSTR(kClosing);
    source.Close();
    info.PUTSTR(kClosed);
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseMutexSem(mutex)));
    if (scanner.Failed()) ReportSkipped(info, {file_name, scanner.Error()});
}

void ReadMsgBase(const std::string& file_name, StringList& list) {
    TInfoHandle& info = SecondStatusLine();
    list.SetSorted(false);
    info.PUTSTR(kOpening);

    // The file is only read, under a shared read lock: a tosser that writes the base holds
    // a write lock, and the base is read when it is done (or given up after a bounded wait).
    // The read takes the bytes up to the size found once the lock is held, so a file that
    // grows or shrinks meanwhile still ends, with a progress within 0..100.
    FileByteSource source;
    if (const std::optional<FileError> error = source.OpenLocked(file_name, info)) {
        ReportSkipped(info, *error);
        return;
    }
    ReadOpenMsgBase(file_name, source, source.Size(), list);
}

}  // namespace quarnel
