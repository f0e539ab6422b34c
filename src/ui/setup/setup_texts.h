#pragma once

#include "platform/catalogue.h"

// Every text of the setup dialog and its three pages: the English source, shown through
// UiText (the German entries in translations/de.po keep the original texts). A "&" marks the
// mnemonic letter.

namespace quarnel::setup_texts {

// The dialog frame.
inline constexpr Msg kCaption = Msg("Options");
inline constexpr Msg kCancelCaption = Msg("&Cancel");
inline constexpr Msg kCancelHint = Msg("The settings are not saved");
inline constexpr Msg kOkCaption = Msg("&OK");
inline constexpr Msg kOkHint = Msg("The settings are saved");
inline constexpr Msg kPfadeTab = Msg("Paths");
inline constexpr Msg kAusschlussTab = Msg("Exclusions");
inline constexpr Msg kMessageBaseTab = Msg("Message bases");

// The paths page "Pfade".
inline constexpr Msg kGroupBox1 = Msg("Paths");
inline constexpr Msg kLabel1 = Msg("Quarnel &system folder");
inline constexpr Msg kSystemDirHint = Msg("The folder the program is in");
inline constexpr Msg kLabel2 = Msg("Folder of the &DLL files *");
inline constexpr Msg kDllDirHint = Msg("DLL folder, not used yet");
inline constexpr Msg kLabel3 = Msg("File the origins are sa&ved in");
inline constexpr Msg kSaveNameHint = Msg("The file the harvested origins are saved in");
inline constexpr Msg kLabel4 = Msg("&Message-base list file");
inline constexpr Msg kConfigNameHint = Msg("The file that lists the message bases to read");
inline constexpr Msg kLabel5 = Msg("File the e&xcluded origins are kept in");
inline constexpr Msg kExcNameHint = Msg("The file that lists the origins not to save");
inline constexpr Msg kGroupBox2 = Msg("Priority");
inline constexpr Msg kHPrior = Msg("&High");
inline constexpr Msg kNPrior = Msg("&Normal");
inline constexpr Msg kLPrior = Msg("&Low");
inline constexpr Msg kNoPausesPrior = Msg("No &pauses");
inline constexpr Msg kNoPausesPriorHint =
    Msg("Reads on every processor without pauses, at the lowest priority: other programs come "
        "first");
// The chooser buttons beside the edits.
inline constexpr Msg kChooseSystemDir = Msg("Choose the Quarnel system folder");
inline constexpr Msg kChooseSaveName = Msg("Choose the file the origins are saved in");
inline constexpr Msg kChooseConfigName = Msg("Choose the message-base list file");
inline constexpr Msg kChooseExcName = Msg("Choose the file the excluded origins are kept in");
// OK refuses a file whose folder cannot take it: the file's use (below), the file, its
// folder and why.
inline constexpr Msg kFolderUnusable =
    Msg("{use} {file}: its folder {folder} cannot be used: {reason}");
// The folder of a new profile in the configuration folder, made at OK.
inline constexpr Msg kProfileFolderNotMade =
    Msg("The folder {folder} for the settings profile cannot be made: {reason}");
// Second lines of the path edits' tooltips: where the folder and the files are.
inline constexpr Msg kFolderIs = Msg("Folder: {folder}");
inline constexpr Msg kFileIs = Msg("File: {file}");

// The exclusion page "Ausschluß".
inline constexpr Msg kLoadSBHint = Msg("Load origins that are no longer to be saved");
inline constexpr Msg kDelSBHint = Msg("Remove the selected origins from the list");
inline constexpr Msg kAddSBHint = Msg("Add the origin to the list");
inline constexpr Msg kEntryHint = Msg("A new origin that is no longer to be saved");
inline constexpr Msg kExcListBoxHint = Msg("List of the origins not to save");
// What a screen reader calls the page's controls that show no text of their own.
inline constexpr Msg kLoadSBName = Msg("Load origins from a text file");
inline constexpr Msg kDelSBName = Msg("Remove the selected origins");
inline constexpr Msg kAddSBName = Msg("Add the origin");
inline constexpr Msg kEntryName = Msg("New origin");
inline constexpr Msg kExcListBoxName = Msg("Origins not to save");
inline constexpr Msg kTextFilesFilter = Msg("Text files (*.TXT *.txt)");
// An entry whose stored bytes would end its line (a line break, Ctrl-Z, NUL; in code page 437
// also "♪", "◙" and "→"), on either list page: {text} the entry as shown.
inline constexpr Msg kHoldsLineEnd =
    Msg("{text}\nholds a line break, Ctrl-Z or NUL as stored and cannot go into the list.");
// The same for a line of a text file loaded into the exclusion list: {line} its number, {file}
// the file.
inline constexpr Msg kLineHoldsNul =
    Msg("Line {line} of {file} holds NUL; nothing was taken over.");
// What a check mark does, on the page beside LoadSB (two lines) and, whole, as the second
// part of the list's tooltip.
inline constexpr Msg kMarksLine =
    Msg("Unchecked: origins that read exactly so\n"
        "Checked: all origins that contain the text");
inline constexpr Msg kMarksHint =
    Msg("Unchecked: an origin that reads exactly so (A-Z same as a-z) is not saved.\n"
        "Checked: every origin that contains the text is not saved.\n"
        "Grey: the entry has no effect.");

// The list commands' rules on the exclusion page: a typed text refused, with its text as
// typed; "Lade Origins" ({file} the chosen text file, {count} entries or lines).
inline constexpr Msg kEmptyEntry = Msg("An empty text rules out nothing; nothing added.");
inline constexpr Msg kAlreadyListed =
    Msg("\"{text}\" is in the list already, without a check mark; nothing added.");
inline constexpr Msg kLoadIsOriginFile =
    Msg("{file} is the origin file. Loaded as exclusions, all of its origins would be removed "
        "by the next harvest; nothing loaded.");
inline constexpr MsgN kLoadAsk = MsgN(
    "Add {count} entry from {file} to the exclusion list? From the next harvest on, the "
    "origin that reads so is removed.",
    "Add {count} entries from {file} to the exclusion list? From the next harvest on, every "
    "origin that reads as one of them is removed.");
inline constexpr MsgN kLoadLeftOut =
    MsgN("{count} line is empty or in the list already, and is left out.",
         "{count} lines are empty or in the list already, and are left out.");
inline constexpr Msg kLoadNothing =
    Msg("{file} adds no entry: each of its lines is empty or in the list already.");

// The message-base page "Message_Base".
inline constexpr Msg kBaseFileOpenSBHint = Msg("Choose a message base");
inline constexpr Msg kSBDelBaseHint = Msg("Remove the selected entry");
inline constexpr Msg kSBDelAllBaseHint = Msg("Remove all entries");
inline constexpr Msg kMsgBaseOutlineHint = Msg("List of the message bases to harvest.");
// What a screen reader calls the page's controls that show no text of their own.
inline constexpr Msg kBaseFileOpenSBName = Msg("Add message bases");
inline constexpr Msg kBaseFolderSBHint =
    Msg("Add every message base in a folder and below (*.SQD, *.JDT, *.BBS, *.MSG)");
inline constexpr Msg kBaseFolderSBName = Msg("Add a folder of message bases");
inline constexpr Msg kSBDelBaseName = Msg("Delete entry");
inline constexpr Msg kSBDelAllBaseName = Msg("Delete all entries");
inline constexpr Msg kMsgBaseOutlineName = Msg("Message bases to harvest");
inline constexpr Msg kJamGroup = Msg("Jam");
inline constexpr Msg kSquishGroup = Msg("Squish");
inline constexpr Msg kHudsonGroup = Msg("Hudson");
inline constexpr Msg kOtherGroup = Msg("Other");
// The file types the message-base chooser offers, in this order.
inline constexpr Msg kBaseFilters[] = {
    Msg("Squish message bases (*.SQD *.sqd)"),
    Msg("Jam message bases (*.JDT *.jdt)"),
    Msg("Hudson message bases (*.BBS *.bbs)"),
    Msg("Fido message files (*.MSG *.msg)"),
};
// {entry}: the entry, as the list shows it.
inline constexpr Msg kAskDelete = Msg("Really delete {entry}?");
// Adding a folder: {folder} as chosen, {count} the bases found.
inline constexpr MsgN kFolderAsk =
    MsgN("Add the {count} message base found in {folder} and below?",
         "Add the {count} message bases found in {folder} and below?");
inline constexpr Msg kFolderNone =
    Msg("No message base (*.SQD, *.JDT, *.BBS, *.MSG) in {folder} or below.");
inline constexpr Msg kFolderUnreadable = Msg("The folder {folder} cannot be read: {reason}");
// Chosen files the list commands' rules leave out: the head of the note, then one line
// each; {file} the chosen file, {entry} the entry that names it already.
inline constexpr Msg kBasesLeftOut = Msg("Not added:");
inline constexpr Msg kBaseListed = Msg("{file}: in the list already, as {entry}");
inline constexpr Msg kBaseIsOriginFile =
    Msg("{file}: the origin file, which a harvest writes; a harvest refuses to run while it is "
        "listed");
inline constexpr Msg kBaseIsExclusionFile = Msg("{file}: the exclusion file, no message base");
inline constexpr Msg kBaseIsBaseList = Msg("{file}: the message-base list itself");
inline constexpr Msg kBaseIsProfile = Msg("{file}: the profile, no message base");
inline constexpr MsgN kMoreLeftOut = MsgN("... and {count} more", "... and {count} more");
inline constexpr Msg kNothingToDelete =
    Msg("You have not selected a message base to delete. Select an entry with a double click!");
inline constexpr Msg kAskDeleteAll = Msg("Do you really want to delete all entries?");

// Follows, on a line of its own, the error of a list file that could not be read at
// opening: its page starts empty and OK leaves the file alone.
inline constexpr Msg kLeftUnchanged = Msg("The list stays empty. Saving does not change the file.");

// OK refuses a file named for two uses before it writes anything, with each use's name
// (below) and its file.
inline constexpr Msg kSameFile =
    Msg("{use} {file} and {other_use} {other_file} are the same file.");
inline constexpr Msg kOriginFileUse = Msg("Origin file");
inline constexpr Msg kBaseListUse = Msg("Message-base list");
inline constexpr Msg kExclusionFileUse = Msg("Exclusion file");
inline constexpr Msg kProfileUse = Msg("Profile");
// Why OK did not write a list: another list command or dialog keeps changing it, or its lock
// file cannot be used. Each is the reason in the engine's error about the list file.
inline constexpr Msg kListBusy = Msg("being changed by another Quarnel command or dialog");
// The same when the system names the process that holds the list.
inline constexpr Msg kListBusyBy =
    Msg("being changed by another Quarnel command or dialog (process {pid})");
inline constexpr Msg kLockFile = Msg("lock file {file}: {reason}");
// OK asks before it writes a list that changed on disk after the dialog read it (a list
// command, another dialog or an editor): the list's use (above) and its file.
inline constexpr Msg kChangedMeanwhile =
    Msg("{use} {file} has changed since the dialog read it. Overwrite it with this dialog's "
        "version?");
inline constexpr Msg kProfileChangedMeanwhile =
    Msg("The settings profile {file} has changed since the dialog read it. Overwrite it with "
        "this dialog's settings?");
// The last line of a refusal that OK gave before it wrote anything.
inline constexpr Msg kNothingSaved = Msg("Nothing saved.");

}  // namespace quarnel::setup_texts
