#include "engine/origin_list_ops.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/aho_corasick.h"
#include "engine/cp437.h"
#include "engine/info_handle.h"
#include "engine/line_reader.h"
#include "engine/list_edits.h"
#include "engine/list_files.h"
#include "platform/catalogue.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

// Long loops look at the stop request this often.
constexpr std::size_t kStopCheckInterval = 4096;

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// '*' matches any run of bytes, '?' any one byte; everything else itself. No brackets and
// no escapes: those are ordinary characters in a message-base name.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;  // position after the last '*'
    std::size_t star_n = 0;                     // where that '*' began to match
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_n = n;
        } else if (star != std::string_view::npos) {
            p = star;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The size the directory reports for path: a regular file's length, 0 for anything else.
// -1 when nothing is there.
std::int64_t SizeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
}

std::int64_t SizeOfFirstMatch(const std::string& entry) {
    const std::size_t slash = entry.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : entry.substr(0, slash + 1);
    const std::string_view pattern = slash == std::string::npos
                                         ? std::string_view(entry)
                                         : std::string_view(entry).substr(slash + 1);
    if (HasWildcard(dir)) return -1;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return -1;
    std::string first;
    bool found = false;
    while (const dirent* item = readdir(stream)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern, name)) continue;
        if (!found || name < first) {
            first.assign(name);
            found = true;
        }
    }
    closedir(stream);
    if (!found) return -1;
    return SizeOf(slash == std::string::npos ? first : dir + first);
}

void Show(std::string_view text) {
    if (Quarn.InfoHandle2) Quarn.InfoHandle2->PUTSTR(text);
}

void Pause() { static_cast<void>(platform::DosSleep(Quarn.ExcludePauseMs)); }

std::optional<StepError> Stopped(const std::string& path) {
    return StepError{FileStep::kReadExclusionFile, {path, kStoppedReason}};
}

// Marks the origin entry that equals text in the origin order. An entry already marked
// stands for one an earlier rule has deleted; an equal neighbour (only in a list that
// accepts duplicates) is then the one this rule deletes.
void MarkWholeText(const StringList& origins, std::string_view text, std::vector<char>* doomed) {
    std::size_t index = 0;
    if (!origins.Find(text, &index)) return;
    if ((*doomed)[index] == 0) {
        (*doomed)[index] = 1;
        return;
    }
    for (std::size_t i = index; i > 0 && CompareOrigin(origins[i - 1], text) == 0; --i) {
        if ((*doomed)[i - 1] == 0) {
            (*doomed)[i - 1] = 1;
            return;
        }
    }
    for (std::size_t i = index + 1; i < origins.Count() && CompareOrigin(origins[i], text) == 0;
         ++i) {
        if ((*doomed)[i] == 0) {
            (*doomed)[i] = 1;
            return;
        }
    }
}

}  // namespace

std::int64_t SumFileSizes(const StringList& list) {
    std::int64_t total = 0;
    for (const std::string_view view : list) {
        if (view.empty()) continue;
        const std::string entry(view);
        const std::int64_t size = HasWildcard(entry) ? SizeOfFirstMatch(entry) : SizeOf(entry);
        if (size > 0) total += size;
    }
    return total;
}

void RemoveDoubles(OriginListSlot& /*list*/) {}

std::optional<StepError> RemoveExcluded(OriginListSlot& slot,
                                        std::vector<ExclusionEntry>* applied) {
    const std::string path = Quarn.ExcludeFileName;
    // A link that leads nowhere counts as no file; one to a file that cannot be looked at
    // does not.
    struct stat info {};
    if (path.empty() || (stat(path.c_str(), &info) != 0 && errno == ENOENT)) {
        Show("Keine Exclude Datei vorhanden ");
        Pause();
        return std::nullopt;
    }

    Show("Erstelle");
    FileByteSource source;
    if (std::optional<StepError> error = OpenExclusionFile(&source, path)) {
        Show(ErrorText(*error));
        Pause();
        return error;
    }
    Show("Lese");
    ExclusionFileContents contents = ReadExclusionFile(source, path);
    if (contents.error) {
        // Rules read only in part could let through what the user ruled out: nothing is
        // applied, and the caller does not write the list.
        Show(ErrorText(*contents.error));
        Pause();
        return contents.error;
    }
    // Every entry gets its state byte when the file is written; entries without one mean
    // the file was cut. Taken as contained-text rules they could empty the origin file
    // ("a" removes every text holding an "a"), so such a file is not used.
    if (contents.state_bytes.size() < contents.texts.size()) {
        const StepError error{
            FileStep::kMalformedExclusionFile,
            {path, "Statusbytes für nur " + std::to_string(contents.state_bytes.size()) + " von " +
                       std::to_string(contents.texts.size()) +
                       " Einträgen; eine Änderung der Liste (Einstellungen oder quarnel "
                       "exclusions) schreibt sie ganz"}};
        Show(ErrorText(error));
        Pause();
        return error;
    }

    // An empty slot is an empty list: the file is still read and reported on.
    StringList empty_list;
    StringList& origins = slot.list ? *slot.list : empty_list;
    std::vector<char> doomed(origins.Count(), 0);

    // Whole-text rules. Deleting an entry of the working list and keeping k hands the next
    // byte to the next entry in file order, so byte j always belongs to entry j; k, the
    // position in the working list, counts the contained-text rules kept so far. Deletions
    // from the origin list are only marked here and done in one pass at the end.
    Show("Lese nochmal");
    std::vector<std::string> contained_rules;
    std::size_t k = 0;
    std::size_t inactive = 0;
    std::size_t first_inactive = 0;
    const std::string& state_bytes = contents.state_bytes;
    for (std::size_t j = 0; j < state_bytes.size(); ++j) {
        if (j % kStopCheckInterval == 0 && platform::StopRequested()) return Stopped(path);
        Show("Lese nochmal" + std::to_string(k));
        if (j >= contents.texts.size()) continue;  // no entry left for this byte
        const auto state = static_cast<std::uint8_t>(state_bytes[j]);
        const ExclusionKind kind = KindOfState(state);
        if (applied != nullptr &&
            (kind == ExclusionKind::kWhole || kind == ExclusionKind::kContained)) {
            applied->push_back({contents.texts[j], state});
        }
        switch (kind) {
            case ExclusionKind::kWhole:
                MarkWholeText(origins, contents.texts[j], &doomed);
                break;
            case ExclusionKind::kContained:
                contained_rules.push_back(std::move(contents.texts[j]));
                ++k;
                break;
            case ExclusionKind::kGrayed:  // the entry leaves the list and removes nothing
                break;
            case ExclusionKind::kInactive:  // the same, but the user may not know it
                if (inactive++ == 0) first_inactive = j;
                break;
        }
    }
    if (inactive > 0) {
        const std::string reason = Fill(
            kInactiveExclusionsReason,
            {{"count", std::to_string(inactive)},
             {"text", Cp437ToUtf8(contents.texts[first_inactive])},
             {"byte", std::to_string(static_cast<unsigned char>(state_bytes[first_inactive]))}});
        Quarn.LastRunOutcome.AddWarning(ErrorText({FileStep::kInactiveExclusions, {path, reason}}));
    }
    Show("Suche ");
    const AhoCorasickMatcher matcher(contained_rules);
    if (!matcher.Empty()) {
        std::vector<std::string_view> texts(kStopCheckInterval);
        std::vector<char> contains(kStopCheckInterval);
        for (std::size_t begin = 0; begin < origins.Count(); begin += kStopCheckInterval) {
            if (platform::StopRequested()) return Stopped(path);
            const std::size_t n = std::min(kStopCheckInterval, origins.Count() - begin);
            for (std::size_t i = 0; i < n; ++i) texts[i] = origins[begin + i];
            matcher.ContainsAnyEach(texts.data(), n, contains.data());
            for (std::size_t i = 0; i < n; ++i) doomed[begin + i] |= contains[i];
        }
    }
    if (platform::StopRequested()) return Stopped(path);
    bool any_doomed = false;
    for (char d : doomed) any_doomed = any_doomed || d != 0;
    if (any_doomed) {
        origins.RemoveIf([&doomed](std::size_t index) { return doomed[index] != 0; });
    }

    Show("Entferne ");
    Pause();
    return std::nullopt;
}

}  // namespace quarnel
