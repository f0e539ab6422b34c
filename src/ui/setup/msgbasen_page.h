#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_edits.h"
#include "ui/setup/file_chooser.h"

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarnel {

// The notebook page "Message_Base": the message-base files that a run reads, in an outline
// under the four group nodes "Jam", "Squish", "Hudson" and "Other" (shown expanded).
//
// Outline positions count every node from 1 in display order, children right after their
// group. The page keeps the four group nodes' positions; they are 1, 2, 3, 4 for an empty
// outline and move as entries are added and deleted, and saving skips exactly them.
// Entries hold the names' bytes (Qt::UserRole) exactly as read or chosen, shown as the file
// system gives them, and are saved byte for byte. A name too long for the row is shortened
// in the middle, so its file name stays visible; the row's tooltip shows it whole.
//
// Keys: Delete removes the selected entry (as SBDelBase does, with its question). Tab
// follows the screen: BaseFileOpenSB, BaseFolderSB, SBDelBase, SBDelAllBase, the outline.
//
// GUI thread only. The setup dialog loads the page at its opening and saves it on OK.
class TMsgBasen_Page : public QWidget {
public:
    explicit TMsgBasen_Page(QWidget* parent = nullptr);

    // Empties the outline down to the four group nodes at positions 1, 2, 3, 4.
    void ResetOutline();
    // Adds the lines of the list file read at opening; a line of two characters or fewer
    // is skipped, nothing is trimmed.
    void AddFromFile(const std::vector<std::string>& lines);
    // Appends the name as the last entry of its group; the groups after it move down. The
    // same name may stand twice.
    void ADDMESSAGEBASE(std::string name);
    // The entries in outline order without the group nodes: Jam, Squish, Hudson, Other,
    // each group in the order its entries were added.
    std::vector<std::string> Names() const;

    // Lets the user choose files of the four message-base types, one or many at once, and
    // adds them (AddBases).
    void BaseFileOpenSBOnClick();
    // Lets the user choose a folder and adds every message base in it and below (AddFolder).
    void BaseFolderSBOnClick();
    // The message bases of the four types in folder and below (MessageBasesBelow), added
    // after a question that names the folder and how many there are.
    void AddFolder(const std::string& folder);
    // Adds each name by the list commands' rules (MessageBaseRules): a name the list cannot
    // hold (a line end, Ctrl-Z or NUL, HoldsLineEnd) is refused in the error box; one of the
    // profile's own files, or a base the list names already, is left out with a note. Names
    // are stored absolute.
    void AddBases(const std::vector<std::string>& names);
    // Asks whether to delete the selected entry, naming it, and on Yes deletes it. Nothing
    // selected, or a group node selected: the error box and no question; nothing changes.
    void SBDelBaseOnClick();
    // Asks and on Yes deletes every entry; the group nodes stay.
    void SBDelAllBaseOnClick();

    // The group node of a group and the name held by an entry node.
    QTreeWidgetItem* GroupNode(BaseGroup group) const;
    static std::string NodeName(const QTreeWidgetItem* node);

    QToolButton* SBDelBase;
    QToolButton* SBDelAllBase;
    QToolButton* BaseFileOpenSB;
    QToolButton* BaseFolderSB;
    QTreeWidget* MsgBaseOutline;
    // The outline position of the node chosen for deletion.
    std::int32_t SELITEM = 0;
    // BaseFileOpenSB's and BaseFolderSB's dialog memory.
    ChooserState Chooser;
    // The profile's files, kept current by the setup dialog: none of them is a message base.
    ProfileFileNames Files;

private:
    int NodeCount() const;
    QTreeWidgetItem* NodeAt(int position) const;
    int PositionOf(const QTreeWidgetItem* node) const;
    bool IsGroupPosition(int position) const;

    // Wider than the 16 bits once used, so a long list cannot wrap them.
    std::array<int, 4> group_pos_{1, 2, 3, 4};
};

}  // namespace quarnel
