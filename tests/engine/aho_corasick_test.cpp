/*
 * Checks the byte-exact multi-pattern matcher against naive search, with fixed cases and random
 * pattern sets, for ContainsAny, the batch ContainsAnyEach and FirstMatch. Each check runs both
 * forms of the automaton: one built with the default dense-table limit and one built with a limit
 * of 0, which the random test asserts is never dense. The naive helpers are the reference, and
 * every fixed case also runs through them, so a wrong table row fails on its own. In both the
 * matcher and the helpers, an empty pattern matches nothing.
 */
#include "engine/aho_corasick.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

// Empty patterns are skipped because find("") returns 0 and would match every text, while the
// matcher treats them as matching nothing ("only_empty_pattern").
bool NaiveContainsAny(const std::vector<std::string>& patterns, const std::string& text) {
    for (const std::string& pattern : patterns) {
        if (!pattern.empty() && text.find(pattern) != std::string::npos) return true;
    }
    return false;
}

struct MatchCase {
    const char* name;
    std::vector<std::string> patterns;
    std::string text;
    bool expected;
};

TEST(AhoCorasickMatcher, FindsPatternsByteExactly) {
    const MatchCase kCases[] = {
        {"no_patterns", {}, "anything", false},
        {"only_empty_pattern", {""}, "anything", false},
        {"empty_text", {"a"}, "", false},
        {"whole_text", {"abc"}, "abc", true},
        {"at_end", {"xyz"}, "abcxyz", true},
        {"case_significant", {"Fido"}, "fido net", false},
        {"prefix_only", {"abcd"}, "abc", false},
        // "abcd" fails at 'e'; the suffix "bc" must still be seen through the failure link.
        {"suffix_via_failure", {"abcd", "bc"}, "abce", true},
        {"restart_after_partial", {"aab"}, "aaab", true},
        {"classic_set", {"he", "she", "his", "hers"}, "ushers", true},
        {"classic_set_miss", {"he", "she", "his", "hers"}, "ushrs", false},
        {"nul_byte", {std::string("a\0b", 3)}, std::string("xa\0by", 5), true},
        {"high_bytes", {"\xE4\xFF"}, "z\xE4\xFFz", true},
        {"high_byte_not_signed", {"\xE4"}, "d", false},
        {"byte_outside_every_pattern_resets", {"ab"}, "a#b", false},
    };
    // Each case runs twice: once with the default limit and once with 0, so both the dense and the
    // sparse transitions answer it.
    for (const MatchCase& c : kCases) {
        for (std::size_t max_dense :
             {AhoCorasickMatcher::kDefaultMaxDenseEntries, std::size_t{0}}) {
            const AhoCorasickMatcher matcher(c.patterns, max_dense);
            EXPECT_EQ(matcher.ContainsAny(c.text), c.expected) << c.name << " dense " << max_dense;
        }
        // The naive search must agree with the expected column too, so a mistaken row cannot pass
        // by matching a mistaken matcher.
        EXPECT_EQ(NaiveContainsAny(c.patterns, c.text), c.expected) << c.name << " (naive)";
    }
}

// Small alphabets make long shared prefixes and deep failure chains likely. Both forms of
// the automaton are checked.
TEST(AhoCorasickMatcher, AgreesWithNaiveSearchOnRandomInput) {
    // A fixed seed makes every round repeatable, and each failure message names its round.
    std::mt19937 random(20240611);
    // The length argument keeps the embedded NUL from ending the literal, so the third alphabet
    // holds NUL and two high bytes.
    const std::string alphabets[] = {"ab", "abcA", std::string("a\0\xE4\xFF", 4)};
    for (const std::string& alphabet : alphabets) {
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        auto random_text = [&](std::size_t max_length) {
            // The length is drawn from 0..max_length, so empty texts and empty patterns both
            // occur, and the empty-pattern rule is exercised.
            std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random),
                             ' ');
            for (char& ch : text) ch = alphabet[letter(random)];
            return text;
        };
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> patterns(
                std::uniform_int_distribution<std::size_t>(0, 12)(random));
            for (std::string& pattern : patterns) pattern = random_text(6);
            const AhoCorasickMatcher dense(patterns);
            const AhoCorasickMatcher sparse(patterns, 0);
            // With the default limit, a matcher must be dense unless it has nothing to match, as
            // when there are zero patterns or only empty ones.
            ASSERT_TRUE(dense.Dense() || dense.Empty());
            ASSERT_FALSE(sparse.Dense());
            std::vector<std::string> texts(50);
            for (std::string& text : texts) text = random_text(40);
            for (const AhoCorasickMatcher* matcher : {&dense, &sparse}) {
                // Slots start at 7, which is neither 0 nor 1, so any slot that ContainsAnyEach
                // leaves unwritten fails the check below.
                std::vector<char> each(texts.size(), 7);
                const std::vector<std::string_view> views(texts.begin(), texts.end());
                matcher->ContainsAnyEach(views.data(), views.size(), each.data());
                for (std::size_t t = 0; t < texts.size(); ++t) {
                    const bool expected = NaiveContainsAny(patterns, texts[t]);
                    ASSERT_EQ(matcher->ContainsAny(texts[t]), expected)
                        << "round " << round << " text '" << texts[t] << "' dense "
                        << matcher->Dense();
                    ASSERT_EQ(each[t], expected ? 1 : 0)
                        << "round " << round << " text '" << texts[t] << "' dense "
                        << matcher->Dense() << " (each)";
                }
            }
        }
    }
}

// The naive answer to FirstMatch: of the occurrences that end earliest, the longest pattern,
// the lowest index of equal ones.
std::size_t NaiveFirstMatch(const std::vector<std::string>& patterns, const std::string& text) {
    // The helper scans end positions from 1 upward and returns at the first end where some pattern
    // ends. For {"mill","lost"} in "lost mill", "lost" ends at 4 before "mill" at 9, so the answer
    // is 1.
    for (std::size_t end = 1; end <= text.size(); ++end) {
        std::size_t best = AhoCorasickMatcher::kNoMatch;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const std::string& p = patterns[i];
            // A pattern counts only if it is non-empty, fits before end, and equals the text just
            // before end.
            if (p.empty() || p.size() > end || text.compare(end - p.size(), p.size(), p) != 0) {
                continue;
            }
            // Only a strictly longer pattern replaces the best, so equal patterns keep the lowest
            // index. For {"et","telnet"} in "telnet", both end at 6 and "telnet" wins with 1; for
            // {"x","bbs","bbs"} the answer stays 1.
            if (best == AhoCorasickMatcher::kNoMatch || p.size() > patterns[best].size()) best = i;
        }
        if (best != AhoCorasickMatcher::kNoMatch) return best;
    }
    return AhoCorasickMatcher::kNoMatch;
}

struct FirstMatchCase {
    const char* name;
    std::vector<std::string> patterns;
    std::string text;
    std::size_t expected;
};

// The report names the rule that removed a text: it must be one that occurs in it.
TEST(AhoCorasickMatcher, FirstMatchNamesAPatternThatOccurs) {
    constexpr std::size_t kNo = AhoCorasickMatcher::kNoMatch;
    const FirstMatchCase kCases[] = {
        {"none", {"abc"}, "xyz", kNo},
        {"only_empty", {""}, "abc", kNo},
        {"index_not_zero", {"zz", "telnet"}, "Lost Mill (telnet x)", 1},
        {"earliest_end_wins", {"mill", "lost"}, "lost mill", 1},
        {"longest_at_one_end", {"et", "telnet"}, "telnet", 1},
        {"suffix_via_failure", {"abcd", "bc"}, "abce", 1},
        {"equal_patterns_lowest_index", {"x", "bbs", "bbs"}, "my bbs", 1},
        {"high_bytes",
         {"\xE4",
          "\x81"
          "ber"},
         "\x81"
         "ber \xE4",
         1},
    };
    for (const FirstMatchCase& c : kCases) {
        for (std::size_t max_dense :
             {AhoCorasickMatcher::kDefaultMaxDenseEntries, std::size_t{0}}) {
            const AhoCorasickMatcher matcher(c.patterns, max_dense);
            EXPECT_EQ(matcher.FirstMatch(c.text), c.expected) << c.name << " dense " << max_dense;
        }
        EXPECT_EQ(NaiveFirstMatch(c.patterns, c.text), c.expected) << c.name << " (naive)";
    }
    // Random rounds use at least one pattern, each up to 4 letters over three letters, with texts
    // up to 12 letters, so overlaps and ties at one end are common.
    std::mt19937 random(77);
    const std::string alphabet = "abA";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    auto random_text = [&](std::size_t max_length) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
        for (char& ch : text) ch = alphabet[letter(random)];
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> patterns(std::uniform_int_distribution<std::size_t>(1, 8)(random));
        for (std::string& pattern : patterns) pattern = random_text(4);
        const AhoCorasickMatcher dense(patterns);
        const AhoCorasickMatcher sparse(patterns, 0);
        for (int t = 0; t < 20; ++t) {
            const std::string text = random_text(12);
            const std::size_t expected = NaiveFirstMatch(patterns, text);
            ASSERT_EQ(dense.FirstMatch(text), expected) << "round " << round << " '" << text << "'";
            ASSERT_EQ(sparse.FirstMatch(text), expected)
                << "round " << round << " '" << text << "'";
        }
    }
}

// Patterns that use all 256 byte values leave no class for "any other byte": the matcher
// must still answer right.
TEST(AhoCorasickMatcher, PatternsOverEveryByteValue) {
    std::vector<std::string> patterns;
    // Each pattern is one byte followed by \x01\x02, which puts all 256 values in first position.
    for (int byte = 0; byte < 256; ++byte) {
        patterns.push_back(std::string(1, static_cast<char>(byte)) + "\x01\x02");
    }
    const AhoCorasickMatcher matcher(patterns);
    // The last three bytes are the pattern that begins with \xFF.
    EXPECT_TRUE(matcher.ContainsAny("zz\xFF\x01\x02"));
    // No \x02 occurs anywhere in this text, so no pattern can complete, even after the shared
    // start \xFF\x01.
    EXPECT_FALSE(matcher.ContainsAny("\xFF\x01\x03\x01"));
}

}  // namespace
}  // namespace quarnel
