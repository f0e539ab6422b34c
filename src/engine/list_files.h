#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_errors.h"
#include "engine/line_reader.h"
#include "platform/file_checks.h"
#include "platform/file_lock.h"

namespace quarnel {

// The exclusion file: an 8-byte header (two little-endian signed 32-bit values: the offset
// of the text section, always 8, and the offset of the state section, 8 + n), the entries as
// lines ending in CR LF, then one state byte per entry (1 unchecked: whole-text rule;
// 2 checked: contained-text rule; 3 grayed).
struct ExclusionEntry {
    std::string text;
    std::uint8_t state = 1;
    bool operator==(const ExclusionEntry&) const = default;
};

struct ExclusionFileContents {
    std::vector<std::string> texts;  // the lines before the state section, in file order
    std::string state_bytes;         // every byte after the text section, raw
    std::optional<StepError> error;  // why the file could not be read whole
};

// Reads the header, the lines while the position is below the header's second value (and
// before the end), and every remaining byte. The header's first value is not looked at.
//
// A file that cannot be opened or read, or is malformed, gives what could be read and an
// error (kReadExclusionFile or kMalformedExclusionFile):
//   - shorter than the header: nothing;
//   - second header value below 8 (negative included): no lines, every byte after the
//     header as state bytes;
//   - second header value beyond the end of the file: the lines to the end, no state bytes;
//   - a read error: the whole lines read before it (and the state bytes, if it came later);
//   - a forced end of the thread while it reads: a read error with the reason kStoppedReason.
// Only a regular file is read: a device or FIFO is refused at once.
ExclusionFileContents ReadExclusionFile(const std::string& path);
// Opens the exclusion file for reading, other processes still free to read and write it.
std::optional<StepError> OpenExclusionFile(FileByteSource* source, const std::string& path);
// Reads from an open byte source; path only names the file in error texts.
ExclusionFileContents ReadExclusionFile(ByteSource& source, const std::string& path);
// The bytes of an exclusion file holding entries in the given order. An empty list gives the
// header alone, 08 00 00 00 08 00 00 00. Entry texts must hold no CR, LF or Ctrl-Z and at
// most 255 bytes, or reading the file back gives other lines.
std::string EncodeExclusionFile(const std::vector<ExclusionEntry>& entries);
// Replaces the file atomically (kWriteExclusionFile on an error; the old file then stays as
// it was). New files that a killed writer (a list command, the setup dialog) left beside it
// are removed first, by the rule of platform::RemoveStaleTempFiles; the callers hold the
// list's lock meanwhile. When the file replaced had other names (hard links), which keep the
// old list, *warning (when given) gets kExclusionFileHardLinks; else it is emptied.
std::optional<StepError> WriteExclusionFile(const std::string& path,
                                            const std::vector<ExclusionEntry>& entries,
                                            std::optional<StepError>* warning = nullptr);

// The message-base list file: one path per line, nothing trimmed. Reading replaces *names
// with every line (empty ones included, line rules of the line reader; only a regular file
// is read); on an error the lines read before it stay. Writing gives each name followed by
// CR LF, atomically (an empty list gives a 0-byte file), after the clean-up that
// WriteExclusionFile makes, and warns of other names as it does (kBaseListHardLinks).
// Errors are kReadMessageBaseList and kWriteMessageBaseList.
std::optional<StepError> ReadMessageBaseList(const std::string& path,
                                             std::vector<std::string>* names);
std::optional<StepError> WriteMessageBaseList(const std::string& path,
                                              const std::vector<std::string>& names,
                                              std::optional<StepError>* warning = nullptr);

// The file an entry of the message-base list names. An absolute entry names itself; a
// relative one counts from the folder that holds the list file (as list_file names it), so
// that a harvest started from any folder (a cron job's "/" or home) reads the same bases. An
// empty entry stays empty: it names no file. Every place where an entry becomes a file goes
// through here; the entries themselves are stored and shown as they are.
std::string MessageBaseFileOf(const std::string& entry, const std::string& list_file);
// What is at a name, as SameFileAs compares it: looked at once, however many files it is
// compared with.
struct NameOnDisk {
    bool there = false;                              // something, a link too, is at the name
    std::optional<platform::FileIdentity> identity;  // the file it is or leads to
};
// Looks at many names, keeping the folder of the last one open while the next ones lie in it
// (a list's entries mostly share a few folders); a folder that is not there costs one look.
class NameLooker {
public:
    NameLooker() = default;
    ~NameLooker();
    NameLooker(const NameLooker&) = delete;
    NameLooker& operator=(const NameLooker&) = delete;
    NameOnDisk Look(const std::string& name);

private:
    std::string folder_;  // of the last name, open as folder_fd_
    int folder_fd_ = -1;
    int folder_errno_ = 0;  // why folder_ could not be opened
};

// SameFile(other, file) for one file and many others, as a list of many entries asks it:
// one look at each other name, and the links of a missing name followed only where they could
// lead to the file.
class SameFileAs {
public:
    explicit SameFileAs(std::string file);
    bool operator()(const std::string& other);
    // The same with other already looked at (NameLooker), so that one look serves several
    // files.
    bool Matches(const std::string& other, const NameOnDisk& seen) const;

private:
    std::string file_;
    std::optional<platform::FileIdentity> identity_;  // of the file, when it exists
    std::optional<std::string> target_;  // where a write would go, when it does not exist
    NameLooker looker_;
};

// ReadMessageBaseList with each line replaced by the file it names (MessageBaseFileOf).
std::optional<StepError> ReadMessageBaseFiles(const std::string& list_file,
                                              std::vector<std::string>* files);

// A change of a list file (a list command, the setup dialog's OK) reads the list, changes it
// and writes it back; a second change meanwhile would write back what it read and drop the
// first one's entries. So every change holds an flock on the lock file beside the list's
// real file (links followed as a write follows them) from before it reads until after it
// writes, waiting up to kListLockWaitMs for another holder; waiting() is called once when it
// has to wait. Meanwhile, and after kBusy, lock->Holder() tells which process holds the list
// where the system says so.
inline constexpr std::uint32_t kListLockWaitMs = 10000;
enum class ListLock {
    kTaken,        // *lock is held
    kBadTarget,    // the list could not be written there (*error says why)
    kBadLockFile,  // the lock file cannot be used (*error names it and says why)
    kBusy,         // another change kept the list for the whole wait, or a forced end came
};
ListLock LockListForChange(const std::string& path, platform::LockFile* lock,
                           const std::function<void()>& waiting, FileError* error);

}  // namespace quarnel
