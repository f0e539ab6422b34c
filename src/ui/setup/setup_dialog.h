#pragma once

#include <QDialog>
#include <QTabWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_checks.h"
#include "settings/settings.h"

class QLineEdit;
class QPushButton;

namespace quarnel {

class TAusschluss_Page;
class TMsgBasen_Page;
class TPfade_Page;

// The notebook of the setup dialog: its three pages in tab order, every tab 89 pixels
// wide or as wide as its caption needs.
class TNoteBook1 : public QTabWidget {
public:
    explicit TNoteBook1(QWidget* parent = nullptr);

    TPfade_Page* Pfade_Page;
    TAusschluss_Page* Ausschluss_Page;
    TMsgBasen_Page* MsgBasen_Page;
};

// The dialog's results: OK after a complete save, Cancel for the Cancel button. Closing
// the dialog any other way gives QDialog::Rejected (0); none of these but OK saves.
inline constexpr int kCmdOk = 32818;
inline constexpr int kCmdCancel = 32819;

// The priority presets written on OK from the checked radio button. "No pauses" reads on
// every processor at the lowest level, which also reads in the idle I/O class
// (platform::Thread), so the desktop stays responsive while a run goes at full speed.
struct PriorityPreset {
    std::int32_t PRI;
    std::int32_t Main;
    std::int32_t Read;
    std::int32_t Quarn;
    std::int32_t Event;
};
inline constexpr PriorityPreset kHighPreset{5, 27, 20, 15, 70};
inline constexpr PriorityPreset kNormalPreset{3, 40, 32, 32, 100};
inline constexpr PriorityPreset kLowPreset{1, 100, 80, 60, 200};
inline constexpr PriorityPreset kNoPausesPreset{0, 0, 0, 0, 0};

// The setup dialog "Options Menue": a notebook with the pages "Pfade", "Ausschluß" and
// "Message_Base" over the buttons Cancel and OK. It works on its own copy of the settings
// (INIREC), read from the open profile when it is created, and on its own copies of the
// exclusion list and the message-base list; nothing reaches the profile or the two list
// files before OK, and then everything is written.
//
// The profile must be open (OpenSettings) while the dialog exists. Create one dialog per
// showing and run it with exec(); GUI thread only.
//
// A list file that exists but cannot be read at opening is reported in the error box and
// its page starts empty. OK then leaves that file as it is, so the failed read can never
// turn into an emptied file; under another name the page is saved as usual.
//
// Relative names count from the system directory, a relative or empty system directory
// from the profile's folder (ResolveSettingsName): the lists are read and written there,
// and each path edit's tooltip says where its file is.
//
// OK follows the rules of the list commands. It refuses, before it writes anything, when two
// of the origin file, the message-base list, the exclusion file and the profile are the same
// file (SameFile: one inode, or one path once links are followed). It writes each list under
// the list's lock (platform::LockFileNameBeside of its real file), both taken before either
// list is written; while a command holds one, OK waits up to kListLockWaitMs on the GUI
// thread (a wait cursor shows), then gives up without writing anything. Under the locks, a
// list that changed on disk since the dialog read it (a list command ran meanwhile) is not
// written over without a question; No writes nothing and the dialog stays open.
//
// A failed save (a refusal above, a list file that cannot be replaced, a profile that cannot
// be written) is reported in the error box and the dialog stays open with no result, so the
// user can correct a name and press OK again. A profile that cannot be written is found
// before any list file is written. The list files are replaced atomically: a failure
// leaves the old file whole; a file written before the failing step keeps its new content.
class TForm2 : public QDialog {
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Fills the dialog from the profile and the two list files.
    void Form2OnCreate();
    // The system directory rule, run on every change of SystemDir's text: a trailing "/" is
    // kept on it, DllDir follows it, and the three file names move into it under their own
    // names (the part after the last "/", "\" or ":", so old names still work).
    void SystemDirOnChange();
    // Acts on kCmdOk only: saves everything and ends the dialog with kCmdOk, or on a
    // failure reports it and stays open. Returns true when the dialog was ended.
    bool Form2OnCommand(int command);

    TNoteBook1* NoteBook1;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
    TSettingsRec INIREC;

private:
    bool Save();
    // The file an edit of the page "Pfade" names (ResolveSettingsName against SystemDir).
    std::string WhereFileIs(const QLineEdit* edit) const;
    // Each path edit's tooltip says where its file or folder is; the file choosers start there,
    // and the pages learn the files their rules keep out of the lists.
    void ShowWhereFilesAre();
    // The chooser beside a path edit: a folder for the system directory, else a file.
    void ChooseFor(QLineEdit* edit);

    // The names of list files that existed but could not be read at opening ("" if none).
    std::string unreadable_exclusion_file_;
    std::string unreadable_base_list_;
    // Each list as the dialog read it at opening: its file and what it was then (nothing
    // when it did not exist), so OK can tell a change made meanwhile.
    struct ReadList {
        std::string file;
        std::optional<platform::FileIdentity> identity;
    };
    ReadList read_exclusion_file_;
    ReadList read_base_list_;
    ReadList read_profile_;  // as read at opening, so that OK sees another writer's save
};

}  // namespace quarnel
