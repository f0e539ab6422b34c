// What a dry run prints about the origin file must not change with the way it is computed:
// each case is checked against the rule written out plainly with sets of whole strings, for
// stored files as this program writes them (sorted, one line per key) and for files edited by
// hand (out of order, copies, variants in letter case, lines past the 79 bytes of the key).
#include "headless/dry_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cp437.h"
#include "engine/line_reader.h"
#include "engine/string_list.h"
#include "headless/output.h"
#include "reference.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The rule: a text not stored as it is is told with "+ "; a stored line that no text of the
// new file is (each text standing for one line) goes with "- ", unless the loading merged it
// into another line of its key (its first 79 bytes, A-Z as a-z): such lines come last, under
// their head.
std::string PlainRule(const std::vector<std::string>& texts, const std::string& stored_file) {
    std::vector<std::string> stored;
    if (ReadAllLines(stored_file, &stored)) stored.clear();
    const auto key = [](const std::string& line) {
        std::string k = line.substr(0, 79);
        for (char& c : k) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return k;
    };
    const std::unordered_set<std::string> stored_set(stored.begin(), stored.end());
    const std::unordered_set<std::string> new_set(texts.begin(), texts.end());
    std::string out;
    std::unordered_set<std::string> kept_keys;
    for (const std::string& text : texts) {
        if (stored_set.contains(text)) {
            kept_keys.insert(key(text));
        } else {
            out += "+ " + Cp437ToUtf8(text) + "\n";
        }
    }
    std::unordered_set<std::string> kept;
    std::unordered_set<std::string> counted_keys;
    std::vector<std::string> merged;
    for (const std::string& line : stored) {
        if (new_set.contains(line) && kept.insert(line).second) continue;
        if (!kept_keys.contains(key(line)) && counted_keys.insert(key(line)).second) {
            out += "- " + Cp437ToUtf8(line) + "\n";
        } else {
            merged.push_back(line);
        }
    }
    if (merged.empty()) return out;
    out += std::string(kDryRunMergedHead) + "\n";
    for (const std::string& line : merged) out += "- " + Cp437ToUtf8(line) + "\n";
    return out;
}

std::string Printed(const std::vector<std::string>& texts, const std::string& stored_file,
                    const TempDir& dir) {
    StringList list;
    for (const std::string& text : texts) list.Add(text);
    const std::string printed = (dir / "printed").string();
    const int fd = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    Output out(fd);
    PutDryRunChanges(list, stored_file, &out);
    EXPECT_EQ(out.Flush(), "");
    close(fd);
    return ReadFile(printed);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

const std::string kLong = std::string(79, 'x');  // a key of its own, and lines past it

struct Case {
    const char* name;
    std::vector<std::string> texts;  // the new file
    std::string stored;              // the stored file's bytes
};

const Case kCases[] = {
    {"nothing_stored", {"Alpha", "Beta"}, ""},
    {"as_written", {"Alpha", "Beta", "Gamma"}, Lines({"Alpha", "Gamma"})},
    {"excluded_line_goes", {"Alpha"}, Lines({"Alpha", "Hidden"})},
    {"letter_case_variant_merged", {"ALPHA base", "Zeta"}, Lines({"ALPHA base", "alpha base"})},
    {"variant_kept_in_its_new_case", {"alpha base"}, Lines({"ALPHA base"})},
    {"exact_copy", {"ZZ copy"}, Lines({"ZZ copy", "ZZ copy"})},
    {"copy_of_a_line_that_goes", {"Alpha"}, Lines({"Gone", "Gone"})},
    {"line_past_the_key", {kLong}, Lines({kLong + "tail"})},
    {"two_lines_of_one_key", {kLong + "a"}, Lines({kLong + "b", kLong + "a"})},
    {"out_of_order", {"Alpha", "Beta", "Gamma"}, Lines({"Gamma", "Alpha", "Delta"})},
    {"ascending_keys_texts_not", {"Beta", "Alpha"}, Lines({"Alpha", "Beta"})},
    {"code_page_437", {"\x8erger Planet"}, Lines({"\x86rger Planet"})},
    {"last_line_without_end", {"Alpha"}, "Alpha\r\nBeta"},
    {"empty_line_stored", {"Alpha"}, "\r\nAlpha\r\n"},
    {"lf_then_cr", {"Alpha", "Beta"}, "Alpha\n\rBeta\r\n"},
    {"missing_file", {"Alpha"}, "<none>"},
};

TEST(DryRun, PrintsWhatThePlainRulePrints) {
    TempDir dir;
    const std::string stored_file = (dir / "ORIGIN.TXT").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        unlink(stored_file.c_str());
        if (c.stored != "<none>") WriteFile(stored_file, c.stored);
        EXPECT_EQ(Printed(c.texts, stored_file, dir), PlainRule(c.texts, stored_file));
    }
}

// Random files from a few texts that collide in every way the rule tells apart. Half the
// rounds store a file as this program writes it, and give the texts as a run does (sorted,
// one per key).
TEST(DryRun, RandomFilesPrintWhatThePlainRulePrints) {
    const std::vector<std::string> pool = {"Alpha",
                                           "alpha",
                                           "ALPHA",
                                           "Beta Box",
                                           "beta box",
                                           "Zulu",
                                           "_under",
                                           "\x8erger",
                                           "\x84rger",
                                           "x",
                                           "",
                                           kLong + "a",
                                           kLong + "A",
                                           kLong + "b",
                                           kLong,
                                           "Mid Point",
                                           "mid point",
                                           "Zulu Two",
                                           std::string(200, 'y'),
                                           std::string(200, 'Y')};
    const auto key_less = [](const std::string& a, const std::string& b) {
        return reference::Less(std::string_view(a).substr(0, 79),
                               std::string_view(b).substr(0, 79));
    };
    TempDir dir;
    const std::string stored_file = (dir / "ORIGIN.TXT").string();
    std::mt19937 random(17);
    for (int round = 0; round < 400; ++round) {
        const bool as_written = round % 2 == 0;
        std::vector<std::string> stored;
        std::vector<std::string> texts;
        for (std::size_t n = random() % 12; n > 0; --n)
            stored.push_back(pool[random() % pool.size()]);
        for (std::size_t n = random() % 12; n > 0; --n)
            texts.push_back(pool[random() % pool.size()]);
        if (as_written) {
            for (std::vector<std::string>* list : {&stored, &texts}) {
                std::stable_sort(list->begin(), list->end(), key_less);
                list->erase(std::unique(list->begin(), list->end(),
                                        [&](const std::string& a, const std::string& b) {
                                            return !key_less(a, b) && !key_less(b, a);
                                        }),
                            list->end());
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": stored " + Lines(stored) + " texts " +
                     Lines(texts));
        WriteFile(stored_file, Lines(stored));
        ASSERT_EQ(Printed(texts, stored_file, dir), PlainRule(texts, stored_file));
    }
}

}  // namespace
}  // namespace quarnel
