#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules written out plainly, one byte at a time, apart from the code under test: the
// references that the tests and the fuzz targets check the engine against.
namespace quarnel::reference {

// The origin order: each of A-Z taken as a-z, then the bytes by their unsigned values; the
// first differing byte decides; a text that is the beginning of a longer one comes first.
inline int Compare(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }

// The address cut by its positions (from 1, n = length): the last "(" in n-2 .. 2; blanks and
// code-255 bytes before it go too, never past position 1. Nothing stays without such a "(".
inline std::string CutAddress(std::string text) {
    const std::size_t n = text.size();
    std::size_t p = 0;
    for (std::size_t pos = n >= 2 ? n - 2 : 0; pos >= 2; --pos) {
        if (text[pos - 1] == '(') {
            p = pos;
            break;
        }
    }
    if (p == 0) return {};
    std::size_t cut = p;
    for (std::size_t q = p - 1; q >= 1 && (text[q - 1] == ' ' || text[q - 1] == '\xFF'); --q) {
        cut = q;
    }
    text.resize(cut - 1);
    return text;
}

// The line-read rule: CR, LF, CR LF and Ctrl-Z end a line; a line holds at most 255 bytes,
// and the byte after 255 unterminated ones is taken as the line's end (a CR there with its
// LF), whatever it is; a last line without an end counts; there is no line after the end.
inline std::vector<std::string> Lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    const auto is_terminator = [](char c) { return c == '\r' || c == '\n' || c == '\x1a'; };
    while (i < bytes.size()) {
        std::string line;
        while (i < bytes.size() && !is_terminator(bytes[i]) && line.size() < 255) {
            line += bytes[i++];
        }
        if (i < bytes.size()) {
            const char end = bytes[i++];
            if (end == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A line judged as an origin line, on its first 80 bytes: nullopt when it does not begin
// with " * Origin: ", else its text with the address cut ("" when none is left).
inline std::optional<std::string> OriginText(std::string_view line) {
    constexpr std::string_view kPrefix = " * Origin: ";
    line = line.substr(0, 80);
    if (!line.starts_with(kPrefix)) return std::nullopt;
    return CutAddress(std::string(line.substr(kPrefix.size())));
}

// The non-empty origin texts of message-base bytes in the order a reader adds them: the
// lines in batches of 250, each batch from its last line to its first.
inline std::vector<std::string> OriginTexts(std::string_view bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    std::vector<std::string> texts;
    for (std::size_t begin = 0; begin < lines.size(); begin += 250) {
        const std::size_t end = std::min(lines.size(), begin + 250);
        for (std::size_t i = end; i-- > begin;) {
            std::optional<std::string> text = OriginText(lines[i]);
            if (text && !text->empty()) texts.push_back(std::move(*text));
        }
    }
    return texts;
}

}  // namespace quarnel::reference
