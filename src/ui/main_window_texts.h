#pragma once

#include <string>
#include <vector>

#include "engine/file_errors.h"
#include "engine/progress_texts.h"
#include "platform/catalogue.h"

// Every text the main window shows: the English source, shown through UiText (the German
// entries in translations/de.po keep the original texts, blanks included).

namespace quarnel::main_window_text {

// The program's name and version: the same in every language.
inline constexpr const char* kTitle = "Quarnel 1.51";

inline constexpr Msg kStartButton = Msg("Start");
inline constexpr Msg kFileBarInitial = Msg("File name");
// TRANSLATORS: the rate label's text before the first rate is known (shown after "Show rate").
inline constexpr Msg kRateLabelInitial = Msg("KBSLabel");
inline constexpr Msg kRightsNotice = Msg("(c) 2026 the Quarnel team");

// Suffixes of the numbers the progress display shows (units: the same in every language).
inline constexpr const char* kPercentSuffix = " %";
inline constexpr const char* kRateSuffix = " KB/s";

// Status tool bar.
// TRANSLATORS: the status bar's tooltip where no status line covers it.
inline constexpr Msg kToolBarHint = Msg("ml");
inline constexpr Msg kStatus1Initial = Msg("Waiting for input");
// TRANSLATORS: the second status line's text before the first harvest.
inline constexpr Msg kStatus2Initial = Msg("Test");

// What a screen reader calls the fields that show no label of their own.
inline constexpr Msg kStatusLineName = Msg("Status line {number}");
inline constexpr Msg kFileBarName = Msg("Progress of the file being read");
inline constexpr Msg kTotalBarName = Msg("Progress of the harvest");

// Main menu. A "&" marks the letter that opens a menu with Alt, or picks an item in an open
// menu. The shortcut texts are what the menu shows right-aligned beside each item.
inline constexpr Msg kMenuProgram = Msg("&Program");
inline constexpr Msg kItemStart = Msg("&Start harvest");
inline constexpr const char* kKeyStart = "Ctrl+S";
inline constexpr Msg kItemQuit = Msg("&Quit");
inline constexpr const char* kKeyQuit = "Alt+X";
inline constexpr Msg kMenuSetup = Msg("&Setup");
inline constexpr Msg kItemOptions = Msg("&Options...");
inline constexpr const char* kKeyOptions = "Ctrl+O";
inline constexpr Msg kItemRate = Msg("Show &rate (KB/s)");
inline constexpr const char* kKeyRate = "Ctrl+K";
// Enabled while a run is going on.
inline constexpr Msg kItemStop = Msg("S&top harvest");
inline constexpr const char* kKeyStop = "Esc";
// The origins window: the collection to read and curate.
inline constexpr Msg kItemOrigins = Msg("&Origins...");
inline constexpr const char* kKeyOrigins = "Ctrl+F";
// Enabled after a run that met warnings or did not write the origin file.
inline constexpr Msg kItemReport = Msg("&Run report...");
inline constexpr const char* kKeyReport = "Ctrl+R";

// The rate label once the rest of the run can be estimated: the rate and the time left
// ("1:05", "1:02:05").
inline constexpr Msg kRateAndTimeLeft = Msg("{rate} KB/s, {time} left");
// After the user stopped a run: the rate label and the file bar say so.
inline constexpr Msg kRateStopped = Msg("stopped");
inline constexpr Msg kFileBarStopped = Msg("Harvest stopped");

// The notice at the top of the window while the settings profile is not ready. {file} is the
// profile, named whole; the preset's name is the setup dialog's.
inline constexpr Msg kNoProfileYet =
    Msg("The settings profile {file} does not exist yet. Set up your message bases and files: "
        "OK in the setup dialog creates it there. For full speed, choose the priority "
        "\"No pauses\".");
inline constexpr Msg kProfileUnusable =
    Msg("The settings profile {file} cannot be used: {reason}. Nothing is harvested until it "
        "can be read, or another one is named with --profile.");
inline constexpr Msg kSetUpButton = Msg("Set &up...");
inline constexpr Msg kSetUpHint = Msg("Opens the setup dialog");

// Message boxes.
inline constexpr Msg kBusy = Msg("A harvest is already running. Please wait until it ends.");
inline constexpr Msg kSettingsNotSaved = Msg("Your changes to the settings have not been saved.");

// Closing the window while a run is going on; Yes stops the run and quits.
inline constexpr Msg kAskStopAndQuit =
    Msg("A harvest is still running. Stop it and quit the program?\n"
        "The old origin file is kept.");

// The engine's longest status texts of a normal run (up to 999 message bases, up to 99999 new
// origins) in the chosen language, which the status lines make room for. Longer texts, such as
// those naming a file, are shown whole in the line's tooltip.
inline std::vector<std::string> Status1Room() {
    namespace progress = progress_text;
    return {Fill(Tr(progress::kReadingOriginsFrom), {{"number", "999"}}),
            Fill(Tr(progress::kOriginsReadFrom), {{"number", "999"}}),
            Tr(progress::kSearchingDoubles),
            Tr(progress::kDeletingUnwanted),
            Tr(progress::kRemovingList),
            NewOriginsText(99999) + " "};
}
inline std::vector<std::string> Status2Room() {
    namespace progress = progress_text;
    return {Tr(progress::kNoExclusionFile), Tr(progress::kOpeningMsgBase),
            Tr(progress::kReadingMsgBase), Tr(progress::kClosingMsgBase),
            Tr(progress::kMsgBaseClosed)};
}
inline std::vector<std::string> Status3Room() {
    namespace progress = progress_text;
    return {Tr(progress::kCreatingList), Tr(progress::kRemovingLists), Tr(progress::kPostingEvent)};
}
// The total bar's widest text.
inline constexpr const char* kFullPercent = "100 %";

// Standard error, when the window cannot open (a line end follows).
inline constexpr Msg kNoDisplay =
    Msg("quarnel: no display found; use 'quarnel --harvest' to harvest without a window");
inline constexpr Msg kDisplayNotOpened =
    Msg("quarnel: cannot open the display '{display}' (DISPLAY); use 'quarnel --harvest' to "
        "harvest without a window");
// Qt found no platform it could start; {environment}: what chose it, such as
// "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
inline constexpr Msg kNoWindowPlatform =
    Msg("quarnel: the window cannot start on this display ({environment}); use 'quarnel "
        "--harvest' to harvest without a window");

}  // namespace quarnel::main_window_text
