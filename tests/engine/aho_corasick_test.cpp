#include "engine/aho_corasick.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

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
    };
    for (const MatchCase& c : kCases) {
        const AhoCorasickMatcher matcher(c.patterns);
        EXPECT_EQ(matcher.ContainsAny(c.text), c.expected) << c.name;
        EXPECT_EQ(NaiveContainsAny(c.patterns, c.text), c.expected) << c.name << " (naive)";
    }
}

// Small alphabets make long shared prefixes and deep failure chains likely.
TEST(AhoCorasickMatcher, AgreesWithNaiveSearchOnRandomInput) {
    std::mt19937 random(20240611);
    const std::string alphabets[] = {"ab", "abcA", std::string("a\0\xE4\xFF", 4)};
    for (const std::string& alphabet : alphabets) {
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        auto random_text = [&](std::size_t max_length) {
            std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random),
                             ' ');
            for (char& ch : text) ch = alphabet[letter(random)];
            return text;
        };
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> patterns(
                std::uniform_int_distribution<std::size_t>(0, 12)(random));
            for (std::string& pattern : patterns) pattern = random_text(6);
            const AhoCorasickMatcher matcher(patterns);
            for (int t = 0; t < 50; ++t) {
                const std::string text = random_text(40);
                ASSERT_EQ(matcher.ContainsAny(text), NaiveContainsAny(patterns, text))
                    << "round " << round << " text '" << text << "'";
            }
        }
    }
}

}  // namespace
}  // namespace quarnel
