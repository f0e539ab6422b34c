#pragma once

#include <string>

namespace quarnel::platform {

// Why a file could not be used, kept apart until a text is shown: the caller that knows
// what failed builds the one text from both parts.
struct FileError {
    std::string file;    // as the user named it
    std::string reason;  // strerror text, or our own: "keine reguläre Datei"
    bool operator==(const FileError&) const = default;
};

// Our own reasons, where the system has no fitting text.
inline constexpr char kNotRegularFile[] = "keine reguläre Datei";

// The system's text for an errno value ("No such file or directory").
std::string SystemReason(int error);
FileError ErrnoError(std::string file, int error);

// "<file>: <reason>", for texts that put their own words in front.
std::string FileAndReason(const FileError& error);

}  // namespace quarnel::platform
