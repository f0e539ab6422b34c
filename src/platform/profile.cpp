#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_checks.h"

namespace quarnel::platform {

namespace {

// {bytes}: the file's size.
inline constexpr Msg kProfileTooLarge =
    Msg("larger than 1 MiB ({bytes} bytes); a settings profile holds a few hundred");
// The read buffer of the original profile call held 255 bytes with the terminating zero.
constexpr std::size_t kMaxValue = 254;
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\n", "\r\n", or "" for a last line without one
};

enum class Kind { kBlank, kComment, kSection, kEntry, kOther };

struct Parsed {
    Kind kind = Kind::kOther;
    std::string_view name;      // section name or key
    std::string_view value;     // kEntry only
    std::size_t value_pos = 0;  // where the value starts in the line's text (kEntry only)
};

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

Parsed Classify(std::string_view text) {
    Parsed parsed;
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) {
        parsed.kind = Kind::kBlank;
    } else if (trimmed.front() == ';' || trimmed.front() == '#') {
        parsed.kind = Kind::kComment;
    } else if (trimmed.front() == '[') {
        // The name ends at the first ']'; anything after it is ignored. A missing ']' still
        // opens the section, so a typo does not move its keys into the section above.
        const std::string_view rest = trimmed.substr(1);
        parsed.kind = Kind::kSection;
        parsed.name = Trim(rest.substr(0, rest.find(']')));
    } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        parsed.name = Trim(text.substr(0, eq));
        if (parsed.name.empty()) return parsed;  // "=value": kOther
        parsed.kind = Kind::kEntry;
        const std::string_view after = text.substr(eq + 1);
        const std::size_t start = after.find_first_not_of(kBlanks);
        parsed.value_pos = start == std::string_view::npos ? text.size() : eq + 1 + start;
        parsed.value = Trim(after);
    }
    return parsed;
}

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        Line line;
        if (lf == std::string_view::npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            const bool crlf = lf > pos && bytes[lf - 1] == '\r';
            const std::size_t end = crlf ? lf - 1 : lf;
            line.eol = crlf ? std::string_view("\r\n") : std::string_view("\n");
            line.text = bytes.substr(pos, end - pos);
            pos = lf + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The line as the parser sees it: a byte order mark before the first line is not part of it.
std::string_view Content(const std::vector<Line>& lines, std::size_t index) {
    std::string_view text = lines[index].text;
    if (index == 0 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

std::string FileEol(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (!line.eol.empty()) return line.eol;
    }
    return "\n";
}

// Where a key lives, or where its section would take it.
struct Location {
    std::optional<std::size_t> entry;        // the line of the key's first occurrence
    std::optional<std::size_t> section_end;  // the first section's last entry or header line
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location location;
    bool in_section = false;
    bool in_first_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = Classify(Content(lines, i));
        switch (parsed.kind) {
            case Kind::kSection:
                in_section = parsed.name == section;
                in_first_section = in_section && !location.section_end;
                if (in_first_section) location.section_end = i;
                break;
            case Kind::kEntry:
                if (in_section && parsed.name == key) {
                    location.entry = i;
                    return location;
                }
                [[fallthrough]];
            case Kind::kOther:
                if (in_first_section) location.section_end = i;
                break;
            case Kind::kBlank:
            case Kind::kComment:
                break;
        }
    }
    return location;
}

bool HasAny(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

// Refuses names that would not read back as themselves.
bool UsableNames(std::string_view section, std::string_view key) {
    using namespace std::string_view_literals;
    const std::string_view line_breaks("\n\r\0", 3);
    if (section.empty() || Trim(section) != section || HasAny(section, line_breaks) ||
        HasAny(section, "]"sv)) {
        return false;
    }
    if (key.empty() || Trim(key) != key || HasAny(key, line_breaks) || HasAny(key, "="sv)) {
        return false;
    }
    // A key that starts like a comment or a section header would read as one.
    return key.front() != ';' && key.front() != '#' && key.front() != '[';
}

void InsertLine(std::vector<Line>& lines, std::size_t index, std::string text,
                const std::string& eol) {
    // The line before a new one needs a line end, even if the file's last line had none.
    if (index > 0 && lines[index - 1].eol.empty()) lines[index - 1].eol = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), eol});
}

// Applies one write to lines; false when it is refused.
bool Apply(std::vector<Line>& lines, std::string_view section, std::string_view key,
           std::string_view value) {
    if (!UsableNames(section, key)) return false;
    // Values are stored as zero-terminated text.
    value = value.substr(0, value.find('\0'));
    if (HasAny(value, "\r\n")) return false;
    // Blanks around a value are trimmed when it is read (so that a hand-edited "key = value "
    // means what it says); a value that began or ended with one would read back as another.
    if (Trim(value) != value) return false;

    const Location location = Find(lines, section, key);
    if (location.entry) {
        // Keep the key as it was spelt and spaced; only the value changes.
        Line& line = lines[*location.entry];
        const std::size_t bom = *location.entry == 0 && line.text.starts_with(kByteOrderMark)
                                    ? kByteOrderMark.size()
                                    : 0;
        const Parsed parsed = Classify(Content(lines, *location.entry));
        line.text.resize(bom + parsed.value_pos);
        line.text += value;
        return true;
    }

    const std::string eol = FileEol(lines);
    std::string entry = std::string(key) + "=" + std::string(value);
    if (location.section_end) {
        InsertLine(lines, *location.section_end + 1, std::move(entry), eol);
        return true;
    }
    // A blank line before a new section, unless the file is empty or already ends with one.
    if (!lines.empty() && Classify(Content(lines, lines.size() - 1)).kind != Kind::kBlank) {
        InsertLine(lines, lines.size(), "", eol);
    }
    InsertLine(lines, lines.size(), "[" + std::string(section) + "]", eol);
    InsertLine(lines, lines.size(), std::move(entry), eol);
    return true;
}

std::string Join(const std::vector<Line>& lines) {
    std::string bytes;
    for (const Line& line : lines) {
        bytes += line.text;
        bytes += line.eol;
    }
    return bytes;
}

// Reads the whole file: "" when it is missing. Only a regular file is read, so a device or
// a FIFO named as the profile is refused at once instead of filling memory or hanging, and
// only one of at most kMaxProfileBytes. As root, only a file that no other user could have
// changed (CheckTrustedByRoot). *refused tells a refusal of ours from a file the system
// would not give (a folder, no permission).
std::optional<std::string> ReadWholeFile(const std::string& path, FileError* why, bool* refused) {
    *refused = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return std::string();
    }
    int fd = -1;
    if (std::optional<FileError> error = OpenRegularFile(path, &fd)) {
        *why = std::move(*error);
        return std::nullopt;
    }
    const auto refuse = [&](FileError error) -> std::optional<std::string> {
        ::close(fd);
        *why = std::move(error);
        *refused = true;
        return std::nullopt;
    };
    if (std::optional<FileError> error = CheckTrustedByRoot(path, fd)) return refuse(*error);
    const auto too_large = [&path](std::size_t bytes) {
        return FileError{path, Reason(kProfileTooLarge, {{"bytes", std::to_string(bytes)}})};
    };
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxProfileBytes) {
        return refuse(too_large(static_cast<std::size_t>(st.st_size)));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            *why = ErrnoError(path, error);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() > kMaxProfileBytes) return refuse(too_large(bytes.size()));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

struct Profile::Impl {
    std::vector<Line> lines;
};

Profile::~Profile() = default;

std::unique_ptr<Profile> Profile::Open(const std::string& path, std::string* error,
                                       FileError* why) {
    std::optional<std::string> bytes;
    FileError reason = ErrnoError(path, ENOENT);
    bool refused = false;
    if (!path.empty()) bytes = ReadWholeFile(path, &reason, &refused);
    if (!bytes) {
        // A folder or a file without permission shows itself; a refusal of ours (its size, its
        // owner) would not, so its reason goes with the text.
        if (error != nullptr)
            *error = std::string(Tr(kProfileOpenError)) +
                     (refused ? "\n" + FileAndReason(reason) : std::string());
        if (why != nullptr) *why = std::move(reason);
        return nullptr;
    }
    std::unique_ptr<Profile> profile(new Profile());
    profile->path_ = path;
    profile->impl_ = std::make_unique<Impl>();
    profile->impl_->lines = SplitLines(*bytes);
    if (error != nullptr) error->clear();
    return profile;
}

bool Profile::HasSection(std::string_view section) const {
    // No key is empty, so only the section is looked for.
    return Find(impl_->lines, section, {}).section_end.has_value();
}

std::string Profile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
    return ReadWholeString(section, key, default_value).substr(0, kMaxValue);
}

std::string Profile::ReadWholeString(std::string_view section, std::string_view key,
                                     std::string_view default_value) const {
    const Location location = Find(impl_->lines, section, key);
    if (!location.entry) return std::string(default_value);
    const std::string_view value = Classify(Content(impl_->lines, *location.entry)).value;
    return std::string(value.substr(0, value.find('\0')));
}

std::int32_t Profile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const {
    const Location location = Find(impl_->lines, section, key);
    if (!location.entry) return default_value;
    const std::string_view value = Classify(Content(impl_->lines, *location.entry)).value;

    std::size_t pos = 0;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
        negative = value[pos] == '-';
        ++pos;
    }
    // One past the largest magnitude is enough to know the value is out of range.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        if (magnitude < kLimit) magnitude = magnitude * 10 + (value[pos] - '0');
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (number < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(number);
}

std::string Profile::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) {
    return WriteStrings({ProfileWrite{std::string(section), std::string(key), std::string(value)}});
}

std::string Profile::WriteInteger(std::string_view section, std::string_view key,
                                  std::int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

std::string Profile::WriteStrings(const std::vector<ProfileWrite>& writes) {
    // Work on a copy so that a file that cannot be replaced leaves this object as it was.
    std::vector<Line> lines = impl_->lines;
    std::size_t applied = 0;
    while (applied < writes.size() &&
           Apply(lines, writes[applied].section, writes[applied].key, writes[applied].value)) {
        ++applied;
    }
    const bool refused = applied < writes.size();
    if (applied == 0) return refused ? Tr(kProfileWriteError) : "";
    static_cast<void>(RemoveStaleTempFiles(path_));  // what a killed write left behind
    if (ReplaceFileAtomically(path_, Join(lines))) return Tr(kProfileWriteError);
    impl_->lines = std::move(lines);
    return refused ? Tr(kProfileWriteError) : "";
}

}  // namespace quarnel::platform
