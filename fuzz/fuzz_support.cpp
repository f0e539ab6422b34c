/*
 * Provides the fuzzers' shared helpers: one scratch folder per process, made on first use and
 * removed at exit, an input file kept in memory and rewritten for each input, a check that aborts
 * with a message, and repetition of a byte pattern. Setup() must run before the semaphore folder
 * is needed, since it points QUARNEL_SEM_DIR into the scratch folder.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quarnel::fuzz {

namespace {

// Uses /dev/shm when it is a writable folder, else the system temporary folder; aborts when no
// folder can be made.
std::string MakeScratchDir() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0) {
        base = std::filesystem::temp_directory_path(ec);
    }
    std::string pattern = (base / "quarnel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void RemoveScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

}  // namespace

// Made on the first call and kept for the whole process.
const std::string& ScratchDir() {
    static const std::string dir = MakeScratchDir();
    return dir;
}

// Runs its work once per process: the folder is removed at exit, and QUARNEL_SEM_DIR is set to a
// sem folder inside it unless the environment already sets it.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = ScratchDir();
    std::atexit(RemoveScratchDir);
    if (std::getenv("QUARNEL_SEM_DIR") == nullptr) {
        setenv("QUARNEL_SEM_DIR", (dir + "/sem").c_str(), 1);
    }
}

// The file lives only in memory; the /proc/self/fd path lets code that opens files by name read
// it.
InputFile::InputFile() {
    fd_ = memfd_create("quarnel-fuzz-input", 0);
    Check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

// Truncates first so a shorter input leaves no old bytes, then writes at explicit offsets,
// retrying short writes.
void InputFile::Set(std::string_view bytes) {
    Check(ftruncate(fd_, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        Check(n > 0, "pwrite");
        done += static_cast<std::size_t>(n);
    }
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Appends whole copies until the length reaches n, so the result can be up to one copy longer than
// n; an empty pattern gives an empty string.
std::string Repeated(std::string_view bytes, std::size_t n) {
    std::string out;
    if (bytes.empty()) return out;
    out.reserve(n + bytes.size());
    while (out.size() < n) out.append(bytes);
    return out;
}

}  // namespace quarnel::fuzz
