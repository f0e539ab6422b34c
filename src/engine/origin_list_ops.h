#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/file_errors.h"
#include "engine/list_files.h"
#include "engine/run_values.h"
#include "engine/string_list.h"

namespace quarnel {

// Sum of the sizes of the files named in list, as a directory search finds them. A plain
// name is looked up as it is (hidden files included; a directory or any other non-regular
// file counts 0). A name whose last part holds '*' or '?' counts the first match in its
// directory, "first" being the least name in byte order (a sorted directory listing, so the
// result does not depend on the file system's order); "." and ".." never match, and the
// match is case-sensitive like every other path here. Wildcards in the directory part
// match nothing. An empty entry, a missing file or no match adds nothing. 64-bit, so sums
// beyond 2 GiB stay right. Shows nothing, never throws.
std::int64_t SumFileSizes(const StringList& list);

// The duplicate check: the origin list already ignores duplicates; nothing changes.
void RemoveDoubles(OriginListSlot& list);

// Applies the exclusion file named by ExcludeFileName to the origin list: state byte 1 is a
// whole-text rule (origin order), 2 a contained-text rule (byte-exact substring; an empty
// rule removes nothing). Any other state byte makes its entry inert: it removes nothing and
// the next byte belongs to the next entry. Of those, the entries whose byte is not 3 (grayed)
// are inactive (KindOfState), which the sysop did not choose: the run warns of them once
// (kInactiveExclusions: how many, the first one's text and byte). Entries beyond the last
// state byte stay contained-text rules, unless the file could not be read whole (see below).
//
// Shows its steps on InfoHandle2 ("Erstelle", "Lese", "Lese nochmal", "Lese nochmal<k>" per
// state byte, "Suche ", "Entferne ") and then pauses Quarn.ExcludePauseMs. A missing file
// shows "Keine Exclude Datei vorhanden " and changes nothing.
//
// A file that exists but cannot be used changes nothing and is returned as the error, whose
// text is shown last (it stands during the pause): one that cannot be opened (no
// permission, not a regular file; after "Erstelle"), fails while being read or is malformed
// (after "Lese"). The caller must not write the list then: the texts the user ruled out
// would go into the origin file.
//
// Runs on the harvest worker's thread, which is then the list's only user; no lock. The
// contained-text rules cost one pass over each origin text whatever their number. A forced
// end of the thread (platform::StopRequested) returns early with the list whole and the
// reason kStoppedReason.
//
// *applied (when given) gets the whole-text and contained-text entries the list was cleaned
// with, so that the run's report can name the rule of each text removed.
std::optional<StepError> RemoveExcluded(OriginListSlot& list,
                                        std::vector<ExclusionEntry>* applied = nullptr);

}  // namespace quarnel
