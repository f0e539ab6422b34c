#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/list_files.h"

namespace quarnel {

// Changes of the exclusion list made from the origins view: under the list's lock, read,
// changed by the list rules (list_edits.h) and written back as `quarnel exclusions add`
// writes it, so that the file is byte for byte the one that command would make.
struct ExclusionEdit {
    // The entries that were added (in the order asked; entries listed already with the same
    // state are not added twice), or taken out.
    std::vector<ExclusionEntry> changed;
    // Why nothing was changed, as shown; "" when the change was made (or there was nothing
    // to change).
    std::string error;
    // What the change met without failing (other names of the list keep the old one), as
    // shown; "" for nothing.
    std::string warning;
};

// Whether text may be stored as an exclusion entry: not empty, at most 255 bytes, and no CR,
// LF, Ctrl-Z or NUL (the file's lines would come back as others).
bool StorableExclusion(const std::string& text);

// Adds entries to the exclusion file at path at their sorted places, all or none. others are
// the other files of the profile (the origin file, the message-base list, the profile): a
// list that is one of them is not written. waiting() is called once when another change
// holds the list and this one waits for it (up to kListLockWaitMs).
ExclusionEdit AddExclusionEntries(const std::string& path, const std::vector<std::string>& others,
                                  const std::vector<ExclusionEntry>& entries,
                                  const std::function<void()>& waiting);
// Takes out one entry equal (text and state) to each of entries, the first one in the list,
// where the list still holds one: the undoing of AddExclusionEntries.
ExclusionEdit RemoveExclusionEntries(const std::string& path,
                                     const std::vector<std::string>& others,
                                     const std::vector<ExclusionEntry>& entries,
                                     const std::function<void()>& waiting);

}  // namespace quarnel
