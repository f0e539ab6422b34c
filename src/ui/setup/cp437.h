#pragma once

#include <QChar>
#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

namespace quarnel {

// Origin and exclusion texts are bytes, mostly in code page 437. Every byte has a character
// (0x01-0x1F and 0x7F as the code page's graphic symbols, byte 0 as U+0000), so a text
// decoded and encoded again comes back byte for byte.
QString DecodeCp437(std::string_view bytes);
// The byte of a character, or -1 when code page 437 has none for it.
int Cp437Byte(QChar c);
// The bytes of a text; a character with no byte becomes '?' and clears *ok.
std::string EncodeCp437(const QString& text, bool* ok = nullptr);

// Refuses typed or pasted text holding a character that code page 437 cannot hold, and the
// characters that would end an entry's line in the exclusion file (the symbols of CR, LF
// and Ctrl-Z) or NUL.
class Cp437EntryValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace quarnel
