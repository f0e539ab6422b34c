#pragma once

// Every text of the setup dialog "Options Menue" and its three pages, exactly as the user
// sees it. A "&" marks the mnemonic letter.

namespace quarnel::setup_texts {

// The dialog frame.
inline constexpr char kCaption[] = "Options Menue";
inline constexpr char kCancelCaption[] = "&Cancel";
inline constexpr char kCancelHint[] = "Einstellungen werden nicht gesichert";
inline constexpr char kOkCaption[] = "&Ok";
inline constexpr char kOkHint[] = "Einstellungen werden gesichert";
inline constexpr char kPfadeTab[] = "Pfade";
inline constexpr char kAusschlussTab[] = "Ausschluß";
inline constexpr char kMessageBaseTab[] = "Message_Base";

// The paths page "Pfade".
inline constexpr char kGroupBox1[] = "Pfade";
inline constexpr char kLabel1[] = "Quarnel System Verzeichnis";
inline constexpr char kSystemDirHint[] = "Verzeichnis in dem sich das Program befindet";
inline constexpr char kLabel2[] = "Verzeichniss der DLL Files *";
inline constexpr char kDllDirHint[] = "Dll Verzeichnis noch nicht benutzt";
inline constexpr char kLabel3[] = "Datei in der die Origins gespeichert werde";
inline constexpr char kSaveNameHint[] = "Datei in denen die Origins gespeichert werden sollen";
inline constexpr char kLabel4[] = "Configurations Datei";
inline constexpr char kConfigNameHint[] = "Datei in denen die auszulesenden MSG Base Dateien steht";
inline constexpr char kLabel5[] = "Datei in der die Exclude Origins gespeichert werden";
inline constexpr char kExcNameHint[] = "Datei in denen die auszuschließenden Origins stehen";
inline constexpr char kGroupBox2[] = "Priorität";
inline constexpr char kHPrior[] = "Hohe";
inline constexpr char kNPrior[] = "Normale";
inline constexpr char kLPrior[] = "Niedrige";
// Second lines of the path edits' tooltips: where the folder and the files are.
inline constexpr char kFolderIs[] = "Verzeichnis: ";
inline constexpr char kFileIs[] = "Datei: ";

// The exclusion page "Ausschluß".
inline constexpr char kLoadSBHint[] = "Lade Origins die nicht mehr gespeichert werden sollen";
inline constexpr char kDelSBHint[] = "Entferne ausgewählte Origins aus der Liste";
inline constexpr char kAddSBHint[] = "Füge Origin in die Liste ein";
inline constexpr char kEntryHint[] = "Neues Origin das nicht mehr gespeichert werden soll";
inline constexpr char kExcListBoxHint[] = "List der nicht zu speichernden Origins";
inline constexpr char kTextFilesFilter[] = "Text Dateien (*.TXT *.txt)";
// What a check mark does, on the page beside LoadSB (two lines) and, whole, as the second
// part of the list's tooltip.
inline constexpr char kMarksLine[] =
    "Ohne Haken: Origins, die genau so lauten\n"
    "Mit Haken: alle Origins, die den Text enthalten";
inline constexpr char kMarksHint[] =
    "Ohne Haken: ein Origin, das genau so lautet (A-Z gleich a-z), wird nicht gespeichert.\n"
    "Mit Haken: jedes Origin, das den Text enthält, wird nicht gespeichert.\n"
    "Grau: der Eintrag wirkt nicht.";

// The message-base page "Message_Base".
inline constexpr char kBaseFileOpenSBHint[] = "Message Base Auswählen";
inline constexpr char kSBDelBaseHint[] = "Löscht angewählten Eintrag";
inline constexpr char kSBDelAllBaseHint[] = "Löscht Alle einträge";
inline constexpr char kMsgBaseOutlineHint[] = "List der Message Basen die bearbeitet werden.";
inline constexpr char kJamGroup[] = "Jam";
inline constexpr char kSquishGroup[] = "Squish";
inline constexpr char kHudsonGroup[] = "Hudson";
inline constexpr char kOtherGroup[] = "Other";
inline constexpr char kSquishFilter[] = "Squish Message Basen (*.SQD *.sqd)";
inline constexpr char kJamFilter[] = "Jam Message Basen (*.JDT *.jdt)";
inline constexpr char kHudsonFilter[] = "Hudson Message Basen (*.BBS *.bbs)";
inline constexpr char kFidoFilter[] = "Fido Message Dateien (*.MSG *.msg)";
inline constexpr char kAskDelete[] = "Wirklich löschen?";
inline constexpr char kNothingToDelete[] =
    "Sie haben keine Message Base zum löschen angewählt.Wählen sie durch Doppelklick ein "
    "Feld an!";
inline constexpr char kAskDeleteAll[] = " Wollen sie wiklich alle Einträge löschen?";

// Follows, on a line of its own, the error of a list file that could not be read at
// opening: its page starts empty and OK leaves the file alone.
inline constexpr char kLeftUnchanged[] =
    "Die Liste bleibt leer. Die Datei wird beim Speichern nicht verändert.";

// OK refuses a file named for two uses before it writes anything: "%1 %2 und %3 %4 ..." with
// each use's name (below) and its file.
inline constexpr char kSameFile[] = "%1 %2 und %3 %4 sind dieselbe Datei.";
inline constexpr char kOriginFileUse[] = "Origin Datei";
inline constexpr char kBaseListUse[] = "Message-Base Liste";
inline constexpr char kExclusionFileUse[] = "Exclude Datei";
inline constexpr char kProfileUse[] = "Profil";
// Why OK did not write a list: another list command or dialog keeps changing it, or its lock
// file cannot be used ("Sperrdatei <lock file>: <reason>").
inline constexpr char kListBusy[] =
    "wird gerade von einem anderen Quarnel Befehl oder Dialog geändert";
inline constexpr char kLockFile[] = "Sperrdatei ";
// OK asks before it writes a list that changed on disk after the dialog read it (a list
// command, another dialog or an editor): "%1 %2" is the list's use (above) and its file.
inline constexpr char kChangedMeanwhile[] =
    "%1 %2 wurde geändert, seit der Dialog sie gelesen hat. Mit dem Stand dieses Dialogs "
    "überschreiben?";
// The last line of a refusal that OK gave before it wrote anything.
inline constexpr char kNothingSaved[] = "Nichts gespeichert.";

}  // namespace quarnel::setup_texts
