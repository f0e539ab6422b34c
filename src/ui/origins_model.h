#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/origin_texts.h"

namespace quarnel {

// The texts of the origin file as the origins window lists them: one row per text that the
// filter and the "only new" switch let through, in file order, shown as Unicode (code page
// 437 decoded). A new text (added by the last harvest) is bold on a light ground; an
// excluded one (an entry of the exclusion list removes it at the next harvest) is struck
// through and grey. The texts stay bytes in one OriginTexts; a row is an index into it, so a
// million origins cost no object each, and the view asks only for the rows it shows.
//
// GUI thread only.
class OriginsModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Takes texts and their marks (one entry per text: 1 new, 1 excluded); the filter stays.
    void SetTexts(OriginTexts texts, std::vector<char> is_new, std::vector<char> excluded);
    void SetExcluded(std::vector<char> excluded);
    // Lets through the texts that hold filter (letter case aside, FoldForSearch) and, with
    // only_new, are new. A character code page 437 has not is in no text.
    void SetFilter(const QString& filter, bool only_new);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const OriginTexts& Texts() const { return texts_; }
    // The text index of a row.
    std::size_t TextAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    std::size_t NewCount() const { return new_count_; }
    std::size_t ExcludedCount() const { return excluded_count_; }
    const std::vector<char>& Excluded() const { return excluded_; }
    bool IsNew(std::size_t text) const { return is_new_[text] != 0; }
    bool IsExcluded(std::size_t text) const { return excluded_[text] != 0; }
    // The text as shown.
    static QString Shown(std::string_view bytes);

private:
    void Refilter();

    OriginTexts texts_;
    std::vector<char> is_new_;
    std::vector<char> excluded_;
    std::size_t new_count_ = 0;
    std::size_t excluded_count_ = 0;
    std::vector<std::uint32_t> rows_;
    QString filter_;
    bool only_new_ = false;
};

}  // namespace quarnel
