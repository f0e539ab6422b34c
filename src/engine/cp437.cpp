/*
 * Converts between code page 437 bytes and Unicode. A 256-entry table gives each byte's character,
 * and a sorted copy of it, built on first use, finds a character's byte by binary search.
 * Cp437ToUtf8 and AppendCp437AsUtf8 look up each byte and encode it as UTF-8. Utf8ToCp437 decodes
 * strictly, one character at a time, and fails at the first malformed sequence or the first
 * character with no byte.
 */
#include "engine/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace quarnel {

namespace {

// Unicode of each byte 0x00-0xFF of code page 437.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters sorted, each with its byte: the reverse of kCp437.
const std::array<std::pair<char16_t, std::uint8_t>, 256>& ReverseTable() {
    // A function-local static is built once, on the first call; C++ makes that first
    // initialization thread-safe.
    static const auto table = [] {
        std::array<std::pair<char16_t, std::uint8_t>, 256> t{};
        for (std::size_t i = 0; i < kCp437.size(); ++i) {
            t[i] = {kCp437[i], static_cast<std::uint8_t>(i)};
        }
        // Pairs sort by character, then byte, so a lower_bound with byte 0 lands on the first pair
        // of a character.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// Handles only values below U+10000, which is every char16_t the table holds. Example: U+00E9
// gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the character at *pos and moves past it; false on a malformed sequence (an
// overlong form, a surrogate or a value beyond U+10FFFF included).
bool NextUtf8(std::string_view text, std::size_t* pos, char32_t* c) {
    // Reads text[*pos], so *pos must be below text.size(); Utf8ToCp437 calls only while pos <
    // size.
    const auto lead = static_cast<unsigned char>(text[*pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *c = lead;
        ++*pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (*pos + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[*pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // least rejects overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 decodes to
    // 0x110000 and is rejected as too large.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *c = value;
    *pos += length;
    return true;
}

}  // namespace

char16_t Cp437ToUnicode(unsigned char byte) { return kCp437[byte]; }

int Cp437ByteOf(char32_t c) {
    // Printable ASCII is itself, and nearly every character of an origin text.
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    const auto& table = ReverseTable();
    // A value above U+FFFF cannot be in a table of char16_t. The cast below would truncate it and
    // could match an unrelated entry.
    if (c > 0xFFFF) return -1;
    const auto it = std::lower_bound(
        table.begin(), table.end(), std::pair<char16_t, std::uint8_t>{static_cast<char16_t>(c), 0});
    // lower_bound gives the first pair not below {c, 0}. A different character there means no byte
    // maps to c.
    if (it == table.end() || it->first != c) return -1;
    return it->second;
}

void AppendCp437AsUtf8(unsigned char byte, std::string* out) { AppendUtf8(kCp437[byte], out); }

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string text;
    // Every byte gives at least one UTF-8 byte, so this is a lower bound on the final size.
    text.reserve(bytes.size());
    for (char byte : bytes) AppendUtf8(kCp437[static_cast<unsigned char>(byte)], &text);
    return text;
}

// On failure *bytes keeps the bytes converted before the bad character.
bool Utf8ToCp437(std::string_view utf8, std::string* bytes) {
    bytes->clear();
    // Each character takes at least one UTF-8 byte and gives exactly one byte, so the output never
    // outgrows this.
    bytes->reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        if (!NextUtf8(utf8, &pos, &c)) return false;
        const int byte = Cp437ByteOf(c);
        if (byte < 0) return false;
        bytes->push_back(static_cast<char>(byte));
    }
    return true;
}

}  // namespace quarnel
