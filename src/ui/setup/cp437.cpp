/*
 * Converts between exclusion-text bytes and QStrings one character per byte through the engine's
 * code page 437 tables, and checks typed entry text against both the code page and the line-end
 * rule.
 */
#include "ui/setup/cp437.h"

#include "engine/cp437.h"
#include "engine/list_edits.h"

namespace quarnel {

QString DecodeCp437(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char byte : bytes) text.append(QChar(Cp437ToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

int Cp437Byte(QChar c) { return Cp437ByteOf(c.unicode()); }

std::string EncodeCp437(const QString& text, bool* ok) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    bool all = true;
    for (QChar c : text) {
        const int byte = Cp437Byte(c);
        if (byte < 0) all = false;
        // An unmappable character still takes one byte, so the result stays as long as the text.
        bytes.push_back(static_cast<char>(byte < 0 ? '?' : byte));
    }
    if (ok) *ok = all;
    return bytes;
}

QValidator::State Cp437EntryValidator::validate(QString& input, int& /*pos*/) const {
    bool ok = false;
    const std::string bytes = EncodeCp437(input, &ok);
    // Invalid, not Intermediate, so the line edit refuses the keystroke or paste outright.
    return ok && !HoldsLineEnd(bytes) ? Acceptable : Invalid;
}

}  // namespace quarnel
