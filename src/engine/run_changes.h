#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/list_files.h"
#include "engine/string_list.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace quarnel {

// Why a stored line of the origin file is not in the new one.
enum class RemovalCause {
    kExcluded,  // an exclusion entry removed it
    kMerged,    // the new file keeps it in another form: a copy or a variant in letter case
                // of another stored line, or its first 79 bytes when it was longer
};

// One stored line the new origin file loses. The views live as long as the call that gives
// them.
struct RemovedLineView {
    std::string_view text;
    RemovalCause cause = RemovalCause::kExcluded;
    const ExclusionEntry* rule = nullptr;  // kExcluded: the entry, or null where none of the
                                           // rules given matches this very line (it matched a
                                           // variant of it in letter case)
    std::string_view into;                 // kMerged: the text it went into
    // It merely repeated another stored line (a copy, or a variant in letter case), which the
    // loading of the origin file merges before anything is counted: it does not count.
    bool repeated = false;
};

// Receives what a run changes in the origin file: first every text added, in the new file's
// order, then every stored line removed that counts, in file order, then the repeated ones.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void Added(std::string_view text) = 0;
    virtual void Removed(const RemovedLineView& line) = 0;
};

// Tells sink how the origin file as it stands (origin_file, read by the line reader's rules)
// becomes texts, the new file: the texts that no stored line is byte for byte, and the
// stored lines that no text is. The count of new origins is the texts added less the lines
// removed that are not repeated. rules are the exclusion entries the run applied; they only
// name the cause of a line removed.
//
// An origin file as this program writes it (each line's first 79 bytes strictly ascending in
// the origin order) is merged with texts in one pass and never held; any other is held once
// and compared through hash sets of positions, a few bytes per line. Memory beyond that
// follows the lines removed. A missing file is an empty one. Returns false, having told
// nothing, when the file exists but cannot be read whole.
bool TellRunChanges(const StringList& texts, const std::string& origin_file,
                    std::span<const ExclusionEntry> rules, ChangeSink& sink);

// A stored line removed, as a run's report keeps it (bytes, as stored).
struct RemovedLine {
    std::string text;
    RemovalCause cause = RemovalCause::kExcluded;
    std::optional<ExclusionEntry> rule;
    std::string into;
    bool repeated = false;
    bool operator==(const RemovedLine&) const = default;
};

// What a run changed, as far as its report keeps it: every count, and the texts and lines
// while their size in the report stays within a budget.
struct RunChanges {
    std::int64_t added = 0;
    std::int64_t removed = 0;   // not repeated: these count
    std::int64_t repeated = 0;  // removed, repeating another stored line
    std::vector<std::string> added_texts;
    std::vector<RemovedLine> removed_lines;
    // Texts and lines beyond the budget: counted above, not kept.
    std::int64_t added_texts_omitted = 0;
    std::int64_t removed_lines_omitted = 0;
};

// A sink that keeps a RunChanges: the texts added, and apart from them the lines removed,
// each in the order told while the bytes they take in the report (as JSON strings in UTF-8)
// stay within half of budget_bytes; the rest are only counted.
class RunChangesCollector : public ChangeSink {
public:
    explicit RunChangesCollector(std::size_t budget_bytes) : half_budget_(budget_bytes / 2) {}
    void Added(std::string_view text) override;
    void Removed(const RemovedLineView& line) override;
    RunChanges Take() { return std::move(changes_); }

private:
    bool Fits(std::size_t bytes, std::size_t* used) const {
        if (*used + bytes > half_budget_) return false;
        *used += bytes;
        return true;
    }

    std::size_t half_budget_;
    std::size_t added_bytes_ = 0;
    std::size_t removed_bytes_ = 0;
    RunChanges changes_;
};

// What the last run changed, handed from the harvest worker, which sets it before it replaces
// the origin file, to the coordinator, which reads it for the run's report once the worker has
// ended, and to the command that prints the outcome.
class RunChangesRecord {
public:
    void Set(RunChanges changes) QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        changes_ = std::move(changes);
    }
    // Empty when the run did not come to it, or the stored file could not be read again.
    std::optional<RunChanges> Get() const QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        return changes_;
    }
    // The changes, texts and lines included, for the run's report. What stays behind are the
    // counts, the texts and lines counted as omitted: nothing after the report shows them,
    // and a copy of a few megabytes of them for each reader cost more than writing them.
    std::optional<RunChanges> TakeForReport() QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        if (!changes_) return std::nullopt;
        RunChanges counts;
        counts.added = changes_->added;
        counts.removed = changes_->removed;
        counts.repeated = changes_->repeated;
        counts.added_texts_omitted =
            changes_->added_texts_omitted + static_cast<std::int64_t>(changes_->added_texts.size());
        counts.removed_lines_omitted = changes_->removed_lines_omitted +
                                       static_cast<std::int64_t>(changes_->removed_lines.size());
        return std::exchange(changes_, std::move(counts));
    }
    void Reset() QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        changes_.reset();
    }

private:
    mutable platform::Mutex mu_;
    std::optional<RunChanges> changes_ QUARNEL_GUARDED_BY(mu_);
};

}  // namespace quarnel
