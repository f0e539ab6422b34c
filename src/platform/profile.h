#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace quarnel::platform {

// The profile class's two errors. The original program raised them in English also in its
// German version, and the German catalogue keeps them so.
inline constexpr Msg kProfileOpenError = Msg("Cannot open ini-file.");
inline constexpr Msg kProfileWriteError = Msg("Error during write.");

// The largest profile read: the file is read whole, and a settings profile holds a few
// hundred bytes.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

// One value to store with Profile::WriteStrings.
struct ProfileWrite {
    std::string section;
    std::string key;
    std::string value;
};

// A settings profile in INI form, written so that a file a sysop edits by hand survives.
//
// Format: "[Section]" lines open a section, "key=value" lines hold values. A value is plain
// text to the end of its line: backslashes, ';', ',' and '#' inside it are ordinary
// characters. Blanks and tabs around section names, keys and values are trimmed, so a value
// cannot begin or end with a blank. Whole lines starting with ';' or '#' are comments. Sections
// and keys compare exactly (case matters). CR LF and LF line ends read alike; a UTF-8 byte
// order mark before the first line is ignored.
//
// Odd content is kept, never repaired: comments, blank lines, unknown sections and keys, lines
// that are none of the above, and "key=value" lines before the first section (which belong to
// no section and are never read) stay byte for byte where they are when a value is written.
// When a key occurs twice in a section (or in two sections of the same name) the first one
// counts, and writing changes that one. A new key goes after the last entry of the first
// section of its name (before any blank lines and comments that end that section); a new
// section goes at the end of the file. New lines take the line end of the file's first line
// (LF for a file that has none yet).
//
// Every write replaces the whole file atomically; a failed write leaves the file and this
// object as they were. One thread at a time; the file is read once, at Open, so changes made
// to it by others after that are overwritten by the next write.
class Profile {
public:
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Opens (a missing file, or one below a path that does not exist, is an empty profile,
    // created at the first write). Returns null and sets *error ("Cannot open ini-file.") and
    // *why (the file and the reason) when the path is empty or the file exists but cannot be
    // read. Only a regular file is read: a device or FIFO is refused at once. So is a file
    // larger than kMaxProfileBytes and, for a process running as root, one that another user
    // could have changed (CheckTrustedByRoot); for these two *error holds the file and the
    // reason on a second line, since nothing else would tell the user why.
    static std::unique_ptr<Profile> Open(const std::string& path, std::string* error,
                                         FileError* why = nullptr);

    const std::string& Path() const { return path_; }

    // The stored text cut to 254 bytes (and at a zero byte), or default_value when the key is
    // missing. A key that is present with an empty value reads as "".
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value) const;
    // The same, not cut to 254 bytes: for file names, which a cut would turn into others.
    std::string ReadWholeString(std::string_view section, std::string_view key,
                                std::string_view default_value) const;
    // True when a "[section]" line of that name is there (with or without keys).
    bool HasSection(std::string_view section) const;
    // The stored decimal number, or default_value when the key is missing. A value that is
    // not a plain number reads as its leading digits with an optional sign ("12abc" is 12,
    // "-7 ms" is -7) and as 0 when it has none ("", "abc", "0x10" is 0); numbers beyond the
    // 32-bit range are held to its ends.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t default_value) const;

    // Each returns "" or "Error during write.". A value is stored up to a zero byte in it; a
    // value holding a line break or beginning or ending with a blank or tab, or a section or
    // key that could not be read back (empty, blanks around it, '=' in a key, ']' in a
    // section, ...), is refused with the error: what is written reads back byte for byte.
    std::string WriteString(std::string_view section, std::string_view key, std::string_view value);
    std::string WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Several values with one replacement of the file. The writes apply in order and stop at
    // the first one that is refused: the values before it are stored, it and the ones after it
    // are not, and the error is returned. When the file cannot be replaced, nothing of the
    // batch is stored.
    std::string WriteStrings(const std::vector<ProfileWrite>& writes);

private:
    Profile() = default;
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::platform
