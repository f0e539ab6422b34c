#include "engine/origin_extraction.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/block_scan.h"
#include "engine/line_reader.h"
#include "engine/line_scan.h"
#include "engine/progress_texts.h"
#include "engine/read_buffer.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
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

namespace text = progress_text;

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

// The origin texts of one batch, in line order: their bytes copied one after the other
// (the read buffer may move them before the batch ends), so a batch allocates nothing once
// the first batches have sized the storage.
class BatchTexts {
public:
    void Clear() {
        bytes_.clear();
        ends_.clear();
    }
    void Append(std::string_view text) {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
    }
    // The texts, the last line's first; views into this object until the next change.
    void LastFirst(std::vector<std::string_view>* texts) const {
        texts->clear();
        for (std::size_t i = ends_.size(); i-- > 0;) {
            const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
            texts->push_back(std::string_view(bytes_).substr(begin, ends_[i] - begin));
        }
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;  // where each text's bytes end
};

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
    void ReadBatch(BatchTexts* origins);

    // Bytes consumed by the lines read so far.
    std::int64_t Position() const { return position_; }
    // No line is left (after a read error: no whole line).
    bool AtEnd();
    bool Failed() const { return buffer_.Failed(); }
    const Reason& Error() const { return buffer_.Error(); }

private:
    std::size_t FastLines(std::size_t budget, BatchTexts* origins);
    bool SlowLine(BatchTexts* origins);
    void TakeOrigin(std::int64_t start, std::size_t length, BatchTexts* origins);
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

void OriginScanner::ReadBatch(BatchTexts* origins) {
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
std::size_t OriginScanner::FastLines(std::size_t budget, BatchTexts* origins) {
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
void OriginScanner::TakeOrigin(std::int64_t start, std::size_t length, BatchTexts* origins) {
    const std::string_view text(buffer_.At(start) + kPrefixLength, length - kPrefixLength);
    const std::size_t keep = CutAddressLength(text);
    if (keep > 0) origins->Append(text.substr(0, keep));
    last_origin_line_ = start;
}

// Reads one line exactly by the line-read rule. False when no whole line is left.
bool OriginScanner::SlowLine(BatchTexts* origins) {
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
    return buffer_.NoLineAt(position_);
}

class RunValuesProgress : public MsgBaseProgress {
public:
    void Opened(const std::string& file_name) override {
        Quarn.CurrentFile.Set(CurrentFileText(file_name));
    }
    // Waits for the mutex (at most MutexTimeout) after every batch, as the coordinator's
    // pacing of a run with pauses relies on.
    void BatchRead(TInfoHandle& info, platform::HMTX mutex, std::int64_t position,
                   std::int64_t size, std::int64_t batch_bytes) override {
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosRequestMutexSem(mutex, MutexTimeout)));
        Quarn.FilePercent.store(FilePercentOf(position, size));
        Quarn.BytesRead.fetch_add(batch_bytes);
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(mutex)));
    }
};

// What ReadMsgBase and its batches share.
template <typename Target>
struct MsgBaseRead {
    TInfoHandle& info;
    MsgBaseProgress& progress;
    OriginScanner& scanner;
    platform::HMTX mutex;
    std::int64_t size;
    Target& target;
    BatchTexts batch;                          // origin texts of the batch, in line order
    std::vector<std::string_view> last_first;  // the same, the last line's first
};

void AddTo(StringList& list, std::span<const std::string_view> texts) {
    for (const std::string_view text : texts) list.Add(text);
}
void AddTo(DistinctTexts& distinct, std::span<const std::string_view> texts) {
    distinct.AddEach(texts);
}

// Reads one batch, publishes the progress and hands the batch's origin texts to the target,
// the last line's first.
template <typename Target>
void ReadBlock(MsgBaseRead<Target>& read) {
    read.batch.Clear();
    read.info.PUTSTR(Tr(text::kReadingMsgBase));
    const std::int64_t start = read.scanner.Position();
    read.scanner.ReadBatch(&read.batch);
    const std::int64_t position = read.scanner.Position();

    read.progress.BatchRead(read.info, read.mutex, position, read.size, position - start);

    read.info.PUTSTR(Tr(text::kSearchingOrigins));
    read.batch.LastFirst(&read.last_first);
    AddTo(read.target, read.last_first);
}

// TestSeams::FailReadOf: written only while no run exists.
std::string& FailingRead() {
    static std::string file_name;
    return file_name;
}
// A base not read (or not read to its end): shown last on the second line and kept among the
// run's warnings.
void ReportSkipped(TInfoHandle& info, const FileError& error) {
    const std::string text = ReadErrorText(error);
    Quarn.LastRunOutcome.AddWarning(text, error);
    info.PUTSTR(text);
}

template <typename Target>
void ReadOpen(const std::string& file_name, ByteSource& source, std::int64_t size, Target& target,
              TInfoHandle& info, MsgBaseProgress& progress) {
    platform::HMTX mutex = 0;
    // Closed however the read ends: a handle left open by a failure (out of memory) would
    // keep the name taken and every later run in this process refused.
    struct CloseOnExit {
        platform::HMTX& mutex;
        ~CloseOnExit() {
            if (mutex != 0) static_cast<void>(platform::DosCloseMutexSem(mutex));
        }
    } close_on_exit{mutex};
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenMutexSem(kResourceMutexName, &mutex)));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosRequestMutexSem(mutex, MutexTimeout)));
    progress.Opened(file_name);
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(mutex)));
    if (!FailingRead().empty() && file_name == FailingRead()) throw std::bad_alloc();

    OriginScanner scanner(source, size);
    MsgBaseRead<Target> read{info, progress, scanner, mutex, size, target, {}, {}};
    // The first batch always runs, also for an empty file.
    do {
        ReadBlock(read);
        if (scanner.Failed()) continue;  // what was read whole still counts; then stop
        static_cast<void>(
            platform::DosSleep(static_cast<std::uint32_t>(std::max(Quarn.QuarnDelay, 0))));
        if (platform::StopRequested()) break;
    } while (!scanner.AtEnd());

    info.PUTSTR(Tr(text::kClosingMsgBase));
    source.Close();
    info.PUTSTR(Tr(text::kMsgBaseClosed));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseMutexSem(std::exchange(mutex, 0))));
    if (scanner.Failed()) ReportSkipped(info, {file_name, scanner.Error()});
}

template <typename Target>
void Read(const std::string& file_name, Target& target, TInfoHandle& info,
          MsgBaseProgress& progress) {
    info.PUTSTR(Tr(text::kOpeningMsgBase));

    // The file is only read, under a shared read lock: a tosser that writes the base holds
    // a write lock, and the base is read when it is done (or given up after a bounded wait).
    // The read takes the bytes up to the size found once the lock is held, so a file that
    // grows or shrinks meanwhile still ends, with a progress within 0..100.
    FileByteSource source;
    std::optional<FileError> error = source.OpenLocked(file_name, info);
    while (error && source.OpenLackedDescriptor() && progress.DescriptorFreed()) {
        error = source.OpenLocked(file_name, info);
    }
    if (error) {
        ReportSkipped(info, *error);
        return;
    }
    ReadOpen(file_name, source, source.Size(), target, info, progress);
}

}  // namespace

void CutOriginAddress(std::string& text) { text.resize(CutAddressLength(text)); }

std::uint8_t FilePercentOf(std::int64_t position, std::int64_t size) {
    if (size <= 0) return 0;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(position * 100 / size, 0, 100));
}

std::string CurrentFileText(std::string file_name) { return file_name; }

bool IsRoutineReadText(std::string_view text) {
    for (const Msg routine : {text::kOpeningMsgBase, text::kReadingMsgBase, text::kSearchingOrigins,
                              text::kClosingMsgBase, text::kMsgBaseClosed}) {
        if (text == Tr(routine)) return true;
    }
    return false;
}

MsgBaseProgress& RunProgress() {
    static RunValuesProgress progress;
    return progress;
}

void ReadOpenMsgBase(const std::string& file_name, ByteSource& source, std::int64_t size,
                     StringList& list) {
    list.SetSorted(false);
    ReadOpen(file_name, source, size, list, SecondStatusLine(), RunProgress());
}

void ReadMsgBase(const std::string& file_name, StringList& list) {
    list.SetSorted(false);
    Read(file_name, list, SecondStatusLine(), RunProgress());
}

void ReadMsgBase(const std::string& file_name, DistinctTexts& texts, TInfoHandle& info,
                 MsgBaseProgress& progress) {
    Read(file_name, texts, info, progress);
}

void TestSeams::FailReadOf(std::string file_name) {
    assert(!Quarn.RunExists.load());
    FailingRead() = std::move(file_name);
}

}  // namespace quarnel
