/*
 * Translates the program's English texts at run time. The German catalogue built into the program
 * is parsed once by MoCatalogue, which binary-searches its sorted table of source texts. Lookup
 * and Tr fall back to the English source whenever English is chosen or an entry is missing or
 * empty. The chosen language is one atomic value, set by UseLanguage and read on every Tr call,
 * and LanguageFromEnvironment picks it from LANGUAGE and the locale variables. Fill then puts
 * values into a pattern that has already been translated.
 */
#include "platform/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

namespace quarnel {

// The German catalogue as msgfmt wrote it (translations/de.po), built in by the build.
extern const unsigned char kCatalogueDe[];
extern const std::size_t kCatalogueDeSize;

namespace {

// Relaxed order is enough because this value is the only thing shared; nothing else is published
// through it.
std::atomic<Language> g_language{Language::kEnglish};

// One compiled gettext catalogue (the .mo layout: a header of 32-bit words, then a table of
// source texts sorted by their bytes and a parallel table of translations; each string
// ends in NUL, a plural entry holds its forms one after another, NUL between them).
class MoCatalogue {
public:
    explicit MoCatalogue(std::span<const unsigned char> bytes) : bytes_(bytes) {
        // A file shorter than the seven-word .mo header keeps count_ at 0, so every Find returns
        // nullptr and every text stays English.
        if (bytes_.size() < 28) return;
        const std::uint32_t magic = Word(0);
        // The magic is read in host order first: the reversed value means the file has the other
        // byte order, so every later Word is byte-swapped.
        if (magic == 0x950412deU) {
            swapped_ = false;
        } else if (magic == 0xde120495U) {
            swapped_ = true;
        } else {
            return;
        }
        count_ = Word(8);
        sources_ = Word(12);
        translations_ = Word(16);
        // Each table has count_ entries of 8 bytes (length, offset), and the later table must end
        // inside the file. The sum is taken in 64 bits so a huge count cannot wrap. For example,
        // count 100 with tables at 28 and 828 ends at 1628, so a 1000-byte file gets count_ 0.
        const std::uint64_t table_end =
            std::uint64_t{std::max(sources_, translations_)} + std::uint64_t{count_} * 8;
        if (table_end > bytes_.size()) count_ = 0;
    }

    // The translation's form `index` (0 for an entry without plural forms), or nullptr
    // when the catalogue has no such entry or form.
    const char* Find(std::string_view source, std::size_t index = 0) const {
        // This binary search is correct only because the source table is sorted by bytes, in the
        // same order as string_view::compare.
        std::uint32_t low = 0;
        std::uint32_t high = count_;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            // A plural entry's source is "one\0many"; it is found by its first form.
            const int order = FirstForm(String(sources_, middle)).compare(source);
            // Asking for form 1 of an entry without plural forms finds no NUL, so NthForm returns
            // nullptr and the caller uses its English text.
            if (order == 0) return NthForm(String(translations_, middle), index);
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return nullptr;
    }

    // Each translation is copied whole, so a plural entry's text keeps its inner NUL, e.g.
    // "Datei\0Dateien".
    std::vector<std::pair<std::string, std::string>> Entries() const {
        std::vector<std::pair<std::string, std::string>> entries;
        for (std::uint32_t i = 0; i < count_; ++i) {
            const std::string_view source = String(sources_, i);
            if (source.empty()) continue;  // the header
            entries.emplace_back(std::string(source), std::string(String(translations_, i)));
        }
        return entries;
    }

private:
    std::uint32_t Word(std::size_t offset) const {
        std::uint32_t word = 0;
        // An offset past the end reads as 0, which makes a broken table entry look empty instead
        // of reading out of bounds.
        if (offset + 4 > bytes_.size()) return 0;
        std::memcpy(&word, bytes_.data() + offset, 4);
        if (swapped_) word = __builtin_bswap32(word);
        return word;
    }

    // Entry `index` of the table at `table`, whole (all its forms).
    std::string_view String(std::uint32_t table, std::uint32_t index) const {
        const std::size_t entry = std::size_t{table} + std::size_t{index} * 8;
        const std::uint32_t length = Word(entry);
        const std::uint32_t offset = Word(entry + 4);
        // The check is >= rather than > so that the string's terminating NUL also lies inside the
        // file. That lets Find hand out the pointer as a C string.
        if (std::uint64_t{offset} + length >= bytes_.size()) return {};
        return {reinterpret_cast<const char*>(bytes_.data()) + offset, length};
    }

    static const char* NthForm(std::string_view whole, std::size_t index) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            const std::size_t nul = whole.find('\0', start);
            if (nul == std::string_view::npos) return nullptr;
            start = nul + 1;
        }
        // After a trailing NUL, start may equal the size and point at that last NUL, which gives
        // an empty form; callers treat an empty form as untranslated.
        return start <= whole.size() ? whole.data() + start : nullptr;
    }

    static std::string_view FirstForm(std::string_view text) {
        return text.substr(0, text.find('\0'));
    }

    std::span<const unsigned char> bytes_;
    bool swapped_ = false;
    std::uint32_t count_ = 0;
    std::uint32_t sources_ = 0;
    std::uint32_t translations_ = 0;
};

const MoCatalogue& German() {
    // A function-local static, so the catalogue is parsed on first use, and C++ makes that first
    // initialisation thread-safe.
    static const MoCatalogue catalogue({kCatalogueDe, kCatalogueDeSize});
    return catalogue;
}

const char* Lookup(Language language, const char* english) {
    if (language == Language::kGerman) {
        const char* found = German().Find(english);
        // An entry left empty in the catalogue is not translated yet.
        if (found != nullptr && found[0] != '\0') return found;
    }
    return english;
}

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string_view LanguagePart(std::string_view locale) {
    // Keeps the language code: "de_DE.UTF-8" and "de@euro" both give "de".
    return locale.substr(0, locale.find_first_of("_.@"));
}

// A language we have a catalogue for, by its code, or none.
bool Known(std::string_view code, Language& language) {
    if (code == "de") {
        language = Language::kGerman;
        return true;
    }
    if (code == "en") {
        language = Language::kEnglish;
        return true;
    }
    return false;
}

}  // namespace

Language LanguageFromEnvironment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang) {
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; an empty value counts as unset.
    const char* locale = IsSet(lc_all) ? lc_all : IsSet(lc_messages) ? lc_messages : lang;
    if (!IsSet(locale)) return Language::kEnglish;
    const std::string_view name = LanguagePart(locale);
    // Checked before LANGUAGE, so LANG=C with LANGUAGE=de still gives English.
    if (name == "C" || name == "POSIX") return Language::kEnglish;
    Language chosen = Language::kEnglish;
    if (IsSet(language)) {
        std::string_view list = language;
        // With "fr:de_AT:en", "fr" is unknown and "de_AT" gives German. Empty items such as those
        // in "::" name nothing and are skipped.
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (Known(LanguagePart(list.substr(0, colon)), chosen)) return chosen;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    // With LANG=fr_FR and no usable LANGUAGE, the result is English.
    return Known(name, chosen) ? chosen : Language::kEnglish;
}

Language LanguageFromEnvironment() {
    return LanguageFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void UseLanguage(Language language) { g_language.store(language, std::memory_order_relaxed); }

Language CurrentLanguage() { return g_language.load(std::memory_order_relaxed); }

const char* Tr(Msg message) { return Lookup(CurrentLanguage(), message.id); }

const char* TrIn(Language language, Msg message) { return Lookup(language, message.id); }

const char* Tr(MsgN message, std::int64_t count) {
    // English and German share the rule: one form for 1, the other for every other number.
    const std::size_t form = count == 1 ? 0 : 1;
    if (CurrentLanguage() == Language::kGerman) {
        // A German plural is found by its English singular, since Find matches only a source's
        // first form.
        const char* found = German().Find(message.one, form);
        if (found != nullptr && found[0] != '\0') return found;
    }
    return form == 0 ? message.one : message.many;
}

std::string TrText(std::string_view english) {
    // The copy makes the text NUL-terminated for Lookup. When Lookup returns source.c_str()
    // itself, that text is copied into the result before source is destroyed.
    const std::string source(english);
    return Lookup(CurrentLanguage(), source.c_str());
}

namespace {

template <typename Args>
std::string FillWith(std::string_view pattern, const Args& args) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        // The scan runs left to right and inserted values are not scanned again, so a value
        // containing "{file}" stays literal. A '{' with no later '}' ends the scan, and the rest
        // is copied unchanged.
        const std::size_t open = pattern.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = pattern.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(pattern.substr(at, open - at));
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        // With duplicate names the first pair wins. An unknown name keeps its braces, e.g. "{a} of
        // {b}" with only a="1" gives "1 of {b}".
        const auto match = std::find_if(args.begin(), args.end(),
                                        [&](const auto& arg) { return arg.first == name; });
        if (match != args.end()) {
            out.append(match->second);
        } else {
            out.append(pattern.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    out.append(pattern.substr(at));
    return out;
}

}  // namespace

std::string Fill(std::string_view pattern, TextArgs args) { return FillWith(pattern, args); }

std::string Fill(std::string_view pattern,
                 const std::vector<std::pair<std::string, std::string>>& args) {
    return FillWith(pattern, args);
}

// English has no catalogue, so it has no entries.
std::vector<std::pair<std::string, std::string>> CatalogueEntries(Language language) {
    if (language == Language::kGerman) return German().Entries();
    return {};
}

}  // namespace quarnel
