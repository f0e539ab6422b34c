#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_errors.h"
#include "platform/file_checks.h"

namespace quarnel {

class TInfoHandle;

// Where a line reader gets its bytes: a file, or a test fixture that returns one byte per
// read or fails after N bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns the count, 0 at the end, -1 on an error (see Error()).
    virtual std::int64_t Read(char* buffer, std::size_t n) = 0;
    // Why the last read failed ("Input/output error"); the caller knows which file it was.
    virtual std::string Error() const = 0;
    // Gives the underlying file back early; reads after it fail. The default does nothing.
    virtual void Close() {}
};

// The one line-read rule of every text file of the system:
//   1. a line is the bytes up to, not including, the first CR, LF or Ctrl-Z, or up to the
//      end of the file;
//   2. the terminator is consumed; CR followed by LF is consumed whole. LF then CR is two
//      line ends: one line, then an empty one;
//   3. a line holds at most 255 bytes: after 255 bytes without a terminator the line ends
//      and the next byte is consumed as though it were the terminator, whatever it is (a CR
//      LF there is consumed whole);
//   4. a last line without a terminator counts; at the end no further line comes.
// NUL is an ordinary byte. Reads in large blocks; no per-byte virtual calls. After a read
// error the line that it cut short is not returned.
class LineReader {
public:
    explicit LineReader(ByteSource& source);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads the next line into *line; false at the end of the data. After a read error the
    // whole lines read before it still come, then false (Failed() tells).
    bool ReadLine(std::string* line);
    // Bytes consumed so far (lines and their terminators).
    std::int64_t Position() const;
    // True when no line is left (reads ahead if needed).
    bool AtEnd();
    bool Failed() const;
    std::string Error() const;

private:
    struct Impl;
    Impl* impl_;
};

// How long a reader waits for a writer's lock on a file before it gives the file up.
inline constexpr std::uint32_t kReadLockWaitMs = 3000;

// A file opened for reading, as a byte source. Only a regular file is opened (see
// platform::OpenRegularFile): a directory, device, FIFO or socket is refused at once, and
// opening never blocks. Size() is the size when it was opened.
class FileByteSource : public ByteSource {
public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::optional<FileError> Open(const std::string& path);
    // Opens and takes a shared read lock on the whole file (platform::LockForReading), so
    // that a program writing it (a tosser) and this reader exclude each other. While a
    // writer holds it, "Warte auf Freigabe von <path>" is shown once on info, and the file
    // is given up after kReadLockWaitMs with the reason kLockedByWriter (kStoppedReason on a
    // forced end of the thread). The lock goes with Close().
    std::optional<FileError> OpenLocked(const std::string& path, TInfoHandle& info);
    // The last open failed for want of a descriptor (EMFILE, ENFILE): it may succeed once
    // another file is closed.
    bool OpenLackedDescriptor() const { return platform::OutOfDescriptors(open_error_); }
    std::int64_t Size() const { return size_; }
    std::int64_t Read(char* buffer, std::size_t n) override;
    std::string Error() const override { return error_; }
    void Close() override;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::string error_;
    int open_error_ = 0;    // errno of the last open that failed; 0 after a success
    bool counted_ = false;  // counted against TestSeams::LimitOpenFiles while open
    void Uncount();
};

// Reads every line of a regular file; the lines read before an error stay in *lines. A
// forced end of the thread stops it with the reason kStoppedReason.
std::optional<FileError> ReadAllLines(const std::string& path, std::vector<std::string>* lines);

}  // namespace quarnel
