#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::platform {

// Replaces a file so that readers and a crash only ever see the old content or the new
// content, complete: the bytes go to a new file beside the target, are flushed to disk, and
// the new file is renamed over the target. A failure leaves the target untouched.
//
// The new file is named "." + the target's name + a random suffix, in the target's
// directory; it gets the target's permission bits (and, where allowed, its owner), or for
// a new target 0666 less the umask. A target the caller may not write is refused
// ("Permission denied") as a direct write would be, although the rename could replace it.
// When the target is a symbolic link, the file it points to is replaced and the link
// stays. Writes are buffered (1 MiB). Syncing the directory after the rename is best
// effort: once the rename has happened the target is replaced.
//
// Error texts name the file and the reason ("<path>: No space left on device"); <path> is
// the path as the caller gave it. One writer is used by one thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // Abort() unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the new file beside path. Returns "" or an error text.
    std::string Open(const std::string& path);
    // Buffered; the first failure is kept and returned by Commit().
    void Write(std::string_view bytes);
    // Flushes, syncs and renames over the target (and syncs the directory). Returns "" or
    // an error text; on an error the new file is removed and the target is unchanged.
    std::string Commit();
    // Removes the new file; the target stays as it was.
    void Abort();
    // True when the target existed when Commit() replaced it.
    bool ReplacedExisting() const { return replaced_existing_; }

private:
    void Flush();
    void WriteAll(std::string_view bytes);
    void Fail(int error);

    int fd_ = -1;
    std::string path_;         // as given to Open(), for error texts
    std::string target_path_;  // the file that is replaced (symbolic links resolved)
    std::string temp_path_;
    std::string buffer_;
    std::string error_;
    bool replaced_existing_ = false;
};

// Removes the new files that writers of path left behind when their process was killed
// before it could commit or abort (".<name>.XXXXXX" beside the target). Only for a caller
// that knows no other writer of path is at work. Returns how many were removed.
std::size_t RemoveStaleTempFiles(const std::string& path);

// Convenience: the whole content in one call. Returns "" or an error text.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Sets SIGXFSZ to be ignored, so that a write beyond the file-size limit (RLIMIT_FSIZE)
// fails with "File too large" instead of ending the process. Process-wide; commands that
// write files call it once at start-up.
void IgnoreFileSizeSignal();

}  // namespace quarnel::platform
