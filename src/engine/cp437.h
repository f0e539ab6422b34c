#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Origin and exclusion texts are bytes, mostly in code page 437. Every byte has a character
// (0x01-0x1F and 0x7F as the code page's graphic symbols, byte 0 as U+0000), so a text
// decoded and encoded again comes back byte for byte, and a decoded text holds no control
// character but NUL.
char16_t Cp437ToUnicode(unsigned char byte);
// The byte of a character, or -1 when code page 437 has none for it.
int Cp437ByteOf(char32_t c);

// Code page 437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
// Appends the UTF-8 of one byte of the code page to out.
void AppendCp437AsUtf8(unsigned char byte, std::string* out);
// UTF-8 text as code page 437 bytes. Returns false when the text is not valid UTF-8 or holds
// a character that the code page has no byte for; *bytes is then unspecified.
bool Utf8ToCp437(std::string_view utf8, std::string* bytes);

}  // namespace quarnel
