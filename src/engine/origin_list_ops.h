#pragma once

#include <cstdint>

#include "engine/run_values.h"
#include "engine/string_list.h"

namespace quarnel {

// Sum of the sizes of the files named in list, as a directory search finds them (a name
// with wildcards: its first match; a directory counts 0; no match adds nothing). 64-bit.
std::int64_t SumFileSizes(const StringList& list);

// The duplicate check: the origin list already ignores duplicates; nothing changes.
void RemoveDoubles(OriginListSlot& list);

// Applies the exclusion file named by ExcludeFileName to the origin list: state byte 1 is a
// whole-text rule (origin order), 2 a contained-text rule (byte-exact substring). Other
// state bytes make their entry inert. Reports on InfoHandle2; a missing, unreadable or
// malformed file is reported there and only what could be read is applied.
void RemoveExcluded(OriginListSlot& list);

}  // namespace quarnel
