#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/line_reader.h"

namespace quarnel {

// The block buffer behind the line readers: large reads from a byte source into page-aligned
// memory (a read into a buffer that starts a few bytes past a page boundary costs several
// times as much), addressed by absolute stream offsets.
//
// The bytes kept from an earlier fill are moved into a slack area just before the aligned
// read area, so the next read still lands on a page boundary. The two offsets before the
// first byte of the stream read as LF, so the first byte always starts a line.
class ReadBuffer {
public:
    // Bytes that may be kept across a fill (Fill's keep .. the end of the data).
    static constexpr std::size_t kMaxKeep = 4096;

    // area_bytes: the size of one read, a multiple of the page size. limit: the most bytes
    // ever taken from the source (-1: no limit).
    ReadBuffer(ByteSource& source, std::size_t area_bytes, std::int64_t limit = -1);
    ~ReadBuffer();
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // Reads until the bytes up to (not including) offset until are present, or the source
    // is exhausted. The bytes from offset keep on stay addressable; the end of the data less
    // keep must not exceed kMaxKeep when a fill has to move them (else the fill fails).
    void Fill(std::int64_t keep, std::int64_t until);

    // The byte at an absolute offset in [Begin(), End()).
    const char* At(std::int64_t offset) const { return first_ + (offset - first_offset_); }
    std::int64_t Begin() const { return first_offset_; }
    std::int64_t End() const { return end_offset_; }

    // No whole line starts at offset: the data ends there, or a read error cut short what
    // is left. Call after a Fill up to 257 bytes past offset (or the end of the data).
    bool NoLineAt(std::int64_t offset) const;

    // No byte will come any more: the end of the source, the limit or a read error.
    bool Exhausted() const { return exhausted_; }
    bool Failed() const { return failed_; }
    const Reason& Error() const { return error_; }

private:
    ByteSource& source_;
    char* memory_ = nullptr;  // owned: slack, then the aligned area
    std::size_t memory_bytes_ = 0;
    char* area_ = nullptr;
    std::size_t area_bytes_ = 0;
    std::int64_t limit_ = -1;
    std::int64_t taken_ = 0;  // bytes taken from the source so far

    const char* first_ = nullptr;  // the byte at first_offset_
    std::int64_t first_offset_ = 0;
    std::int64_t end_offset_ = 0;

    bool exhausted_ = false;
    bool failed_ = false;
    Reason error_;
};

// The lines of a byte source by the line-read rule of LineReader, handed out as views into
// the buffer instead of copies: for readers that keep the bytes elsewhere (an arena) or only
// some of them. A view stays valid until the next call.
class LineViews {
public:
    explicit LineViews(ByteSource& source);

    // The next line; false at the end of the data, and after a read error once the whole
    // lines before it have come (Failed() tells).
    bool Next(std::string_view* line);
    // No line is left.
    bool AtEnd();
    bool Failed() const { return buffer_.Failed(); }
    const Reason& Error() const { return buffer_.Error(); }

private:
    ReadBuffer buffer_;
    std::int64_t position_ = 0;  // the start of the next line
};

}  // namespace quarnel
