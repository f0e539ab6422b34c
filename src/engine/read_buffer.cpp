#include "engine/read_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/large_memory.h"
#include "engine/line_scan.h"

namespace quarnel {

namespace {

std::size_t PageSize() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// Stands in for the memory when the allocation failed: the two LF bytes before offset 0.
char g_no_memory[2] = {'\n', '\n'};

// The memory of the last buffer a thread released, kept for its next one: a reader of many
// files would otherwise have each file's buffer mapped, faulted in page by page and unmapped
// again, which also flushes the address caches of every processor the process runs on.
// Released when the thread ends.
struct KeptMemory {
    void* memory = nullptr;
    std::size_t bytes = 0;
    KeptMemory() = default;
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;
    ~KeptMemory() { Free(memory, bytes); }
    static void Free(void* memory, std::size_t bytes) {
        if (bytes >= kLargeBlock) {
            FreeLarge(memory, bytes);
        } else {
            std::free(memory);
        }
    }
};
thread_local KeptMemory t_kept;

void* TakeMemory(std::size_t page, std::size_t bytes) {
    if (t_kept.memory != nullptr && t_kept.bytes == bytes) {
        t_kept.bytes = 0;
        return std::exchange(t_kept.memory, nullptr);
    }
    if (bytes >= kLargeBlock) return AllocateLarge(bytes);
    void* memory = nullptr;
    return posix_memalign(&memory, page, bytes) == 0 ? memory : nullptr;
}

void GiveBack(void* memory, std::size_t bytes) {
    KeptMemory::Free(t_kept.memory, t_kept.bytes);
    t_kept.memory = memory;
    t_kept.bytes = bytes;
}

}  // namespace

ReadBuffer::ReadBuffer(ByteSource& source, std::size_t area_bytes, std::int64_t limit)
    : source_(source), limit_(limit) {
    const std::size_t page = PageSize();
    const std::size_t slack = RoundUp(kMaxKeep, page);
    area_bytes_ = RoundUp(std::max<std::size_t>(area_bytes, page), page);
    memory_bytes_ = slack + area_bytes_;
    void* memory = TakeMemory(page, memory_bytes_);
    if (memory == nullptr) {
        first_ = g_no_memory;
        first_offset_ = -2;
        exhausted_ = true;
        failed_ = true;
        error_ = Reason::System(ENOMEM);
        return;
    }
    memory_ = static_cast<char*>(memory);
    area_ = memory_ + slack;
    area_[-2] = '\n';
    area_[-1] = '\n';
    first_ = area_ - 2;
    first_offset_ = -2;
}

ReadBuffer::~ReadBuffer() {
    if (memory_ != nullptr) GiveBack(memory_, memory_bytes_);
}

void ReadBuffer::Fill(std::int64_t keep, std::int64_t until) {
    if (until <= end_offset_ || exhausted_) return;
    keep = std::clamp(keep, first_offset_, end_offset_);

    char* const area_end = area_ + area_bytes_;
    char* end = const_cast<char*>(At(end_offset_));
    const auto wanted = static_cast<std::size_t>(until - end_offset_);
    const auto room = static_cast<std::size_t>(area_end - end);
    if (room < wanted || room < area_bytes_ / 4) {
        // Move the kept tail in front of the area so that the next read starts on a page.
        const auto kept = static_cast<std::size_t>(end_offset_ - keep);
        assert(kept <= kMaxKeep);
        if (kept > kMaxKeep) {  // a caller broke its promise; never write before the memory
            failed_ = true;
            exhausted_ = true;
            error_ = Reason::System(ENOBUFS);
            return;
        }
        char* const dest = area_ - kept;
        std::memmove(dest, At(keep), kept);
        first_ = dest;
        first_offset_ = keep;
        end = area_;
    }

    while (end_offset_ < until) {
        auto n = static_cast<std::size_t>(area_end - end);
        if (limit_ >= 0) n = std::min(n, static_cast<std::size_t>(limit_ - taken_));
        if (n == 0) {
            exhausted_ = limit_ >= 0 && taken_ >= limit_;
            return;
        }
        const std::int64_t got = source_.Read(end, n);
        if (got < 0) {
            failed_ = true;
            exhausted_ = true;
            error_ = source_.Error();
            return;
        }
        if (got == 0) {
            exhausted_ = true;
            return;
        }
        end += got;
        end_offset_ += got;
        taken_ += got;
    }
}

namespace {

// One read of a line reader: large enough that the calls are few; with the room kept before
// it, one large block.
constexpr std::size_t kLineReadBytes = kLargeBlock - ReadBuffer::kMaxKeep;

}  // namespace

LineViews::LineViews(ByteSource& source) : buffer_(source, kLineReadBytes) {}

bool ReadBuffer::NoLineAt(std::int64_t offset) const {
    const auto available = static_cast<std::size_t>(end_offset_ - offset);
    if (available == 0) return true;
    if (!failed_) return false;
    // After a read error only a whole line is left to be read.
    std::size_t length = 0;
    bool unterminated = false;
    line_scan::SplitLine(At(offset), available, &length, &unterminated);
    return unterminated;
}

bool LineViews::AtEnd() {
    buffer_.Fill(position_, position_ + static_cast<std::int64_t>(line_scan::kMaxLine) + 2);
    return buffer_.NoLineAt(position_);
}

bool LineViews::Next(std::string_view* line) {
    if (AtEnd()) return false;
    const auto available = static_cast<std::size_t>(buffer_.End() - position_);
    const char* start = buffer_.At(position_);
    std::size_t length = 0;
    bool unterminated = false;
    const std::size_t consumed = line_scan::SplitLine(start, available, &length, &unterminated);
    *line = std::string_view(start, length);
    position_ += static_cast<std::int64_t>(consumed);
    return true;
}

}  // namespace quarnel
