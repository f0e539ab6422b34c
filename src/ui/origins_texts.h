#pragma once

#include "platform/catalogue.h"

// Every text the origins window shows: the English source, shown through UiText.

namespace quarnel::origins_text {

inline constexpr Msg kTitle = Msg("Origins – {file}");
inline constexpr Msg kFilterLabel = Msg("&Filter:");
inline constexpr Msg kFilterHint = Msg("Type to filter, letter case aside");
inline constexpr Msg kOnlyNew = Msg("Only &new");
inline constexpr Msg kCounts = Msg("Shown: {shown} of {total}   New: {new}   Excluded: {excluded}");
inline constexpr Msg kExclude = Msg("E&xclude");
inline constexpr Msg kExcludeContaining = Msg("Exclude &containing...");
inline constexpr Msg kUndo = Msg("&Undo exclusion");
inline constexpr Msg kReload = Msg("&Reload");

// Tooltips of a text in the list.
inline constexpr Msg kNewTip = Msg("New: added by the last harvest");
inline constexpr Msg kExcludedTip = Msg("Excluded: the next harvest removes it");

// Excluding the selected texts: asked first, with what the next harvest would do.
inline constexpr MsgN kAskExclude = MsgN(
    "Exclude the {count} selected text as a whole text?\n"
    "The next harvest removes {removed} of the stored origins.",
    "Exclude the {count} selected texts as whole texts?\n"
    "The next harvest removes {removed} of the stored origins.");
// The dialog of "Exclude containing...": a part of a text, edited, and what it would do.
inline constexpr Msg kContainingTitle = Msg("Exclude containing");
inline constexpr Msg kContainingLabel =
    Msg("Exclude every origin text that contains this (letter case as typed):");
inline constexpr Msg kPreview = Msg("The next harvest removes {removed} of the stored origins.");

// The line under the list: what the last action did, or why the window shows less.
inline constexpr MsgN kExcluded = MsgN("Added {count} entry to the exclusion list {file}.",
                                       "Added {count} entries to the exclusion list {file}.");
inline constexpr MsgN kUndone =
    MsgN("Took {count} entry out of the exclusion list {file} again.",
         "Took {count} entries out of the exclusion list {file} again.");
inline constexpr Msg kNothingToUndo =
    Msg("The entries of the last exclusion are no longer in the exclusion list; nothing changed.");
inline constexpr Msg kAlreadyListed =
    Msg("The exclusion list holds these entries already; nothing changed.");
inline constexpr Msg kNotCp437 =
    Msg("\"{text}\" holds a character that code page 437 has no byte for; nothing changed.");
inline constexpr Msg kWaiting =
    Msg("Waiting for another program that changes the exclusion list {file} ...");
inline constexpr Msg kNoReport =
    Msg("No harvest of this origin file has kept a report yet: no text is marked new.");
inline constexpr Msg kReportUnreadable =
    Msg("The report {file} cannot be read ({reason}): no text is marked new.");
inline constexpr Msg kCutExclusionList =
    Msg("The exclusion list {file} was cut, so a harvest does not use it: nothing is struck "
        "through.");

}  // namespace quarnel::origins_text
