/*
 * Reads and writes the exclusion file and the message-base list, and finds whether two names are
 * one file. The exclusion file is an 8-byte header whose second little-endian 32-bit word is where
 * the state section starts, then CR LF ended texts read through LineReader, then one state byte
 * per entry. ReadExclusionFile rebuilds the state section from the bytes the line reader fetched
 * ahead plus the rest of the source. Both lists are written through WriteList into an
 * AtomicFileWriter; NameLooker caches a folder descriptor between looks, SameFileAs compares by
 * identity or by write target, and LockListForChange takes the lock file beside a list's write
 * target.
 */
#include "engine/list_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_checks.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

// Two 32-bit little-endian words: the start of the texts, then the start of the state bytes.
constexpr std::int64_t kHeaderSize = 8;

inline constexpr Msg kShortHeader = Msg("only {bytes} bytes, the header needs 8");
inline constexpr Msg kNegativeStateOffset = Msg("start of the state bytes {offset} is negative");
inline constexpr Msg kStateOffsetInHeader =
    Msg("start of the state bytes {offset} lies in the header");
inline constexpr Msg kStateOffsetPastEnd =
    Msg("start of the state bytes {offset} lies past the end of the file {size}");

// Errors of reading carry kReadExclusionFile, errors of content kMalformedExclusionFile, so
// callers can tell a failing disk from a bad file.
StepError ReadError(const std::string& path, Reason reason) {
    return {FileStep::kReadExclusionFile, {path, std::move(reason)}};
}

StepError Malformed(const std::string& path, Reason reason) {
    return {FileStep::kMalformedExclusionFile, {path, std::move(reason)}};
}

// A writer's or reader's error, with what failed.
std::optional<StepError> As(FileStep what, std::optional<FileError> error) {
    if (!error) return std::nullopt;
    return StepError{what, std::move(*error)};
}

// bytes[3] is shifted in first, so {0x10, 0, 0, 0} gives 16; a set top bit in bytes[3] gives a
// negative value, which ReadExclusionFile reports as kNegativeStateOffset.
std::int32_t DecodeInt32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int32_t>(value);
}

// Low byte first, the inverse of DecodeInt32: 8 is written as {8, 0, 0, 0}.
void AppendInt32(std::string* out, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<char>(bits & 0xFFu));
        bits >>= 8;
    }
}

// Passes the bytes on to the line reader and keeps them: the line reader reads ahead in
// blocks, and the bytes it has fetched but not consumed are the start of the state section.
class RecordingSource : public ByteSource {
public:
    explicit RecordingSource(ByteSource& inner) : inner_(inner) {}
    std::int64_t Read(char* buffer, std::size_t n) override {
        const std::int64_t got = inner_.Read(buffer, n);
        // Only positive counts are kept, so an end or an error adds nothing; the recording holds
        // every byte passed on, the whole text section included.
        if (got > 0) recorded_.append(buffer, static_cast<std::size_t>(got));
        return got;
    }
    Reason Error() const override { return inner_.Error(); }
    void Close() override { inner_.Close(); }
    const std::string& recorded() const { return recorded_; }

private:
    ByteSource& inner_;
    std::string recorded_;
};

// Reads until n bytes are there, the end comes or the source fails. Returns the count or
// -1 on an error.
std::int64_t ReadFully(ByteSource& source, char* buffer, std::size_t n) {
    std::size_t have = 0;
    // Read may return fewer bytes than asked: a source giving one byte per read takes 8 rounds to
    // fill the header.
    while (have < n) {
        const std::int64_t got = source.Read(buffer + have, n - have);
        if (got < 0) return -1;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(have);
}

// Appends every byte up to the end. Returns false on a read error or a forced end.
bool ReadRest(ByteSource& source, std::string* out, bool* stopped) {
    char buffer[65536];
    while (true) {
        // The stop is checked before each block of up to 64 KiB; bytes already appended stay in
        // *out.
        if (platform::StopRequested()) {
            *stopped = true;
            return false;
        }
        const std::int64_t got = source.Read(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        out->append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

ExclusionFileContents ReadExclusionFile(ByteSource& source, const std::string& path) {
    ExclusionFileContents contents;
    char header[kHeaderSize];
    const std::int64_t header_bytes = ReadFully(source, header, sizeof header);
    if (header_bytes < 0) {
        contents.error = ReadError(path, source.Error());
        return contents;
    }
    // A file of fewer than 8 bytes is malformed, not unreadable: a 5-byte file reports "only 5
    // bytes".
    if (header_bytes < kHeaderSize) {
        contents.error =
            Malformed(path, Reason(kShortHeader, {{"bytes", std::to_string(header_bytes)}}));
        return contents;
    }
    // The offset counts from the start of the file, header included; header bytes 0 to 3 are not
    // used.
    const std::int64_t state_offset = DecodeInt32(header + 4);

    RecordingSource recorder(source);
    std::int64_t consumed = 0;  // bytes after the header that the lines took
    bool failed = false;
    // With an offset below 8 no line is read; every byte after the header becomes a state byte,
    // and the offset is reported as malformed below.
    if (state_offset >= kHeaderSize) {
        LineReader reader(recorder);
        std::string line;
        // A line is consumed whole, so the last one may end past the offset: with offset 10, "abc"
        // CR LF brings 8 + 5 = 13 and the loop stops; the state bytes are then taken from byte 13.
        while (kHeaderSize + reader.Position() < state_offset && !reader.AtEnd()) {
            if (!reader.ReadLine(&line)) break;
            contents.texts.push_back(line);
        }
        consumed = reader.Position();
        failed = reader.Failed();
    }
    // What the line reader fetched beyond the last line is the start of the state section,
    // unless a read error cut the text section short.
    const std::string& recorded = recorder.recorded();
    // E.g. one entry "abc": the header says 13, and the reader's first block may fetch all 6 bytes
    // after the header; consumed is 5, so recorded[5] becomes the one state byte.
    const bool text_section_done = kHeaderSize + consumed >= state_offset;
    if (text_section_done && static_cast<std::size_t>(consumed) < recorded.size()) {
        contents.state_bytes.assign(recorded, static_cast<std::size_t>(consumed));
    }
    // The texts read before the error stay in contents.texts.
    if (failed) {
        contents.error = ReadError(path, recorder.Error());
        return contents;
    }
    bool stopped = false;
    // The rest is read from the source itself: the line reader is gone, and what it fetched is
    // already in state_bytes.
    if (!ReadRest(source, &contents.state_bytes, &stopped)) {
        contents.error = ReadError(path, stopped ? Reason(kStoppedReason) : source.Error());
        return contents;
    }

    // The size is counted from the bytes read, so the check works for any ByteSource, not just
    // files.
    const std::int64_t file_size =
        kHeaderSize + consumed + static_cast<std::int64_t>(contents.state_bytes.size());
    const std::string offset = std::to_string(state_offset);
    // These checks come after the reading, so a malformed file still returns whatever texts and
    // state bytes it had alongside the error.
    if (state_offset < 0) {
        contents.error = Malformed(path, Reason(kNegativeStateOffset, {{"offset", offset}}));
    } else if (state_offset < kHeaderSize) {
        contents.error = Malformed(path, Reason(kStateOffsetInHeader, {{"offset", offset}}));
    } else if (state_offset > file_size) {
        contents.error = Malformed(
            path,
            Reason(kStateOffsetPastEnd, {{"offset", offset}, {"size", std::to_string(file_size)}}));
    }
    return contents;
}

std::optional<StepError> OpenExclusionFile(FileByteSource* source, const std::string& path) {
    return As(FileStep::kReadExclusionFile, source->Open(path));
}

ExclusionFileContents ReadExclusionFile(const std::string& path) {
    FileByteSource source;
    ExclusionFileContents contents;
    // A failed open is reported as a read error of the exclusion file.
    contents.error = OpenExclusionFile(&source, path);
    if (contents.error) return contents;
    return ReadExclusionFile(source, path);
}

std::string EncodeExclusionFile(const std::vector<ExclusionEntry>& entries) {
    std::int64_t text_size = 0;
    for (const ExclusionEntry& entry : entries) {
        // Each entry takes its text plus CR LF: entries "ab" and "c" give 4 + 3 = 7, state bytes
        // at 15, a file of 17 bytes.
        text_size += static_cast<std::int64_t>(entry.text.size()) + 2;
    }
    std::string bytes;
    // The reserve is the exact size: header, texts with CR LF, one state byte per entry.
    bytes.reserve(static_cast<std::size_t>(kHeaderSize + text_size) + entries.size());
    AppendInt32(&bytes, static_cast<std::int32_t>(kHeaderSize));
    AppendInt32(&bytes, static_cast<std::int32_t>(kHeaderSize + text_size));
    for (const ExclusionEntry& entry : entries) {
        bytes += entry.text;
        bytes += "\r\n";
    }
    for (const ExclusionEntry& entry : entries) {
        bytes.push_back(static_cast<char>(entry.state));
    }
    return bytes;
}

namespace {

// Writes a list through write(writer) after the clean-up, and tells of other names.
template <typename WriteBytes>
std::optional<StepError> WriteList(const std::string& path, FileStep what, FileStep other_names,
                                   std::optional<StepError>* warning, WriteBytes write) {
    // Reset first, so an error return leaves no warning from an earlier call.
    if (warning) warning->reset();
    // The clean-up result is ignored; a failed clean-up does not stop the write.
    static_cast<void>(platform::RemoveStaleTempFiles(path));
    platform::AtomicFileWriter writer;
    std::optional<FileError> error = writer.Open(path);
    if (!error) {
        // Bytes are written only after a successful open, and an error from Commit is reported
        // like one from Open.
        write(writer);
        error = writer.Commit();
    }
    if (error) return StepError{what, std::move(*error)};
    // The warning about other names of the file is given only after a successful commit, from the
    // writer's count of replaced links.
    if (warning) *warning = OtherNamesWarning(other_names, path, writer.ReplacedLinkCount());
    return std::nullopt;
}

}  // namespace

std::optional<StepError> WriteExclusionFile(const std::string& path,
                                            const std::vector<ExclusionEntry>& entries,
                                            std::optional<StepError>* warning) {
    return WriteList(path, FileStep::kWriteExclusionFile, FileStep::kExclusionFileHardLinks,
                     warning, [&entries](platform::AtomicFileWriter& writer) {
                         writer.Write(EncodeExclusionFile(entries));
                     });
}

std::optional<StepError> ReadMessageBaseList(const std::string& path,
                                             std::vector<std::string>* names) {
    // Cleared so lines of an earlier call do not mix in; on a read error the lines read before it
    // stay.
    names->clear();
    return As(FileStep::kReadMessageBaseList, ReadAllLines(path, names));
}

std::optional<StepError> WriteMessageBaseList(const std::string& path,
                                              const std::vector<std::string>& names,
                                              std::optional<StepError>* warning) {
    return WriteList(path, FileStep::kWriteMessageBaseList, FileStep::kBaseListHardLinks, warning,
                     [&names](platform::AtomicFileWriter& writer) {
                         for (const std::string& name : names) {
                             writer.Write(name);
                             writer.Write("\r\n");
                         }
                     });
}

// "bases/a.sqd" in "/etc/q/list.txt" becomes "/etc/q/bases/a.sqd"; an empty entry, an absolute
// one, or a list file name without '/' leaves the entry as it is.
std::string MessageBaseFileOf(const std::string& entry, const std::string& list_file) {
    if (entry.empty() || entry.front() == '/') return entry;
    const std::size_t slash = list_file.rfind('/');
    if (slash == std::string::npos) return entry;
    return list_file.substr(0, slash + 1) + entry;
}

NameLooker::~NameLooker() {
    if (folder_fd_ >= 0) close(folder_fd_);
}

NameOnDisk NameLooker::Look(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? "." : std::string_view(name).substr(0, slash + 1);
    // The descriptor is reused while names share their folder text, so sorted names of one folder
    // open it once.
    if (folder != folder_) {
        if (folder_fd_ >= 0) close(folder_fd_);
        folder_ = folder;
        folder_fd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        folder_errno_ = folder_fd_ < 0 ? errno : 0;
    }
    NameOnDisk seen;
    // Nothing can be in a folder that is not there; any other failure (no descriptor left)
    // leaves the look to the name itself.
    if (folder_fd_ < 0 && (folder_errno_ == ENOENT || folder_errno_ == ENOTDIR)) return seen;
    const char* const last = name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    struct stat entry {};
    // The link itself is looked at, so a link that leads nowhere still counts as there; for a link
    // the identity comes from IdentityOfPath on the full name rather than from the link's own
    // inode.
    seen.there = folder_fd_ >= 0 ? fstatat(folder_fd_, last, &entry, AT_SYMLINK_NOFOLLOW) == 0
                                 : lstat(name.c_str(), &entry) == 0;
    if (seen.there && S_ISLNK(entry.st_mode)) {
        seen.identity = platform::IdentityOfPath(name);
    } else if (seen.there) {
        seen.identity = platform::FileIdentity{static_cast<std::uint64_t>(entry.st_dev),
                                               static_cast<std::uint64_t>(entry.st_ino)};
    }
    return seen;
}

SameFileAs::SameFileAs(std::string file) : file_(std::move(file)) {
    // An empty name never matches anything; the identity is looked up once here.
    if (file_.empty()) return;
    identity_ = platform::IdentityOfPath(file_);
    std::string target;
    // A write target is resolved only for a name with no identity; a false result of
    // ResolveWriteTarget is taken as success.
    if (!identity_ && !platform::ResolveWriteTarget(file_, &target)) target_ = std::move(target);
}

bool SameFileAs::operator()(const std::string& other) {
    if (file_.empty() || other.empty()) return false;
    return Matches(other, looker_.Look(other));
}

bool SameFileAs::Matches(const std::string& other, const NameOnDisk& seen) const {
    if (file_.empty() || other.empty()) return false;
    // When either side has an identity, both must have one and they must be equal; an existing
    // name never equals a missing one.
    if (seen.identity || identity_) {
        return seen.identity && identity_ && seen.identity->SameFileAs(*identity_);
    }
    if (!target_) return false;
    // Neither exists: the same when a write to either goes to the same place. A missing name
    // that is no link keeps its last part there, so only such a name needs resolving.
    const std::string_view last = std::string_view(other).substr(other.rfind('/') + 1);
    // A missing name that is no link keeps its last part as its write target, so a differing last
    // part rules it out without resolving.
    if (!seen.there && last != std::string_view(*target_).substr(target_->rfind('/') + 1)) {
        return false;
    }
    std::string target;
    return !platform::ResolveWriteTarget(other, &target) && target == *target_;
}

std::optional<StepError> ReadMessageBaseFiles(const std::string& list_file,
                                              std::vector<std::string>* files) {
    std::optional<StepError> error = ReadMessageBaseList(list_file, files);
    // Entries are resolved even after a read error, so the lines read before it come as file names
    // too.
    for (std::string& entry : *files) entry = MessageBaseFileOf(entry, list_file);
    return error;
}

ListLock LockListForChange(const std::string& path, platform::LockFile* lock,
                           const std::function<void()>& waiting, FileError* error) {
    // Checked as the write will check it, so that a change that will be refused makes no
    // lock file (a list named "/" would make "/..quarnel.lock").
    std::string target;
    bool exists = false;
    // An error from FindWriteTarget stops the change before any lock file is made.
    if (std::optional<FileError> refused = platform::FindWriteTarget(path, &target, &exists)) {
        *error = std::move(*refused);
        return ListLock::kBadTarget;
    }
    // The lock file lies beside the resolved target, so every name that writes to one list takes
    // one lock.
    switch (lock->Take(platform::LockFileNameBeside(target), kListLockWaitMs, waiting, error)) {
        case platform::LockWait::kTaken:
            return ListLock::kTaken;
        case platform::LockWait::kBusy:
        // A forced end of the thread is reported like a lock held by someone else.
        case platform::LockWait::kStopped:
            return ListLock::kBusy;
        case platform::LockWait::kFailed:
            break;
    }
    // Only kFailed leaves the switch; *error then holds why the lock file failed.
    return ListLock::kBadLockFile;
}

}  // namespace quarnel
