/*
 * Turns engine bytes into a QString: file names are decoded the way Qt decodes local file names,
 * and every other text as UTF-8.
 */
#include "ui/engine_text.h"

#include <QByteArray>
#include <QFile>

namespace quarnel {

QString FromEngine(std::string_view bytes, EngineText kind) {
    // Qt takes sizes as qsizetype, so the byte count is cast once for both branches.
    const auto size = static_cast<qsizetype>(bytes.size());
    if (kind == EngineText::kFileName) return QFile::decodeName(QByteArray(bytes.data(), size));
    return QString::fromUtf8(bytes.data(), size);
}

}  // namespace quarnel
