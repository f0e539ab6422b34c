#include "catalogue_lines.h"

#include <algorithm>
#include <set>

namespace quarnel::test {

namespace {

// A text as the reader sees it: without the mnemonic marks ("&&" is one '&'), one line at a
// time, blanks around it taken off.
std::vector<std::string> ReadLines(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            plain += '&';
            ++i;
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        std::string line = plain.substr(start, end - start);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Every line of every form of a catalogue text (a plural entry holds its forms one after
// another, NUL between them).
void AddLines(const std::string& text, std::set<std::string>* lines) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        for (std::string& line : ReadLines(std::string_view(text).substr(start, end - start)))
            lines->insert(std::move(line));
        start = end + 1;
    }
}

// The parts of line between its "{name}" placeholders (an empty first or last part when it
// begins or ends with one).
std::vector<std::string> Pieces(const std::string& line) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '{') {
            std::size_t close = i + 1;
            while (close < line.size() &&
                   ((line[close] >= 'a' && line[close] <= 'z') || line[close] == '_')) {
                ++close;
            }
            if (close > i + 1 && close < line.size() && line[close] == '}') {
                pieces.emplace_back();
                i = close;
                continue;
            }
        }
        pieces.back() += line[i];
    }
    return pieces;
}

bool WordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '_';
}

bool HasLetter(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (std::any_of(piece.begin(), piece.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z') ||
                       (c >= 'a' && c <= 'z');
            })) {
            return true;
        }
    }
    return false;
}

// Whether pieces, with anything between them, stand in text from at; a first or last piece
// that begins or ends a word must begin or end one there.
bool Matches(std::string_view text, const std::vector<std::string>& pieces) {
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    const bool first_bounded = !first.empty() && WordByte(first.front());
    const bool last_bounded = !last.empty() && WordByte(last.back());
    for (std::size_t at = text.find(first); at != std::string_view::npos;
         at = text.find(first, at + 1)) {
        if (first_bounded && at > 0 && WordByte(text[at - 1])) continue;
        std::size_t end = at + first.size();
        if (pieces.size() == 1) {
            if (!(last_bounded && end < text.size() && WordByte(text[end]))) return true;
            continue;
        }
        bool found = true;
        for (std::size_t i = 1; i + 1 < pieces.size() && found; ++i) {
            const std::size_t next = text.find(pieces[i], end);
            found = next != std::string_view::npos;
            if (found) end = next + pieces[i].size();
        }
        if (!found) return false;  // a later start of the first piece finds no more
        for (std::size_t tail = text.find(last, end); tail != std::string_view::npos;
             tail = text.find(last, tail + 1)) {
            const std::size_t after = tail + last.size();
            if (!(last_bounded && after < text.size() && WordByte(text[after]))) return true;
        }
    }
    return false;
}

}  // namespace

CatalogueLines::CatalogueLines(Language only_in) {
    std::set<std::string> english;
    std::set<std::string> german;
    for (const auto& [source, translation] : CatalogueEntries(Language::kGerman)) {
        AddLines(source, &english);
        AddLines(translation, &german);
    }
    const std::set<std::string>& own = only_in == Language::kGerman ? german : english;
    const std::set<std::string>& other = only_in == Language::kGerman ? english : german;
    for (const std::string& line : own) {
        if (other.contains(line)) continue;
        std::vector<std::string> pieces = Pieces(line);
        if (!HasLetter(pieces)) continue;
        lines_.push_back({line, std::move(pieces)});
    }
}

std::string CatalogueLines::FoundIn(std::string_view text) const {
    for (const Line& line : lines_) {
        const bool one_word = line.text.find(' ') == std::string::npos;
        if (one_word ? text == line.text : Matches(text, line.pieces)) return line.text;
    }
    return {};
}

}  // namespace quarnel::test
