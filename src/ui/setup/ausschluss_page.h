#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/list_files.h"
#include "ui/setup/file_chooser.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace quarnel {

// The notebook page "Ausschluß": the exclusion list with a check mark on every entry.
//
// ExcListBox keeps its entries ascending in the origin order (A-Z taken as a-z, then
// unsigned bytes) at all times; a new entry goes behind the entries that compare equal to
// it, so the same text may stand twice and equal entries keep the order they came in. Each
// item holds its text's bytes (Qt::UserRole) and shows them decoded as code page 437;
// saving writes the held bytes, so a text read and saved comes back byte for byte. The
// check state stands for the state byte: unchecked 1, checked 2, partially checked
// (grayed) 3. An entry read with any other state byte is inactive (KindOfState): it shows as
// grayed and keeps its byte until its mark is changed. Enter or a double click toggles an
// entry between unchecked and checked; a grayed entry arises only from a loaded file and
// becomes checked when toggled. No entry holds a line end, Ctrl-Z or NUL (HoldsLineEnd):
// adding one is refused with the error box.
//
// Keys: Enter in Entry adds its text (as AddSB does), Delete in the list removes the
// selected entries (as DelSB does). Tab follows the screen: LoadSB, Entry, DelSB, AddSB,
// the list. A line beside LoadSB says what the check mark means.
//
// GUI thread only. The setup dialog loads the page at its opening and saves it on OK.
class TAusschluss_Page : public QWidget {
public:
    explicit TAusschluss_Page(QWidget* parent = nullptr);

    // Adds the lines of an exclusion file read at opening: the k-th state byte gives the
    // k-th line's state (1 unchecked, 2 checked, 3 grayed, any other value inactive; none:
    // unchecked); bytes beyond the lines are ignored.
    void AddFromFile(const ExclusionFileContents& contents);
    // Adds one entry at its sorted place.
    void AddEntry(std::string text, std::uint8_t state);
    // The entries in list order, as saved.
    std::vector<ExclusionEntry> Entries() const;

    // Adds Entry's text as a new unchecked entry and empties Entry, by the list commands'
    // rules (CheckNewExclusion): an empty text, or one that stands unchecked in the list
    // already, is refused with a note and Entry keeps it.
    void AddSBOnClick();
    // Removes every selected entry, from the last towards the first, pausing 1 ms after each
    // entry visited and stopping when no entry is selected any more. The window keeps
    // painting meanwhile; user input waits until the removal is done.
    void DelSBOnClick();
    // Asks for a text file and adds each of its lines as a new unchecked entry. A file that
    // cannot be read, or holds a NUL in a line, is reported in the error box and adds
    // nothing.
    void LoadSBOnClick();
    // The second half of LoadSBOnClick, once a file is chosen.
    void LoadTextFile(const std::string& path);

    QToolButton* LoadSB;
    QToolButton* DelSB;
    QToolButton* AddSB;
    QLineEdit* Entry;
    QListWidget* ExcListBox;
    QLabel* MarksLabel;
    // LoadSB's file-open dialog memory.
    ChooserState Chooser;
    // The origin file the profile names (as ResolveSettingsName gives it), kept current by
    // the setup dialog: LoadSB refuses it.
    std::string OriginFile;

private:
    void ToggleEntry(QListWidgetItem* item);
};

}  // namespace quarnel
