#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace quarnel::reference
