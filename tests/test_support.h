#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase_generator.h"
#include "platform/file_error.h"

namespace quarnel::test {

// "" for no error, else "<file>: <reason>", so that a failure prints both parts.
inline std::string AsText(const std::optional<platform::FileError>& error) {
    return error ? error->file + ": " + error->reason : std::string();
}

// A fresh directory below the system's temporary directory, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures; they fail the current test on an I/O error.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Compares bytes as large files must be compared: by size and hash first; on a difference
// the message gives both sizes and hashes and the first line that differs (1-based, both
// versions cut to 120 bytes), never a diff of the whole.
//   EXPECT_TRUE(SameBytes(ReadFile(origin), expected)) << "after kill " << i;
testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

// True for a new file that a writer of the file target_name makes beside it before renaming
// it over the target: "." + target_name + "." + a suffix (not a ".lock" file, which stays).
bool IsNewFileBeside(std::string_view name, std::string_view target_name);
// Such files in dir, sorted.
std::vector<std::string> NewFilesBeside(const std::filesystem::path& dir,
                                        std::string_view target_name);

// While it lives, a write that would take a regular file past max_bytes fails with EFBIG, for
// root too (SIGXFSZ is ignored meanwhile): a full disk that tests can make.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long max_bytes = 0);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// A whole-file fcntl write lock on a file, held while the object lives, as a tosser holds one
// while it writes a message base. An open-file-description lock: it conflicts with every
// reader's lock, in this process too, and no other close in this process drops it.
class WriteLockedFile {
public:
    explicit WriteLockedFile(const std::filesystem::path& path);
    ~WriteLockedFile() { Release(); }
    WriteLockedFile(const WriteLockedFile&) = delete;
    WriteLockedFile& operator=(const WriteLockedFile&) = delete;

    int fd() const { return fd_; }  // open for reading and writing
    void Release();

private:
    int fd_ = -1;
};

// A UNIX socket bound at path (so the folder shows a socket there) until the object goes.
class BoundSocket {
public:
    explicit BoundSocket(const std::filesystem::path& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int fd_ = -1;
};

// Writes a synthetic corpus with the project's generator (tools/make_msgbase), its command's
// arguments, the output folder among them: {"--size", "2M", "--seed", "5", dir}. Fails the
// current test on bad arguments or a write error; the figures a correct harvest gives.
make_msgbase::Figures MakeMsgbase(const std::vector<std::string>& args);

}  // namespace quarnel::test
