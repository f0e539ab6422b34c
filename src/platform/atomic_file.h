#pragma once

#include <string>
#include <string_view>

namespace quarnel::platform {

// Replaces a file so that readers and a crash only ever see the old content or the new
// content, complete: the bytes go to a new file beside the target, are flushed to disk, and
// the new file is renamed over the target. A failure leaves the target untouched.
//
// Error texts name the file and the reason ("<path>: No space left on device").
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
    int fd_ = -1;
    std::string path_;
    std::string temp_path_;
    std::string buffer_;
    std::string error_;
    bool replaced_existing_ = false;
};

// Convenience: the whole content in one call. Returns "" or an error text.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quarnel::platform
