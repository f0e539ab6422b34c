#include "engine/exclusion_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/cp437.h"
#include "engine/list_edits.h"
#include "engine/origin_file_claim.h"
#include "platform/catalogue.h"
#include "platform/file_lock.h"

namespace quarnel {

namespace {

// Lines of the exclusion file hold at most this many bytes; a longer one reads back as two.
constexpr std::size_t kMaxLine = 255;

inline constexpr Msg kNotStorable = Msg(
    "Not excluded: \"{text}\" is empty, longer than 255 bytes in code page 437, or holds a line "
    "break, Ctrl-Z or NUL there.");
inline constexpr Msg kSameFile =
    Msg("The exclusion list {list} is the same file as {other}; nothing changed.");
inline constexpr Msg kBusy =
    Msg("Another program kept changing the exclusion list {list}; nothing changed.");
inline constexpr Msg kCannotLock =
    Msg("Cannot lock the exclusion list {list}: {reason}; nothing changed.");

// An entry's text and state as one key.
std::string Key(const ExclusionEntry& entry) {
    return entry.text + '\0' + static_cast<char>(entry.state);
}

bool InOriginOrder(const ExclusionEntry& a, const ExclusionEntry& b) {
    return CompareOrigin(a.text, b.text) < 0;
}

// Under the list's lock: the entries as the list commands read them, changed by change and
// written back. change returns the entries it changed; none means nothing is written.
template <typename Change>
ExclusionEdit Edit(const std::string& path, const std::vector<std::string>& others, Change change,
                   const std::function<void()>& waiting) {
    ExclusionEdit edit;
    for (const std::string& other : others) {
        if (!other.empty() && SameFile(path, other)) {
            edit.error = Fill(Tr(kSameFile), {{"list", path}, {"other", other}});
            return edit;
        }
    }
    platform::LockFile lock;
    FileError problem;
    switch (LockListForChange(path, &lock, waiting, &problem)) {
        case ListLock::kTaken:
            break;
        case ListLock::kBadTarget:
            edit.error = ErrorText(StepError{FileStep::kWriteExclusionFile, std::move(problem)});
            return edit;
        case ListLock::kBusy:
            edit.error = Fill(Tr(kBusy), {{"list", path}});
            return edit;
        case ListLock::kBadLockFile:
            edit.error = Fill(Tr(kCannotLock),
                              {{"list", path}, {"reason", platform::FileAndReason(problem)}});
            return edit;
    }
    // A missing list is an empty one, also behind a link that leads nowhere yet.
    std::vector<ExclusionEntry> entries;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        const ExclusionFileContents contents = ReadExclusionFile(path);
        if (contents.error) {
            edit.error = ErrorText(*contents.error);
            return edit;
        }
        entries = ExclusionEntriesOf(contents);
    }
    std::vector<ExclusionEntry> changed = change(entries);
    if (changed.empty()) return edit;
    std::optional<StepError> warning;
    if (const std::optional<StepError> error = WriteExclusionFile(path, entries, &warning)) {
        edit.error = ErrorText(*error);
        return edit;
    }
    edit.changed = std::move(changed);
    edit.warning = ErrorText(warning);
    return edit;
}

}  // namespace

bool StorableExclusion(const std::string& text) {
    return !text.empty() && text.size() <= kMaxLine && !HoldsLineEnd(text);
}

ExclusionEdit AddExclusionEntries(const std::string& path, const std::vector<std::string>& others,
                                  const std::vector<ExclusionEntry>& entries,
                                  const std::function<void()>& waiting) {
    for (const ExclusionEntry& entry : entries) {
        if (!StorableExclusion(entry.text)) {
            return {{}, Fill(Tr(kNotStorable), {{"text", Cp437ToUtf8(entry.text)}}), {}};
        }
    }
    return Edit(
        path, others,
        [&entries](std::vector<ExclusionEntry>& list) {
            // As though each were inserted in turn (InsertExclusion: behind the entries
            // equal to it), in O((n + m) log m) for the thousands a "select all" may give.
            std::unordered_set<std::string> listed;
            for (const ExclusionEntry& entry : list) listed.insert(Key(entry));
            std::vector<ExclusionEntry> added;
            for (const ExclusionEntry& entry : entries) {
                if (listed.insert(Key(entry)).second) added.push_back(entry);
            }
            std::vector<ExclusionEntry> sorted = added;
            std::stable_sort(sorted.begin(), sorted.end(), InOriginOrder);
            std::vector<ExclusionEntry> merged;
            merged.reserve(list.size() + sorted.size());
            std::merge(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()),
                       sorted.begin(), sorted.end(), std::back_inserter(merged), InOriginOrder);
            list = std::move(merged);
            return added;
        },
        waiting);
}

ExclusionEdit RemoveExclusionEntries(const std::string& path,
                                     const std::vector<std::string>& others,
                                     const std::vector<ExclusionEntry>& entries,
                                     const std::function<void()>& waiting) {
    return Edit(
        path, others,
        [&entries](std::vector<ExclusionEntry>& list) {
            // The first entry equal to each, as a find and erase for each would take them.
            std::unordered_map<std::string, std::size_t> wanted;
            for (const ExclusionEntry& entry : entries) ++wanted[Key(entry)];
            std::unordered_map<std::string, std::size_t> taken;
            std::erase_if(list, [&](const ExclusionEntry& entry) {
                const std::string key = Key(entry);
                const auto it = wanted.find(key);
                if (it == wanted.end() || it->second == 0) return false;
                --it->second;
                ++taken[key];
                return true;
            });
            std::vector<ExclusionEntry> removed;  // in the order asked
            for (const ExclusionEntry& entry : entries) {
                if (const auto it = taken.find(Key(entry)); it != taken.end() && it->second > 0) {
                    --it->second;
                    removed.push_back(entry);
                }
            }
            return removed;
        },
        waiting);
}

}  // namespace quarnel
