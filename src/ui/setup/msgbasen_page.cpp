/*
 * Edits the list of message bases shown as a tree of four fixed group nodes, each entry under the
 * group ClassifyMessageBase gives it. Entries are also addressed by a flat position counted from 1
 * through the tree, group nodes included; group_pos_ records where each group node stands,
 * ADDMESSAGEBASE and SBDelBaseOnClick keep it in step, and Names skips those positions. Each entry
 * keeps its raw file-name bytes in Qt::UserRole and shows them decoded. Chosen files, scanned
 * folders and list-file lines all enter through ADDMESSAGEBASE; AddBases first checks each name
 * with MessageBaseRules and reports refusals in at most two boxes.
 */
#include "ui/setup/msgbasen_page.h"

#include <QFile>
#include <QHeaderView>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <utility>

#include "settings/file_names.h"
#include "ui/engine_text.h"
#include "ui/setup/bottom_layout.h"
#include "ui/setup/button_icons.h"
#include "ui/setup/design_units.h"
#include "ui/setup/file_chooser.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

namespace {

// Matches the four captions in ResetOutline and the four slots of group_pos_.
constexpr int kGroups = 4;
constexpr int kButtonWidth = 32;
// Button sizes are design units, scaled by the page's BottomLayout.
constexpr int kButtonHeight = 26;
// A box lists this many refused files; the rest are counted.
constexpr qsizetype kShownRefusals = 20;

// A button that shows only its icon: the tooltip, and the name a screen reader says.
QToolButton* MakeButton(QWidget* parent, const char* name, Msg hint, Msg accessible_name,
                        IconRole icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(UiText(hint));
    button->setAccessibleName(UiText(accessible_name));
    button->setIcon(ButtonIcon(icon, button));
    button->setIconSize(QSize(20, 20));
    return button;
}

QString ShownName(const std::string& name) {
    // The raw bytes are decoded only for display and tooltips; the item keeps the bytes themselves
    // for saving.
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace

TMsgBasen_Page::TMsgBasen_Page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MsgBasen_Page"));
    using namespace setup_texts;

    SBDelBase = MakeButton(this, "SBDelBase", kSBDelBaseHint, kSBDelBaseName, IconRole::kRemove);
    SBDelAllBase =
        MakeButton(this, "SBDelAllBase", kSBDelAllBaseHint, kSBDelAllBaseName, IconRole::kClearAll);
    BaseFileOpenSB = MakeButton(this, "BaseFileOpenSB", kBaseFileOpenSBHint, kBaseFileOpenSBName,
                                IconRole::kOpenFile);
    BaseFolderSB = MakeButton(this, "BaseFolderSB", kBaseFolderSBHint, kBaseFolderSBName,
                              IconRole::kOpenFolder);

    MsgBaseOutline = new QTreeWidget(this);
    MsgBaseOutline->setObjectName(QStringLiteral("MsgBaseOutline"));
    MsgBaseOutline->setToolTip(UiText(kMsgBaseOutlineHint));
    MsgBaseOutline->setAccessibleName(UiText(kMsgBaseOutlineName));
    MsgBaseOutline->setColumnCount(1);
    MsgBaseOutline->header()->hide();
    MsgBaseOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    MsgBaseOutline->setUniformRowHeights(true);
    // Rows as wide as the outline: a long path loses its middle, not its file name.
    MsgBaseOutline->header()->setStretchLastSection(true);
    MsgBaseOutline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MsgBaseOutline->setTextElideMode(Qt::ElideMiddle);

    auto* layout = new BottomLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The same factor as the rest of the dialog, taken from this page's font.
    layout->SetUnits(DialogUnits(font()));
    // Left edge and distance of the lower edge above the page's bottom: the buttons sit at 234,
    // above the outline, whose top comes to 11 + 218 = 229.
    layout->AddAt(BaseFileOpenSB, 13, 234, kButtonWidth, kButtonHeight);
    layout->AddAt(BaseFolderSB, 49, 234, kButtonWidth, kButtonHeight);
    layout->AddAt(SBDelBase, 85, 234, kButtonWidth, kButtonHeight);
    layout->AddAt(SBDelAllBase, 147, 235, kButtonWidth, kButtonHeight);
    layout->AddAt(MsgBaseOutline, 5, 11, 346, 218);

    connect(BaseFileOpenSB, &QToolButton::clicked, this, &TMsgBasen_Page::BaseFileOpenSBOnClick);
    connect(BaseFolderSB, &QToolButton::clicked, this, &TMsgBasen_Page::BaseFolderSBOnClick);
    connect(SBDelBase, &QToolButton::clicked, this, &TMsgBasen_Page::SBDelBaseOnClick);
    connect(SBDelAllBase, &QToolButton::clicked, this, &TMsgBasen_Page::SBDelAllBaseOnClick);
    auto* remove = new QShortcut(QKeySequence::Delete, MsgBaseOutline);
    // The Delete key works only while the outline has focus.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &TMsgBasen_Page::SBDelBaseOnClick);

    setTabOrder(BaseFileOpenSB, BaseFolderSB);
    setTabOrder(BaseFolderSB, SBDelBase);
    setTabOrder(SBDelBase, SBDelAllBase);
    setTabOrder(SBDelAllBase, MsgBaseOutline);

    // The page starts with four empty groups.
    ResetOutline();
}

void TMsgBasen_Page::ResetOutline() {
    using namespace setup_texts;
    MsgBaseOutline->clear();
    for (Msg caption : {kJamGroup, kSquishGroup, kHudsonGroup, kOtherGroup}) {
        // The captions' order is the top-level index, which is what GroupNode takes and what
        // ClassifyMessageBase's result indexes in group_pos_.
        auto* node = new QTreeWidgetItem(MsgBaseOutline, {UiText(caption)});
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        node->setExpanded(true);
    }
    // Empty groups stand at positions 1 to 4, one after the other.
    group_pos_ = {1, 2, 3, 4};
}

void TMsgBasen_Page::AddFromFile(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Lines that KeptBaseListLine rejects are dropped without a note.
        if (KeptBaseListLine(line)) ADDMESSAGEBASE(line);
    }
}

void TMsgBasen_Page::ADDMESSAGEBASE(std::string name) {
    const int group = static_cast<int>(ClassifyMessageBase(name));
    // The group node is found through its recorded flat position, not its top-level index.
    QTreeWidgetItem* group_node = NodeAt(group_pos_[static_cast<std::size_t>(group)]);
    auto* entry = new QTreeWidgetItem({ShownName(name)});
    entry->setToolTip(0, entry->text(0));
    // The bytes are kept as read, so Names gives back exactly what was added, however the name
    // shows.
    entry->setData(0, Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    group_node->addChild(entry);
    // The new entry goes to the end of its group, so every later group node moves down one: adding
    // to group 1 turns {1, 2, 3, 4} into {1, 2, 4, 5}.
    for (int later = group + 1; later < kGroups; ++later)
        ++group_pos_[static_cast<std::size_t>(later)];
}

std::vector<std::string> TMsgBasen_Page::Names() const {
    std::vector<std::string> names;
    const int count = NodeCount();
    // Walks every flat position and skips the group nodes, so names come out grouped in the
    // groups' order.
    for (int position = 1; position <= count; ++position) {
        if (IsGroupPosition(position)) continue;
        names.push_back(NodeName(NodeAt(position)));
    }
    return names;
}

void TMsgBasen_Page::BaseFileOpenSBOnClick() {
    QStringList filters;
    for (Msg filter : setup_texts::kBaseFilters) filters.append(UiText(filter));
    const QStringList chosen = ChooseOpenFiles(this, filters, &Chooser);
    std::vector<std::string> names;
    // Converted back to the local file-name bytes that the engine works with.
    for (const QString& file : chosen) names.push_back(QFile::encodeName(file).toStdString());
    AddBases(names);
}

void TMsgBasen_Page::BaseFolderSBOnClick() {
    const QString folder = ChooseFolder(this, &Chooser);
    // A cancelled choice is empty and adds nothing.
    if (!folder.isEmpty()) AddFolder(QFile::encodeName(folder).toStdString());
}

void TMsgBasen_Page::AddFolder(const std::string& folder) {
    using namespace setup_texts;
    const QString shown_folder = ShownName(folder);
    std::optional<FileError> error;
    const std::vector<std::string> found = MessageBasesBelow(folder, &error);
    // A folder that cannot be read is reported with the engine's reason, and nothing is added.
    if (error) {
        ErrorBox(window(),
                 UiText(kFolderUnreadable,
                        {{"folder", shown_folder},
                         {"reason", FromEngine(error->reason.Shown(), EngineText::kStatus)}}));
        return;
    }
    if (found.empty()) {
        InformationBox(window(), UiText(kFolderNone, {{"folder", shown_folder}}));
        return;
    }
    // Nothing is added unless the user confirms, with the count of bases found.
    if (!AskYesNo(window(), UiCount(kFolderAsk, static_cast<std::int64_t>(found.size()),
                                    {{"folder", shown_folder}})))
        return;
    AddBases(found);
}

void TMsgBasen_Page::AddBases(const std::vector<std::string>& names) {
    using namespace setup_texts;
    // Seeded with the bases listed already and the profile's Files; rules.Add after each
    // acceptance makes a name chosen twice in one batch come back as kListed.
    MessageBaseRules rules(Names(), Files);
    QStringList unusable;  // names the list cannot hold
    QStringList left_out;  // the profile's own files, and bases listed already
    for (const std::string& chosen : names) {
        // A list names its bases absolutely, since the harvest may run in any folder.
        const std::string absolute = AbsoluteName(chosen);
        // When AbsoluteName gives nothing, the name is checked as it was given.
        const std::string& name = absolute.empty() ? chosen : absolute;
        const QString file = ShownName(name);
        const BaseCheck check = rules.Check(name);
        // check.other names the entry a duplicate collides with, shown for kListed.
        const QString other = ShownName(check.other);
        switch (check.verdict) {
            case BaseVerdict::kAccepted:
                ADDMESSAGEBASE(name);
                rules.Add(name);
                break;
            case BaseVerdict::kTooShort:
            case BaseVerdict::kLineEnd:
            case BaseVerdict::kTooLong:
                // In the list it would name other files, or none.
                unusable.append(UiText(kHoldsLineEnd, {{"text", file}}));
                break;
            case BaseVerdict::kOriginFile:
                left_out.append(UiText(kBaseIsOriginFile, {{"file", file}}));
                break;
            case BaseVerdict::kExclusionFile:
                left_out.append(UiText(kBaseIsExclusionFile, {{"file", file}}));
                break;
            case BaseVerdict::kBaseList:
                left_out.append(UiText(kBaseIsBaseList, {{"file", file}}));
                break;
            case BaseVerdict::kProfile:
                left_out.append(UiText(kBaseIsProfile, {{"file", file}}));
                break;
            case BaseVerdict::kListed:
                left_out.append(UiText(kBaseListed, {{"file", file}, {"entry", other}}));
                break;
        }
    }
    // The refusals in one box each, however many files were chosen; a long list is cut.
    const auto shown = [](QStringList lines) {
        if (lines.size() > kShownRefusals) {
            const qsizetype more = lines.size() - kShownRefusals;
            lines.resize(kShownRefusals);
            lines.append(UiCount(kMoreLeftOut, static_cast<std::int64_t>(more)));
        }
        return lines.join(u'\n');
    };
    // Unusable names come first as an error; skipped ones follow as information under one heading.
    if (!unusable.isEmpty()) ErrorBox(window(), shown(unusable));
    if (!left_out.isEmpty())
        InformationBox(window(), UiText(kBasesLeftOut) + u'\n' + shown(left_out));
}

void TMsgBasen_Page::SBDelBaseOnClick() {
    const int count = NodeCount();
    const QList<QTreeWidgetItem*> selected = MsgBaseOutline->selectedItems();
    // No selection becomes count + 1, which the range check below refuses.
    SELITEM = selected.isEmpty() ? count + 1 : PositionOf(selected.first());
    // A group node is refused like no selection: every entry needs its group to go under,
    // and saving relies on the groups standing at their recorded positions. The question
    // comes only for an entry, and names it.
    if (SELITEM < 1 || SELITEM > count || IsGroupPosition(SELITEM)) {
        ErrorBox(window(), UiText(setup_texts::kNothingToDelete));
        return;
    }
    if (!AskYesNo(window(), UiText(setup_texts::kAskDelete,
                                   {{"entry", ShownName(NodeName(NodeAt(SELITEM)))}})))
        return;
    // Searches from the last group down for the first group node standing before SELITEM, which is
    // the group holding the entry; every group after it moves up one. With {1, 3, 5, 6} and
    // SELITEM 4, group 1 matches and the result is {1, 3, 4, 5}. Group 0 is never shifted and
    // stays at 1, so the loop always finds a group.
    for (int group = kGroups - 1; group >= 0; --group) {
        if (group_pos_[static_cast<std::size_t>(group)] < SELITEM) {
            for (int later = group + 1; later < kGroups; ++later)
                --group_pos_[static_cast<std::size_t>(later)];
            break;
        }
    }
    // NodeAt counts the tree's live children, so it still finds the entry after group_pos_ has
    // changed; deleting the item takes it out of its group.
    delete NodeAt(SELITEM);
}

void TMsgBasen_Page::SBDelAllBaseOnClick() {
    if (!AskYesNo(window(), UiText(setup_texts::kAskDeleteAll))) return;
    // Clears every entry and restores group_pos_ to its starting values.
    ResetOutline();
}

QTreeWidgetItem* TMsgBasen_Page::GroupNode(BaseGroup group) const {
    // The top-level index equals the group's enum value, as set up by ResetOutline.
    return MsgBaseOutline->topLevelItem(static_cast<int>(group));
}

std::string TMsgBasen_Page::NodeName(const QTreeWidgetItem* node) {
    // The raw bytes stored by ADDMESSAGEBASE, not the decoded text shown.
    return node->data(0, Qt::UserRole).toByteArray().toStdString();
}

int TMsgBasen_Page::NodeCount() const {
    int count = 0;
    for (int g = 0; g < MsgBaseOutline->topLevelItemCount(); ++g)
        count += 1 + MsgBaseOutline->topLevelItem(g)->childCount();
    return count;
}

QTreeWidgetItem* TMsgBasen_Page::NodeAt(int position) const {
    int first = 1;
    for (int g = 0; g < MsgBaseOutline->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = MsgBaseOutline->topLevelItem(g);
        if (position == first) return group;
        // A group's entries take the positions from first + 1 to first + childCount.
        if (position <= first + group->childCount()) return group->child(position - first - 1);
        first += 1 + group->childCount();
    }
    // A position past the last node gives nullptr.
    return nullptr;
}

int TMsgBasen_Page::PositionOf(const QTreeWidgetItem* node) const {
    int first = 1;
    for (int g = 0; g < MsgBaseOutline->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = MsgBaseOutline->topLevelItem(g);
        if (node == group) return first;
        const int index = group->indexOfChild(const_cast<QTreeWidgetItem*>(node));
        if (index >= 0) return first + 1 + index;
        first += 1 + group->childCount();
    }
    // 0 for a node not in the tree, which SBDelBaseOnClick refuses like no selection.
    return 0;
}

bool TMsgBasen_Page::IsGroupPosition(int position) const {
    for (int group_position : group_pos_) {
        if (group_position == position) return true;
    }
    return false;
}

}  // namespace quarnel
