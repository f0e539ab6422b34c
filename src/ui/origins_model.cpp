/*
 * Holds the origin texts as bytes, two marks per text (new, excluded) and a vector of the text
 * indices that pass the filter, where each row of the list is one entry of that vector. SetTexts
 * replaces everything and refilters, SetFilter refilters, and SetExcluded changes only the marks
 * and repaints the affected roles without resetting the rows. data() decodes a row from code page
 * 437 only when the view asks, and styles new and excluded texts by font, colour, ground and
 * tooltip.
 */
#include "ui/origins_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <string>
#include <utility>

#include "engine/cp437.h"
#include "ui/engine_text.h"
#include "ui/origins_texts.h"

namespace quarnel {

namespace {

// Light enough for black text, clear beside the list's own ground.
const QColor kNewGround(255, 244, 179);

// Counts only entries that are exactly 1.
std::size_t CountSet(const std::vector<char>& marks) {
    return static_cast<std::size_t>(std::count(marks.begin(), marks.end(), 1));
}

}  // namespace

QString OriginsModel::Shown(std::string_view bytes) {
    // Each byte becomes one QChar, so the string is sized once and filled in place.
    QString shown(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = shown.data();
    for (const char c : bytes) *out++ = QChar(Cp437ToUnicode(static_cast<unsigned char>(c)));
    return shown;
}

void OriginsModel::SetTexts(OriginTexts texts, std::vector<char> is_new,
                            std::vector<char> excluded) {
    texts_ = std::move(texts);
    is_new_ = std::move(is_new);
    excluded_ = std::move(excluded);
    // Padding with 0 lets callers pass empty marks (Reload does when no report marks anything),
    // and it keeps is_new_[text] and excluded_[text] in range for every text index that data() and
    // Refilter use.
    is_new_.resize(texts_.Count(), 0);
    excluded_.resize(texts_.Count(), 0);
    new_count_ = CountSet(is_new_);
    excluded_count_ = CountSet(excluded_);
    Refilter();
}

void OriginsModel::SetExcluded(std::vector<char> excluded) {
    excluded_ = std::move(excluded);
    excluded_.resize(texts_.Count(), 0);
    excluded_count_ = CountSet(excluded_);
    // Exclusion does not filter, so the rows stay and only the styling roles change; with no rows,
    // index(-1) would be invalid, so nothing is emitted.
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1),
                         {Qt::FontRole, Qt::ForegroundRole, Qt::ToolTipRole});
    }
}

void OriginsModel::SetFilter(const QString& filter, bool only_new) {
    filter_ = filter;
    only_new_ = only_new;
    Refilter();
}

void OriginsModel::Refilter() {
    std::vector<std::uint32_t> rows;
    std::string needle;
    // If the filter holds a character outside code page 437, rows stays empty and nothing is
    // listed.
    if (Utf8ToCp437(filter_.toStdString(), &needle)) rows = texts_.Containing(needle);
    if (only_new_) std::erase_if(rows, [this](std::uint32_t text) { return is_new_[text] == 0; });
    // The row set can change in any way, so the whole model is reset, and every index the view
    // held becomes invalid.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int OriginsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OriginsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const std::size_t text = rows_[static_cast<std::size_t>(index.row())];
    const bool is_new = is_new_[text] != 0;
    const bool excluded = excluded_[text] != 0;
    switch (role) {
        case Qt::DisplayRole:
            return Shown(texts_[text]);
        case Qt::FontRole: {
            // An empty QVariant lets the view keep its own font.
            if (!is_new && !excluded) return {};
            QFont font = QGuiApplication::font();
            font.setBold(is_new);
            font.setStrikeOut(excluded);
            return font;
        }
        case Qt::ForegroundRole:
            // Grey wins over the black of a new text, but a new excluded text keeps the light
            // ground from BackgroundRole.
            if (excluded)
                return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
            return is_new ? QVariant(QBrush(Qt::black)) : QVariant();
        case Qt::BackgroundRole:
            return is_new ? QVariant(QBrush(kNewGround)) : QVariant();
        case Qt::ToolTipRole: {
            QStringList tips;
            // A text that is both new and excluded gets both tips, one per line.
            if (is_new) tips << UiText(origins_text::kNewTip);
            if (excluded) tips << UiText(origins_text::kExcludedTip);
            return tips.isEmpty() ? QVariant() : QVariant(tips.join(u'\n'));
        }
        default:
            return {};
    }
}

}  // namespace quarnel
