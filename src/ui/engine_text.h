#pragma once

#include <QString>
#include <string_view>

namespace quarnel {

// The engine's texts are bytes. Status texts are UTF-8 (ours are); a file name is taken as
// the file system gives it, in the encoding of the locale, so a name that is not valid UTF-8
// still shows as the user sees it elsewhere.
enum class EngineText { kStatus, kFileName };

QString FromEngine(std::string_view bytes, EngineText kind);

}  // namespace quarnel
