#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/catalogue.h"

// The window's and the setup dialog's way from our texts to Qt's. Header only, so that the
// setup dialog's library (below the window's) uses the same conversion.

namespace quarnel {

// The engine's texts are bytes. Status texts are UTF-8 (ours are); a file name is taken as
// the file system gives it, in the encoding of the locale, so a name that is not valid UTF-8
// still shows as the user sees it elsewhere.
enum class EngineText { kStatus, kFileName };

inline QString FromEngine(std::string_view bytes, EngineText kind) {
    const auto size = static_cast<qsizetype>(bytes.size());
    if (kind == EngineText::kFileName) return QFile::decodeName(QByteArray(bytes.data(), size));
    return QString::fromUtf8(bytes.data(), size);
}

// A text of the catalogue in the language chosen at start (Tr), each "{name}" replaced by
// its value (Fill); file names come in as the window shows them.
inline QString UiText(Msg message,
                      std::initializer_list<std::pair<std::string_view, QString>> args = {}) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(args.size());
    for (const auto& [name, value] : args) values.emplace_back(name, value.toStdString());
    return FromEngine(Fill(Tr(message), values), EngineText::kStatus);
}

// A text whose words follow a number, in the form for that number, "{count}" replaced by it
// and each other "{name}" by its value.
inline QString UiCount(MsgN message, std::int64_t count,
                       std::initializer_list<std::pair<std::string_view, QString>> args = {}) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(args.size() + 1);
    values.emplace_back("count", std::to_string(count));
    for (const auto& [name, value] : args) values.emplace_back(name, value.toStdString());
    return FromEngine(Fill(Tr(message, count), values), EngineText::kStatus);
}

}  // namespace quarnel
