#pragma once

#include "platform/catalogue.h"

// Every text of the run report window and of the summary that points to it: the English
// source, shown through UiText.

namespace quarnel::report_text {

inline constexpr Msg kTitle = Msg("Run report");
// The outcome, first: the origin file named whole.
inline constexpr Msg kWritten = Msg("The origin file {file} was written.");
// Followed, on the next line, by the reason.
inline constexpr Msg kNotWritten = Msg("The origin file {file} was not written:");
inline constexpr Msg kStopped =
    Msg("The harvest was stopped; the origin file {file} is unchanged.");
// The number of warnings, above their list.
inline constexpr MsgN kWarningCount = MsgN("{count} warning:", "{count} warnings:");
inline constexpr Msg kNoWarnings = Msg("No warnings.");
inline constexpr Msg kCopyAll = Msg("&Copy all");
inline constexpr Msg kCopyAllHint =
    Msg("Copies the whole report, to paste it into a mail or a note");
inline constexpr Msg kWarningsName = Msg("Warnings of the run");

// Status line 1's tooltip after a run with something to report: its last line.
inline constexpr Msg kClickForReport =
    Msg("Click here (or Program, Run report) for the whole report.");
// The tooltip lists the first few warnings; then this.
inline constexpr MsgN kMoreWarnings =
    MsgN("... and {count} more warning", "... and {count} more warnings");
// The error box of a run that did not write the origin file: after the reason, when the run
// also met warnings.
inline constexpr MsgN kAlsoWarnings = MsgN(
    "The run also met {count} warning; the run report lists it (a click on status line 1).",
    "The run also met {count} warnings; the run report lists them (a click on status line 1).");

// The desktop notification of a run that ended while the window was not looked at.
inline constexpr Msg kNotifyDone = Msg("Harvest done");
inline constexpr Msg kNotifyFailed = Msg("Harvest failed: origin file not written");
inline constexpr MsgN kNotifyWarnings =
    MsgN("{count} warning: the run report lists it", "{count} warnings: the run report lists them");

}  // namespace quarnel::report_text
