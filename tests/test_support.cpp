/*
 * Helpers the tests share: a temporary folder removed with all it holds, whole-file binary writes
 * and reads, a byte comparison that reports the first differing line, a lock and a bound socket
 * held for a test's lifetime, a lowered file-size limit, and a call into make_msgbase's parser and
 * generator. Each one reports its failures to GoogleTest through ADD_FAILURE, EXPECT or ASSERT, so
 * a helper that goes wrong fails the test that used it.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

namespace quarnel::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, so a failure to flush the bytes also counts.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    // Reads every byte, CR included. An unreadable file gives "" after the EXPECT has failed.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    const std::size_t actual_hash = std::hash<std::string_view>{}(actual);
    const std::size_t expected_hash = std::hash<std::string_view>{}(expected);
    // Sizes and hashes are also printed on failure, to tell long texts apart without dumping them.
    if (actual.size() == expected.size() && actual_hash == expected_hash && actual == expected) {
        return testing::AssertionSuccess();
    }
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto offset = static_cast<std::size_t>(a - actual.begin());
    // With no line break before offset, find_last_of returns npos, and npos + 1 wraps to 0, the
    // first line's start.
    const std::size_t line_start = actual.substr(0, offset).find_last_of("\r\n") + 1;
    // Counts '\n' only, so a lone CR starts a new shown line without raising the number.
    const std::size_t line_number =
        1 + static_cast<std::size_t>(std::count(
                actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    const auto line_at = [line_start](std::string_view bytes) {
        // "(end)" when that text ends before the differing line starts.
        if (line_start >= bytes.size()) return std::string("(end)");
        const std::string_view rest = bytes.substr(line_start);
        return testing::PrintToString(
            std::string(rest.substr(0, std::min<std::size_t>(rest.find_first_of("\r\n"), 120))));
    };
    return testing::AssertionFailure()
           << actual.size() << " bytes (hash " << actual_hash << "), expected " << expected.size()
           << " bytes (hash " << expected_hash << "); first difference at byte " << offset
           << ", line " << line_number << ":\n  actual:   " << line_at(actual)
           << "\n  expected: " << line_at(expected);
}

bool IsNewFileBeside(std::string_view name, std::string_view target_name) {
    const std::string prefix = "." + std::string(target_name) + ".";
    // For target "q.INI", ".q.INI.abc" counts, while ".q.INI." (no longer than the prefix) and
    // ".q.INI.lock" do not.
    return name.size() > prefix.size() && name.starts_with(prefix) && !name.ends_with(".lock");
}

std::vector<std::string> NewFilesBeside(const std::filesystem::path& dir,
                                        std::string_view target_name) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (IsNewFileBeside(name, target_name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

WriteLockedFile::WriteLockedFile(const std::filesystem::path& path)
    : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0) {
        ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
        return;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
    // An open-file-description lock belongs to this descriptor, so even another open of the same
    // file in this process conflicts with it. F_OFD_SETLK fails at once instead of waiting.
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
    }
}

void WriteLockedFile::Release() {
    if (fd_ >= 0) close(fd_);
    // fd_ set to -1 makes a second Release do nothing.
    fd_ = -1;
}

BoundSocket::BoundSocket(const std::filesystem::path& path)
    : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its NUL, so a path of sizeof sun_path bytes or more is
    // refused, which keeps the strcpy below in bounds.
    if (fd_ < 0 || path.string().size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "cannot make a socket at " << path;
        return;
    }
    std::strcpy(address.sun_path, path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot bind " << path << ": " << std::strerror(errno);
    }
}

BoundSocket::~BoundSocket() {
    if (fd_ >= 0) close(fd_);
}

// The limit and SIGXFSZ handler in force before, put back by the destructor.
struct FileSizeLimit::Saved {
    rlimit limit{};
    void (*handler)(int) = nullptr;
};

FileSizeLimit::FileSizeLimit(unsigned long max_bytes) : saved_(new Saved) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_->limit), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    saved_->handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_->limit;
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // again.
    limited.rlim_cur = max_bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_->limit);
    std::signal(SIGXFSZ, saved_->handler);
    delete saved_;
}

// Parses args as the make_msgbase command line and generates the message bases into its outdir. On
// a parse or generate error it records a failure and returns default Figures.
make_msgbase::Figures MakeMsgbase(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<make_msgbase::CommandLine> command =
        make_msgbase::ParseCommandLine(args, &error);
    if (!command) {
        ADD_FAILURE() << "make_msgbase arguments: " << error;
        return {};
    }
    const std::optional<make_msgbase::Figures> figures =
        make_msgbase::Generate(command->options, command->outdir, &error);
    if (!figures) {
        ADD_FAILURE() << "make_msgbase: " << error;
        return {};
    }
    return *figures;
}

}  // namespace quarnel::test
