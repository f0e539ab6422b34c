#pragma once

// Every text the main window shows, exactly as the user sees it (UTF-8), blanks included.

namespace quarnel::main_window_text {

inline constexpr const char* kTitle = "Quarnel 1.51";

inline constexpr const char* kStartButton = "Start";
inline constexpr const char* kFileBarInitial = "Dateiname";
inline constexpr const char* kRateLabelInitial = "KBSLabel";
inline constexpr const char* kRightsNotice = "(c) 2026 Quarnel-Team";

// Suffixes of the numbers the progress display shows.
inline constexpr const char* kPercentSuffix = " %";
inline constexpr const char* kRateSuffix = " KB/s";

// Status tool bar.
inline constexpr const char* kToolBarHint = "ml";
inline constexpr const char* kStatus1Initial = "Warte auf Eingabe";
inline constexpr const char* kStatus2Initial = "Test";

// Main menu. The shortcut texts are what the menu shows right-aligned beside each item.
inline constexpr const char* kMenuProgram = "Programm";
inline constexpr const char* kItemStart = "Starte Quarn Vorgang";
inline constexpr const char* kKeyStart = "Ctrl+S";
inline constexpr const char* kItemQuit = "Programm Beenden";
inline constexpr const char* kKeyQuit = "Alt+X";
inline constexpr const char* kMenuSetup = "Setup";
inline constexpr const char* kItemOptions = "Options Menu";
inline constexpr const char* kKeyOptions = "Ctrl+O";
inline constexpr const char* kItemRate = "KBSek";
inline constexpr const char* kKeyRate = "Ctrl+K";
// Enabled while a run is going on.
inline constexpr const char* kItemStop = "Quarn Vorgang abbrechen";
inline constexpr const char* kKeyStop = "Esc";

// Message boxes.
inline constexpr const char* kBusy = "Bitte nicht den Knopf bel\u00e4stigen.";
inline constexpr const char* kSettingsNotSaved =
    "Ihre vorgenommenen \u00c4nderungen an der Einstellung werden nicht gespeichert ";

// Closing the window while a run is going on; Yes stops the run and quits.
inline constexpr const char* kAskStopAndQuit =
    "Ein Quarn Vorgang l\u00e4uft noch. Vorgang abbrechen und das Programm beenden?\n"
    "Die alte Origin Datei bleibt erhalten.";

// The engine's longest status texts of a normal run (up to 999 message bases, up
// to 99999 new origins), which
// the status lines make room for. Longer texts, such as those naming a file, are shown whole
// in the line's tooltip.
inline constexpr const char* kStatus1Room[] = {
    "Origins Gelesen aus 999. Datei",
    "L\u00f6sche unerw\u00fcnschte Origins ",
    "99999 neue Origins gequarnt ",
};
inline constexpr const char* kStatus2Room[] = {
    "Keine Exclude Datei vorhanden ",
    "Schlie\u00dfe MsgBase",
    "MsgBase Geschlossen",
};
inline constexpr const char* kStatus3Room[] = {
    "Entferne Listen",
    "Erstelle Liste",
};
// The total bar's widest text.
inline constexpr const char* kFullPercent = "100 %";

// Standard error, when the window cannot open.
inline constexpr const char* kNoDisplay =
    "quarnel: no display found; use 'quarnel --harvest' to harvest without a window\n";
// %1: the value of DISPLAY.
inline constexpr const char* kDisplayNotOpened =
    "quarnel: cannot open the display '%1' (DISPLAY); use 'quarnel --harvest' to harvest "
    "without a window\n";
// Qt found no platform it could start; %1: the environment that chose it, such as
// "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
inline constexpr const char* kNoWindowPlatform =
    "quarnel: the window cannot start on this display (%1); use 'quarnel --harvest' to "
    "harvest without a window\n";

}  // namespace quarnel::main_window_text
