#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every text a person reads comes from here. The source texts are English; each other
// language has one gettext catalogue (translations/<lang>.po), built into the program, so a
// text needs no installed locale and no file beside the program. A text is written in the
// code as its English source, marked for the extractor:
//
//     inline constexpr Msg kRunStopped = Msg("Run stopped, origin file unchanged");
//     status.PUTSTR(Tr(kRunStopped));
//     Fill(Tr(Msg("{count} new origins")), {{"count", std::to_string(n)}});
//
// Placeholders are named, in braces ("{file}"), so a translation may reorder them; a
// sentence is always one entry, never built from translated pieces.

namespace quarnel {

enum class Language : std::uint8_t { kEnglish, kGerman };

// A catalogue key: the English source text of one entry. `Msg("...")` marks it for
// xgettext (tools/update-catalogues.sh), wherever it stands.
struct Msg {
    constexpr explicit Msg(const char* english) : id(english) {}
    const char* id;
};
// An entry whose English and German differ by number ("1 file", "2 files").
struct MsgN {
    constexpr MsgN(const char* one_text, const char* many_text) : one(one_text), many(many_text) {}
    const char* one;
    const char* many;
};

// The language the environment asks for, by the rules gettext applies: the first set of
// LC_ALL, LC_MESSAGES and LANG names the locale; "C", "POSIX" (and unset) mean English
// whatever LANGUAGE says; otherwise the first entry of LANGUAGE (a colon list) that names a
// language we have decides, then the locale itself. "de*" is German, everything else
// English. Nothing here needs the locale to be installed.
Language LanguageFromEnvironment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang);
Language LanguageFromEnvironment();

// Chosen once at start, before any thread runs, and not changed while one does (tests pin
// the language they check the same way, before they start anything).
void UseLanguage(Language language);
Language CurrentLanguage();

// The text in the chosen language; the English source where the catalogue has none.
const char* Tr(Msg message);
const char* Tr(MsgN message, std::int64_t count);
// Looks up a source text that arrived as a value (a reason kept in English until shown).
std::string TrText(std::string_view english);

// The German or English text regardless of the chosen language (the one-line catalogue
// check and the window's own language switch use it).
const char* TrIn(Language language, Msg message);

// Puts each value in place of its "{name}". A name the pattern lacks is ignored; a
// placeholder without a value stays as it is, so a mistake shows instead of vanishing.
using TextArgs = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string Fill(std::string_view pattern, TextArgs args);
std::string Fill(std::string_view pattern,
                 const std::vector<std::pair<std::string, std::string>>& args);

// Every entry of a catalogue, for the checks that no text of one language reaches a screen
// of the other.
std::vector<std::pair<std::string, std::string>> CatalogueEntries(Language language);

}  // namespace quarnel
