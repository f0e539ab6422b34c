#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

// Where a line reader gets its bytes: a file, or a test fixture that returns one byte per
// read or fails after N bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns the count, 0 at the end, -1 on an error (see Error()).
    virtual std::int64_t Read(char* buffer, std::size_t n) = 0;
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

// A file opened for reading, as a byte source. Open() returns "" or an error text naming the
// file and the reason ("<path>: <reason>": missing, no permission, a directory). Opening never
// blocks, not even on a FIFO without a writer. Size() is the size when it was opened.
class FileByteSource : public ByteSource {
public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::string Open(const std::string& path);
    std::int64_t Size() const { return size_; }
    std::int64_t Read(char* buffer, std::size_t n) override;
    std::string Error() const override { return error_; }
    void Close() override;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::string path_;
    std::string error_;
};

// Reads every line of a file. Returns "" or an error text; the lines read before an error
// stay in *lines.
std::string ReadAllLines(const std::string& path, std::vector<std::string>* lines);

}  // namespace quarnel
