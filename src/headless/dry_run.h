#pragma once

#include <string>

#include "engine/run_changes.h"
#include "engine/string_list.h"
#include "headless/output.h"

namespace quarnel {

// A dry run's head over the stored lines that the loading of the origin file merges.
inline constexpr char kDryRunMergedHead[] = "Doppelte Zeilen der Origin Datei (zählen nicht):";

// The lines of a dry run, in code page 437 shown as UTF-8: "+ " and each text the origin
// file would gain, "- " and each stored line it would lose, so that the stored lines less
// the "- " ones plus the "+ " ones are the new file. texts is the new file; origin_file is
// read as the line reader reads it (when it cannot be read whole, every text is told as
// new). The loading of the origin file keeps one line of each key (a line's first 79 bytes,
// A-Z taken as a-z) and the count of new origins starts from those; so the lines it merges
// (a copy, or a variant in letter case, of another stored line) come last, under
// kDryRunMergedHead, and the count is the "+ " lines less the "- " lines above it.
// With out null the lines are only counted. The comparison is the run report's
// (TellRunChanges), so a dry run lists what the report of the real run will.
RunChanges PutDryRunChanges(const StringList& texts, const std::string& origin_file, Output* out);

}  // namespace quarnel
