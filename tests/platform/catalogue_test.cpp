// The message catalogue: which language the environment asks for, the built-in German
// catalogue as msgfmt compiled it, and how placeholders are filled.
#include "platform/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quarnel {
namespace {

struct EnvCase {
    const char* name;
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
};

const EnvCase kEnvCases[] = {
    {"nothing_set", nullptr, nullptr, nullptr, nullptr, Language::kEnglish},
    {"lang_german", nullptr, nullptr, nullptr, "de_DE.UTF-8", Language::kGerman},
    {"lang_austrian", nullptr, nullptr, nullptr, "de_AT@euro", Language::kGerman},
    {"lang_bare_code", nullptr, nullptr, nullptr, "de", Language::kGerman},
    {"lang_english", nullptr, nullptr, nullptr, "en_GB.UTF-8", Language::kEnglish},
    {"lang_french_is_english", nullptr, nullptr, nullptr, "fr_FR.UTF-8", Language::kEnglish},
    {"lang_c", nullptr, nullptr, nullptr, "C", Language::kEnglish},
    {"lang_c_utf8", nullptr, nullptr, nullptr, "C.UTF-8", Language::kEnglish},
    {"lang_posix", nullptr, nullptr, nullptr, "POSIX", Language::kEnglish},
    {"lc_all_before_lang", nullptr, "en_US.UTF-8", nullptr, "de_DE.UTF-8", Language::kEnglish},
    {"lc_all_german", nullptr, "de_CH.UTF-8", "en_US", "en_US", Language::kGerman},
    {"lc_messages_before_lang", nullptr, nullptr, "de_DE", "en_US", Language::kGerman},
    {"empty_lc_all_passed_over", nullptr, "", nullptr, "de_DE.UTF-8", Language::kGerman},
    {"language_list_first_known", "fr:de:en", nullptr, nullptr, "en_US.UTF-8", Language::kGerman},
    {"language_english_first", "en_GB:de", nullptr, nullptr, "de_DE.UTF-8", Language::kEnglish},
    {"language_unknown_only", "fr:it", nullptr, nullptr, "de_DE.UTF-8", Language::kGerman},
    // As gettext: in the C locale LANGUAGE is not looked at.
    {"language_ignored_in_c", "de", nullptr, nullptr, "C", Language::kEnglish},
    {"language_ignored_unset_locale", "de", nullptr, nullptr, nullptr, Language::kEnglish},
};

TEST(Catalogue, LanguageFollowsTheEnvironment) {
    for (const EnvCase& c : kEnvCases) {
        EXPECT_EQ(LanguageFromEnvironment(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
            << c.name;
    }
}

std::set<std::string> Placeholders(const std::string& text) {
    std::set<std::string> found;
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        found.insert(text.substr(open, close - open + 1));
    }
    return found;
}

// A translation that drops or misspells a placeholder would lose a file name or a number
// from the one line that tells the user what happened.
TEST(Catalogue, GermanEntriesKeepEveryPlaceholder) {
    const auto entries = CatalogueEntries(Language::kGerman);
    ASSERT_FALSE(entries.empty());
    for (const auto& [source, translation] : entries) {
        EXPECT_FALSE(translation.empty()) << source;
        // Plural entries hold their forms one after another, NUL between them.
        const std::string first_source = source.substr(0, source.find('\0'));
        std::string rest = translation;
        while (true) {
            const std::string form = rest.substr(0, rest.find('\0'));
            EXPECT_EQ(Placeholders(form), Placeholders(first_source)) << source;
            if (rest.find('\0') == std::string::npos) break;
            rest = rest.substr(rest.find('\0') + 1);
        }
    }
}

TEST(Catalogue, PluralFormsAndFallback) {
    const MsgN count("{count} new origin harvested", "{count} new origins harvested");
    struct Case {
        Language language;
        std::int64_t n;
        const char* expected;
    };
    const Case kCases[] = {
        {Language::kEnglish, 1, "{count} new origin harvested"},
        {Language::kEnglish, 0, "{count} new origins harvested"},
        {Language::kEnglish, -3, "{count} new origins harvested"},
        {Language::kGerman, 1, "{count} neue Origins gequarnt"},
        {Language::kGerman, 12, "{count} neue Origins gequarnt"},
    };
    for (const Case& c : kCases) {
        UseLanguage(c.language);
        EXPECT_STREQ(Tr(count, c.n), c.expected) << c.n;
    }
    // A text the catalogue lacks stays English in every language.
    UseLanguage(Language::kGerman);
    EXPECT_STREQ(Tr(Msg("no such entry")), "no such entry");
    EXPECT_EQ(TrText("no such entry"), "no such entry");
    UseLanguage(Language::kEnglish);
}

TEST(Catalogue, FillPutsEachValueInPlace) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* expected;
    };
    const Case kCases[] = {
        {"both", "Fehler beim Lesen von {file}: {reason}", "Fehler beim Lesen von a b: gone"},
        {"reordered", "{reason} ({file})", "gone (a b)"},
        {"twice", "{file}, {file}", "a b, a b"},
        {"unknown_stays", "{file} {size}", "a b {size}"},
        {"unclosed", "x {file", "x {file"},
        {"no_placeholder", "100 %", "100 %"},
        // A value is put in as it is, even one that looks like a placeholder.
        {"value_not_refilled", "{reason}", "gone"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Fill(c.pattern, {{"file", "a b"}, {"reason", "gone"}}), c.expected) << c.name;
    }
    EXPECT_EQ(Fill("{file}", {{"file", "{reason}"}, {"reason", "x"}}), "{reason}");
}

}  // namespace
}  // namespace quarnel
