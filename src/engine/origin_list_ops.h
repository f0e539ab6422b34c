#pragma once

#include <cstdint>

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
// the next byte belongs to the next entry. Entries beyond the last state byte stay
// contained-text rules, unless the file could not be read whole (see below).
//
// Shows its steps on InfoHandle2 ("Erstelle", "Lese", "Lese nochmal", "Lese nochmal<k>" per
// state byte, "Suche ", "Entferne ") and then pauses Quarn.ExcludePauseMs. A missing file shows
// "Keine Exclude Datei vorhanden " and changes nothing. A file that cannot be opened shows
// the open error after "Erstelle". A file that is malformed or fails while being read is
// applied as far as it was read (only entries that got their state byte) and its error
// text is shown last, after "Entferne ", so it stands during the pause.
//
// Runs on the harvest worker's thread, which is then the list's only user; no lock. The
// contained-text rules cost one pass over each origin text whatever their number. A forced
// end of the thread (platform::StopRequested) returns early with the list whole.
void RemoveExcluded(OriginListSlot& list);

}  // namespace quarnel
