// The exclusion step on a large origin list.
//
//   build/bench/exclude_bench [--rules 10000] [--origins 1000000]
//
// Generates the origin texts in memory (fixed seed) and an exclusion file in a temporary
// folder, then times RemoveExcluded with the closing pause off and a status line that
// shows nothing:
//   contained: --rules contained-text rules (half of them taken from origin texts, so they
//              hit; half random, so they mostly miss);
//   whole:     --rules whole-text rules (half of them present in the list).
// Target: 10,000 contained-text rules over 1,000,000 origin texts in about a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/info_handle.h"
#include "engine/list_files.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "engine/status_sink.h"
#include "engine/string_list.h"

namespace {

namespace fs = std::filesystem;

// Discards every status text it is given, so the info handle built on it below makes
// RemoveExcluded's status lines show nothing.
class SilentSink : public quarnel::StatusSink {
public:
    void Show(std::string) override {}
};

// Length is drawn uniformly from the closed range [min_length, max_length], then each character
// from kAlphabet. All draws share one generator, so with the fixed seed the order of calls alone
// fixes every text.
std::string RandomText(std::mt19937& random, std::size_t min_length, std::size_t max_length) {
    static const std::string kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_!/";
    std::uniform_int_distribution<std::size_t> length(min_length, max_length);
    std::uniform_int_distribution<std::size_t> letter(0, kAlphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char& ch : text) ch = kAlphabet[letter(random)];
    return text;
}

// Counts of the list before and after RemoveExcluded; the number removed is before minus after.
struct Outcome {
    double seconds;
    std::size_t before;
    std::size_t after;
};

// Only RemoveExcluded is timed. Writing the rule file and building the list happen before the
// clock starts. A failed write ends the program.
Outcome TimeRun(const std::vector<std::string>& origins,
                const std::vector<quarnel::ExclusionEntry>& rules, const fs::path& file) {
    if (const auto error = quarnel::WriteExclusionFile(file.string(), rules)) {
        std::fprintf(stderr, "%s\n", quarnel::ErrorText(*error).c_str());
        std::exit(1);
    }
    quarnel::OriginListSlot slot;
    // The sorted list ignores duplicates, so `before` can be smaller than origins.size() when
    // random texts repeat.
    slot.list = std::make_unique<quarnel::StringList>();
    slot.list->SetSorted(true);
    slot.list->SetDuplicates(quarnel::StringList::Duplicates::kIgnore);
    // Each run gets its own copy of the origins, so the second run starts from the full list
    // again.
    slot.list->AddAll(std::vector<std::string>(origins));
    const std::size_t before = slot.list->Count();
    quarnel::Quarn.ExcludeFileName = file.string();
    const auto start = std::chrono::steady_clock::now();
    quarnel::RemoveExcluded(slot);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), before, slot.list->Count()};
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t rule_count = 10000;
    std::size_t origin_count = 1000000;
    // Arguments are read in pairs. A trailing argument without a value is ignored, and a value
    // that is not a number parses as 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const auto value = static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
        if (arg == "--rules") {
            rule_count = value;
        } else if (arg == "--origins") {
            origin_count = value;
        } else {
            std::fprintf(stderr, "usage: %s [--rules N] [--origins N]\n", argv[0]);
            return 2;
        }
    }

    std::mt19937 random(1996);
    std::vector<std::string> origins;
    origins.reserve(origin_count);
    for (std::size_t i = 0; i < origin_count; ++i) origins.push_back(RandomText(random, 20, 69));

    std::uniform_int_distribution<std::size_t> pick(0, origin_count - 1);
    std::vector<quarnel::ExclusionEntry> contained;
    std::vector<quarnel::ExclusionEntry> whole;
    for (std::size_t i = 0; i < rule_count; ++i) {
        const std::string& origin = origins[pick(random)];
        // Even rules hit. The contained text starts a third of the way in, with length 6 + i % 10,
        // which is 6, 8, 10, 12 or 14. For the shortest origin of 20 characters and i = 8, that is
        // substr(6, 14), ending exactly at the last character.
        if (i % 2 == 0) {
            const std::size_t length = 6 + i % 10;
            contained.push_back({origin.substr(origin.size() / 3, length), 2});
            whole.push_back({origin, 1});
        } else {
            contained.push_back({RandomText(random, 6, 15), 2});
            whole.push_back({RandomText(random, 20, 69), 1});
        }
    }

    std::string pattern = (fs::temp_directory_path() / "quarnel-exclude-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, and the string's buffer is writable.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    SilentSink sink;
    // Installed before both runs and released before main returns, while sink still exists.
    quarnel::Quarn.InfoHandle2 = std::make_unique<quarnel::TInfoHandle>(sink);
    quarnel::Quarn.ExcludePauseMs = 0;

    // Both runs use the same path; the second TimeRun overwrites the file the first wrote.
    const Outcome c = TimeRun(origins, contained, dir / "ORIGIN.EXC");
    std::printf("contained: %zu rules over %zu origin texts: %.3f s, %zu removed\n", rule_count,
                c.before, c.seconds, c.before - c.after);
    const Outcome w = TimeRun(origins, whole, dir / "ORIGIN.EXC");
    std::printf("whole:     %zu rules over %zu origin texts: %.3f s, %zu removed\n", rule_count,
                w.before, w.seconds, w.before - w.after);

    quarnel::Quarn.InfoHandle2.reset();
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, so the program still
    // exits 0.
    fs::remove_all(dir, ec);
    return 0;
}
