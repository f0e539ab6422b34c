#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quarnel::platform {

// A settings profile in INI form, written so that a file a sysop edits by hand survives:
// values are plain text up to the end of the line (backslashes, ';' and ',' are ordinary
// characters; surrounding blanks are trimmed), whole-line comments (';' or '#') and
// unknown sections and keys are kept where they are when a value is written, and the file
// is replaced atomically. Sections and keys compare exactly.
class Profile {
public:
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Opens (a missing file is an empty profile, created at the first write). Returns null
    // and sets *error ("Cannot open ini-file.") when the file exists but cannot be read.
    static std::unique_ptr<Profile> Open(const std::string& path, std::string* error);

    const std::string& Path() const { return path_; }

    // The stored text cut to 254 bytes, or default_value when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value) const;
    // The stored decimal number, or default_value when the key is missing. A value that is
    // not a number reads as its leading digits, or 0 when it has none.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t default_value) const;
    // Returns "" or "Error during write." when the file cannot be replaced.
    std::string WriteString(std::string_view section, std::string_view key,
                            std::string_view value);
    std::string WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    Profile() = default;
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::platform
