#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_checks.h"
#include "platform/file_error.h"

namespace quarnel::platform {

// The checks a writer makes before it writes path: *target the file it would replace
// (ResolveWriteTarget), which must be a regular file or missing (CheckWriteTarget; *exists
// tells which). A name ending in '/' names no file: "Not a directory" when a file stands
// before the '/' (the system's reason for such a path), else "Is a directory". Errors name
// path.
std::optional<FileError> FindWriteTarget(const std::string& path, std::string* target,
                                         bool* exists);

// Replaces a file so that readers and a crash only ever see the old content or the new
// content, complete: the bytes go to a new file beside the target, are flushed to disk, and
// the new file is renamed over the target. A failure leaves the target untouched. Every
// file the program writes goes through this class.
//
// The target must be a regular file or missing: a directory, device, FIFO or socket is
// refused. Symbolic links are followed by the rule of ResolveWriteTarget (no link planted
// by another user in a world-writable sticky folder), and the file a link points to is
// replaced in its own folder while the link stays. That folder is opened once the checks
// are done, and every later step is taken in the open folder, so that a folder of the path
// swapped for a link after the checks leads the write nowhere else: a folder whose name the
// kernel no longer gives as the one found is refused with kChangedMeanwhile. A target the
// caller may not write is refused ("Permission denied") as a direct write would be,
// although the rename could replace it.
//
// The new file is named "." + the target's name (CompanionStem) + ".quarnel-" + 12 random
// letters and digits + ".tmp", in the target's folder, and the writer holds an exclusive flock on
// it for as long as it lives; that is how RemoveStaleTempFiles tells a killed writer's file from a
// live one. It gets the target's permission bits (and, where allowed, its owner), or for a
// new target 0666 less the umask. Writes are buffered (1 MiB). Syncing the folder after the
// rename is best effort: once the rename has happened the target is replaced.
//
// Errors name the file as the caller gave it. One writer is used by one thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // Abort() unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Checks the target and creates the new file beside it.
    std::optional<FileError> Open(const std::string& path);
    // Commit() replaces the target only if it is still this file, unchanged (an entry that
    // is not the file loaded, or a changed size or modification time, is refused with
    // kChangedMeanwhile). The check is made just before the rename.
    void RequireUnchanged(const FileIdentity& loaded) {
        requirement_ = Requirement::kUnchanged;
        required_ = loaded;
    }
    // Commit() only creates the target: one that has appeared meanwhile is kept, and the
    // commit is refused with kChangedMeanwhile.
    void RequireAbsent() { requirement_ = Requirement::kAbsent; }
    // Gives the new file an extended attribute (name in the "user." space) as it is
    // committed. Best effort: a file system without them gets the file without it.
    void SetAttribute(std::string name, std::string value) {
        attribute_name_ = std::move(name);
        attribute_value_ = std::move(value);
    }
    // Buffered; the first failure is kept and returned by Commit().
    void Write(std::string_view bytes);
    // Flushes, syncs and renames over the target (and syncs the folder). On an error the new
    // file is removed and the target is unchanged.
    std::optional<FileError> Commit();
    // Removes the new file; the target stays as it was.
    void Abort();
    // True when the target existed when Commit() replaced it.
    bool ReplacedExisting() const { return replaced_existing_; }
    // How many names (hard links) the replaced target had; 0 when there was none. The
    // others keep the old content: the rename gives only this name the new file.
    std::uint64_t ReplacedLinkCount() const { return replaced_links_; }
    // The file the last successful Commit() put in place.
    const std::optional<FileIdentity>& Committed() const { return committed_; }

private:
    enum class Requirement { kNone, kUnchanged, kAbsent };

    bool Replace();
    void Flush();
    void WriteAll(std::string_view bytes);
    void Fail(int error);
    void Fail(Reason reason);

    int fd_ = -1;
    int dir_fd_ = -1;          // the target's folder, open from Open() to the end
    std::string path_;         // as given to Open(), for error texts
    std::string target_path_;  // the file that is replaced (symbolic links resolved)
    std::string target_name_;  // its name in dir_fd_
    std::string temp_name_;    // the new file's name in dir_fd_
    std::string buffer_;
    std::string attribute_name_;  // none when empty
    std::string attribute_value_;
    std::uint64_t written_ = 0;       // bytes written to the new file
    std::uint64_t sync_started_ = 0;  // the bytes before this offset are on their way out
    std::optional<FileError> error_;
    Requirement requirement_ = Requirement::kNone;
    FileIdentity required_;
    std::optional<FileIdentity> committed_;
    bool replaced_existing_ = false;
    std::uint64_t replaced_links_ = 0;
};

// The reason Commit() gives when the target is no longer the file that was loaded.
inline constexpr Msg kChangedMeanwhile = Msg("was changed during the run");

// Removes the new files that writers of path left behind when their process was killed
// before it could commit or abort: only regular files named exactly as a writer names them
// whose flock it can take (a live writer holds its own). Nothing else is touched, however
// its name looks. Returns how many were removed.
std::size_t RemoveStaleTempFiles(const std::string& path);

namespace internal {
// For tests: hook runs in AtomicFileWriter::Open() after the target has been found and
// checked, before its folder is opened (an empty function for none).
void SetAfterWriteTargetFound(std::function<void()> hook);
}  // namespace internal

// Convenience: the whole content in one call.
std::optional<FileError> ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Sets SIGXFSZ to be ignored, so that a write beyond the file-size limit (RLIMIT_FSIZE)
// fails with "File too large" instead of ending the process. Process-wide; commands that
// write files call it once at start-up.
void IgnoreFileSizeSignal();

}  // namespace quarnel::platform
