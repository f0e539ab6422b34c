#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    std::string error;               // "" or why the file could not be read whole
};

// Reads the header, the lines while the position is below the header's second value (and
// before the end), and the remaining bytes. A missing, unreadable, short or malformed file
// gives what could be read and an error text naming the file.
ExclusionFileContents ReadExclusionFile(const std::string& path);
// The bytes of an exclusion file holding entries in the given order.
std::string EncodeExclusionFile(const std::vector<ExclusionEntry>& entries);
// Replaces the file atomically. Returns "" or an error text naming the file and the reason.
std::string WriteExclusionFile(const std::string& path, const std::vector<ExclusionEntry>& entries);

// The message-base list file: one path per line, nothing trimmed. Reading gives every line
// (empty ones included); writing gives each name followed by CR LF, atomically.
std::string ReadMessageBaseList(const std::string& path, std::vector<std::string>* names);
std::string WriteMessageBaseList(const std::string& path, const std::vector<std::string>& names);

}  // namespace quarnel
