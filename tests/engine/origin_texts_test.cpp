#include "engine/origin_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace quarnel {
namespace {

using Texts = std::vector<std::string>;

struct SearchCase {
    const char* name;
    std::string needle;  // code page 437 bytes
    Texts found;
};

// The origins view's filter and `origins list --contains` find texts through this search.
TEST(OriginTexts, FindsTextsLetterCaseAside) {
    OriginTexts texts;
    texts.Assign({"Spam BBS", "spam mailbox",
                  "\x8E"
                  "rger Planet",
                  "\x84"
                  "rger",
                  "Zone 2", "\xE4\x65ta", "", "a\nb"});
    const SearchCase kCases[] = {
        {"empty_is_everywhere",
         "",
         {"Spam BBS", "spam mailbox",
          "\x8E"
          "rger Planet",
          "\x84"
          "rger",
          "Zone 2", "\xE4\x65ta", "", "a\nb"}},
        {"ascii_case", "SPAM", {"Spam BBS", "spam mailbox"}},
        // Ä (0x8E) and ä (0x84) of code page 437 are one letter; so are Σ and σ.
        {"cp437_umlaut",
         "\x84RGER",
         {"\x8E"
          "rger Planet",
          "\x84"
          "rger"}},
        {"cp437_sigma", "\xE5", {"\xE4\x65ta"}},
        {"once_per_text",
         "a",
         {"Spam BBS", "spam mailbox",
          "\x8E"
          "rger Planet",
          "\xE4\x65ta", "a\nb"}},
        // No match across the end of one text and the start of the next.
        {"not_across_texts", "BBSspam", {}},
        {"no_line_feed", "\n", {}},
    };
    for (const SearchCase& c : kCases) {
        Texts found;
        for (const std::uint32_t i : texts.Containing(c.needle)) found.emplace_back(texts[i]);
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(OriginTexts, LoadsTheLinesAsStored) {
    test::TempDir dir;
    test::WriteFile(dir / "ORIGIN.TXT", "b\r\nA\r\n\r\nA\r\nlast");
    OriginTexts texts;
    EXPECT_EQ(test::AsText(texts.Load(dir / "ORIGIN.TXT")), "");
    Texts lines;
    for (std::size_t i = 0; i < texts.Count(); ++i) lines.emplace_back(texts[i]);
    EXPECT_EQ(lines, (Texts{"b", "A", "", "A", "last"}));
    EXPECT_EQ(texts.MarkEqual({"A", "zz"}), (std::vector<char>{0, 1, 0, 1, 0}));

    EXPECT_EQ(test::AsText(texts.Load(dir / "missing")), "");
    EXPECT_EQ(texts.Count(), 0u);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_NE(test::AsText(texts.Load(dir / "folder")), "");
}

}  // namespace
}  // namespace quarnel
