/*
 * Builds a reproducible corpus of message-base files full of synthetic messages, with a list file,
 * an optional origin file of earlier runs, and a manifest of the counts a correct harvest must
 * reach. ParseCommandLine turns the arguments into Options. Generate checks them and replaces the
 * msgbase folder. It then builds a Corpus of header, block and trailer pools plus an OriginTable
 * from one Random stream, plans file names and sizes from a second, and fills every file with
 * messages from a third while Counts tallies origin lines and keys. Odd slots are judged once
 * through reference::Lines and reference::OriginText when the table is built, so each use only
 * adds stored figures. ORIGIN.TXT needs the set of keys the messages used, so it and MANIFEST.txt
 * are written after all message bases.
 */
#include "msgbase_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "reference.h"
#include "vocabulary.h"

namespace quarnel::make_msgbase {
namespace {

namespace fs = std::filesystem;

// 128-bit unsigned arithmetic for ShareOut's total-times-weight products and ParseDecimal's scaled
// values, which can pass 2^64 before they are divided or checked; __extension__ keeps pedantic GCC
// and Clang builds from warning on the __int128 type.
__extension__ typedef unsigned __int128 Wide;

// Every counted origin line starts with these 11 bytes; Header keeps them out of its bytes, and
// WriteMessageBase splices a recased name right after them.
constexpr std::string_view kPrefix = " * Origin: ";
constexpr std::size_t kPlainLineMax = 79;    // a plain origin line, without its line end
constexpr std::size_t kOriginFileText = 79;  // longest text an origin file keeps
constexpr std::size_t kListLineMax = 255;    // longer list lines are split by a reader
// Keys are uint32 and name lengths uint8; this cap also keeps OriginTable's cumulative weight sum
// far below 2^64.
constexpr std::uint32_t kOriginsMax = 10000000;
constexpr std::uint64_t kFilesMax = 100000;
constexpr std::uint64_t kOriginFileMax = 100000000;

// The random streams: each part draws from its own, so that one option changes nothing but
// its own part (an origin file asked for leaves the message bases as they were).
enum Stream : std::uint64_t { kPieces = 1, kFilePlan = 2, kMessages = 3, kPrior = 4 };

// xoshiro256** seeded through splitmix64: the same numbers on every machine, unlike the
// standard distributions, whose results the standard leaves to the library.
class Random {
public:
    // The stream number, spread by an odd multiplier, is XORed into the seed, and four successive
    // splitmix64 outputs fill the state; that mix is a bijection of four distinct inputs, so at
    // most one word can be zero and the all-zero state xoshiro cannot leave never arises.
    Random(std::uint64_t seed, std::uint64_t stream) {
        std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03u);
        for (std::uint64_t& s : state_) s = SplitMix(x);
    }

    // One xoshiro256** step: the output is scrambled from state_[1] before the state moves, and
    // the updates must run in this order because each uses words already changed.
    std::uint64_t Next() {
        const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }

    // 0 .. n-1 without bias; n > 0.
    std::uint64_t Below(std::uint64_t n) {
        // Unsigned wrap makes 0 - n equal 2^64 - n, whose remainder by n is 2^64 mod n; rejecting
        // draws below it leaves a count of values that is a multiple of n, so x % n is even. For n
        // = 3 the threshold is 1, and only x = 0 is redrawn.
        const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        for (;;) {
            const std::uint64_t x = Next();
            if (x >= threshold) return x % n;
        }
    }
    // low .. high, both included.
    std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
        // Both ends count: Between(100, 5099) calls Below(5000) and adds 100.
        return low + Below(high - low + 1);
    }
    // A share out of kWhole: 0 is never true and kWhole always is, since Below(kWhole) stays under
    // kWhole.
    bool Chance(Share share) { return Below(kWhole) < share; }

    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        // N comes from the array type, so every element, duplicates included, is equally likely;
        // repeating an entry raises its weight.
        return items[Below(N)];
    }

private:
    // Called only with 7 and 45 here.
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    // Adds the increment to the caller's counter in place and returns a mixed copy, so repeated
    // calls on one counter give a sequence.
    static std::uint64_t SplitMix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // Zeroed here, then fully set by the constructor.
    std::uint64_t state_[4] = {};
};

// --- texts ------------------------------------------------------------------------------

// Only A-Z and a-z change: the origin order folds nothing else.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// As with Lower, only a-z is touched; code page 437 letters above 127 keep their case, which the
// kPairs slots rely on.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// FNV-1a of the folded text with a final mix: equal under the origin order, equal hash.
std::uint64_t FoldedHash(std::string_view text) {
    // FNV-1a offset basis and prime; A-Z is folded byte by byte, so the hash equals
    // FoldedHash(Lower(text)) without building the folded copy.
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        h ^= u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
        h *= 0x100000001B3u;
    }
    // A final xor-shift and multiply spread every byte's effect over all 64 bits before the hash
    // keys plain_hashes_, odd_hashes_ and WritePrior's fresh set.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    return h ^ (h >> 33);
}

// Lowest 32 bits as 8 lowercase hex digits, most significant first, higher bits dropped:
// 0x1234ABCD gives "1234abcd", 255 gives "000000ff".
std::string Hex8(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

// Always two characters, the last two decimal digits: 7 gives "07", 123 gives "23".
std::string TwoDigits(std::uint64_t value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

std::string Num(std::uint64_t value) { return std::to_string(value); }

// --- the pieces of a message --------------------------------------------------------------

constexpr std::size_t kHeaderSize[kBaseTypes] = {266, 76, 187, 190};  // SQD JDT BBS MSG
// Indexed by BaseType's value, in the same SQD, JDT, BBS, MSG order as kHeaderSize; ParseMix
// matches --mix type names against it and PlanFiles takes file extensions from it.
constexpr const char* kExtension[kBaseTypes] = {"SQD", "JDT", "BBS", "MSG"};

// The parts joined in the order given: the elements of a braced list are evaluated from
// left to right, the operands of "+" in an order the compiler chooses, so every text with
// more than one draw is built through here, and the same seed gives the same bytes.
std::string Cat(std::initializer_list<std::string> parts) {
    // Only appends; every draw already happened, left to right, while the list was built.
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
}

class Pieces {
public:
    // Holds a reference, not a copy: every method draws from the caller's Random, so the order of
    // calls fixes every byte produced.
    explicit Pieces(Random& random) : r_(random) {}

    std::string Address() {
        // Repetition sets the weights: 18 of the 30 entries are zone 2 and 4 are zone 1, so Pick
        // gives zone 2 in 18 of 30 draws.
        static constexpr std::uint64_t kZones[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2, 2, 1,
                                                   1, 1, 3, 3, 4, 4, 2, 2, 1, 21, 39, 46, 2, 2, 3};
        // zone:net/node, net 100 to 5099, node 1 to 99 at share 700000 and 100 to 9999 otherwise;
        // Cat keeps the draws in this order.
        std::string a = Cat({Num(r_.Pick(kZones)), ":", Num(r_.Between(100, 5099)), "/",
                             Num(r_.Chance(700000) ? r_.Between(1, 99) : r_.Between(100, 9999))});
        // An optional point number 1 to 999 after a dot, at share 300000.
        if (r_.Chance(300000)) a += "." + Num(r_.Between(1, 999));
        return a;
    }

    // net/node without zone or point, the form the SEEN-BY and PATH lines take here.
    std::string ShortAddress() {
        return Cat({Num(r_.Between(100, 5099)), "/", Num(r_.Between(1, 9999))});
    }

    std::string City() {
        // Code page 437 city names at share 80000, plain ones otherwise, so some origin texts
        // carry bytes above 127.
        return r_.Chance(80000) ? r_.Pick(words::kCitiesCp437) : r_.Pick(words::kCities);
    }
    std::string Noun() { return r_.Pick(words::kNouns); }
    std::string Person() {
        return Cat({r_.Pick(words::kFirstNames), " ", r_.Pick(words::kLastNames)});
    }
    std::string Initials() {
        // Two letters, the first bytes of a drawn first and last name, used in quote marks such as
        // " AB> ".
        return Cat({std::string(1, r_.Pick(words::kFirstNames)[0]),
                    std::string(1, r_.Pick(words::kLastNames)[0])});
    }

    // A system's name in one of twelve shapes, some with a "(" of their own.
    std::string Name() {
        // All four words are drawn before the shape is chosen, even for shapes that ignore some,
        // so every call makes the same first five Below calls; City(), Noun() and the numbers in
        // some shapes draw further.
        const std::string adj = r_.Pick(words::kAdjectives);
        const std::string noun = r_.Pick(words::kNouns);
        const std::string kind = r_.Pick(words::kKinds);
        const std::string first = r_.Pick(words::kFirstNames);
        switch (r_.Below(12)) {
            case 0:
                return Cat({adj, " ", noun, " ", kind});
            case 1:
                return Cat({"The ", adj, " ", noun, " ", kind, " * ", City()});
            case 2:
                return Cat({noun, " ", kind, " * ", City()});
            case 3:
                return Cat({first, "'s ", adj, " ", noun});
            case 4:
                return Cat({adj, " ", noun, " - ", City(), ", ", r_.Pick(words::kCountries)});
            case 5:
                return Cat({first, "'s Point in ", City()});
            case 6:
                return Cat({adj, " ", noun, " Online * ", City(), " * +", Num(r_.Between(1, 98)),
                            "-", Num(r_.Between(10, 998)), "-", Num(r_.Between(10000, 9999998))});
            case 7:
                // The only shape with a "(" of its own, ahead of the address the origin line
                // appends.
                return Cat({adj, " ", noun, " BBS (telnet ", Lower(Noun()), "-",
                            Lower(r_.Pick(words::kAdjectives)), ".example)"});
            case 8:
                return Cat({first, " ", r_.Pick(words::kLastNames), " @ ", City()});
            case 9:
                return Cat({adj, " ", noun, " #", Num(r_.Between(2, 99))});
            case 10:
                // All capitals, so words from other shapes can return in the other case;
                // BuildPlain's folded hash keeps only the first such text.
                return Upper(Cat({adj, " ", noun, " ", kind}));
            default:
                return Cat({noun, " of the ", adj, " ", Noun(), ", ", City()});
        }
    }

    // Shaped like the type's binary header: names, subject and date in fixed fields, mostly
    // NUL numbers; now and then a CR, LF or Ctrl-Z, as in real headers. Never holds the
    // origin prefix, so no origin line can start inside it.
    std::string Header(BaseType type) {
        // Size per type from kHeaderSize; a whole header is redrawn when the prefix turns up.
        const std::size_t size = kHeaderSize[static_cast<std::size_t>(type)];
        for (;;) {
            // Field pads to the width with NULs and always leaves at least one: a 40-byte name
            // becomes 35 bytes and one NUL.
            const std::string from = Field(Person(), 36);
            // Addressed to All at share 500000, else to a drawn person.
            const std::string to = Field(r_.Chance(500000) ? std::string("All") : Person(), 36);
            std::string subject;
            for (std::uint64_t i = r_.Between(1, 5); i > 0; --i) {
                subject += std::string(subject.empty() ? "" : " ") + r_.Pick(words::kWords);
            }
            subject = Field(subject, 72);
            const std::string date =
                Field(Cat({TwoDigits(r_.Between(1, 28)), " ", r_.Pick(words::kMonths), " ",
                           TwoDigits(r_.Between(90, 99)), "  ", TwoDigits(r_.Below(24)), ":",
                           TwoDigits(r_.Below(60)), ":", TwoDigits(r_.Below(60))}),
                      20);
            // size bytes, each a random byte with odds 1 in 4 and NUL otherwise; the start serves
            // as number fields and the rest pads the header to size.
            std::string numbers(size, '\0');
            for (char& c : numbers) {
                if (r_.Below(4) == 0) c = static_cast<char>(r_.Below(256));
            }
            std::string head;
            switch (type) {
                case BaseType::kSqd:
                    // SQD: a four-byte mark, 24 number bytes, four NULs, then the name, subject
                    // and date fields.
                    head = std::string("SD\xAE\xAF") + numbers.substr(0, 24) +
                           std::string(4, '\0') + from + to + subject + date;
                    break;
                case BaseType::kJdt:
                    // The length 4 keeps the NUL after JAM, so the head is 4 bytes plus the
                    // 20-byte date.
                    head = std::string("JAM", 4) + date;
                    break;
                case BaseType::kBbs:
                    head = numbers.substr(0, 2) + from + to + subject;
                    break;
                case BaseType::kMsg:
                    head = from + to + subject + date;
                    break;
            }
            // Padding with numbers and then cutting yields exactly size bytes: MSG's fields take
            // 36 + 36 + 72 + 20 = 164, and 26 number bytes make 190; SQD's 196 bytes of fields
            // plus 70 make 266.
            head = (head + numbers).substr(0, size);
            // At share 500000, one to three random positions become CR, LF or Ctrl-Z; a position
            // may be hit twice.
            if (r_.Chance(500000)) {
                static constexpr char kEnds[] = {'\r', '\n', '\x1a'};
                for (std::uint64_t i = r_.Between(1, 3); i > 0; --i) {
                    const std::uint64_t at = r_.Below(size);
                    head[at] = r_.Pick(kEnds);
                }
            }
            // Random bytes, names or inserted line ends can form the prefix; when it appears
            // anywhere, the loop draws a whole new header.
            if (head.find(kPrefix) == std::string::npos) return head;
        }
    }

    // Kludges, 3 to 15 text lines and a tear line, all with one line end: CR, and about 3 %
    // of messages CR LF, 2 % LF.
    std::string Block() {
        std::vector<std::string> lines;
        // Hex8 keeps the low 32 bits of a fresh draw as the serial.
        lines.push_back(Cat({"\x01MSGID: ", Address(), " ", Hex8(r_.Next())}));
        if (r_.Chance(300000))
            lines.push_back(Cat({"\x01REPLY: ", Address(), " ", Hex8(r_.Next())}));
        lines.push_back(std::string("\x01PID: ") + r_.Pick(words::kPrograms));
        // The literal is split after \x01 because C is a hex digit and would otherwise be read
        // into the escape; MSGID, REPLY, PID, TZUTC and PATH begin with letters that are not hex
        // digits.
        if (r_.Chance(500000))
            lines.push_back(
                "\x01"
                "CHRS: CP437 2");
        if (r_.Chance(500000)) {
            // 0100 is listed three times, so it comes up in three of five picks.
            static constexpr const char* kZones[] = {"0000", "0100", "0200", "0100", "0100"};
            lines.push_back(std::string("\x01TZUTC: ") + r_.Pick(kZones));
        }
        // Between 3 and 15 lines, each from TextLine.
        for (std::uint64_t i = r_.Between(3, 15); i > 0; --i) lines.push_back(TextLine());
        // An empty line before the tear line at share 700000.
        if (r_.Chance(700000)) lines.emplace_back();
        static constexpr const char* kTears[] = {"---", "--- "};
        // At share 500000 the tear line is "--- " and a program name, otherwise a bare "---" with
        // or without a trailing blank.
        lines.push_back(r_.Chance(500000) ? std::string("--- ") + r_.Pick(words::kPrograms)
                                          : std::string(r_.Pick(kTears)));
        const std::uint64_t k = r_.Below(100);
        // k below 3 gives CR LF, 3 or 4 gives LF, the other 95 of 100 give CR; one choice serves
        // the whole block.
        const std::string end = k < 3 ? "\r\n" : k < 5 ? "\n" : "\r";
        std::string block;
        // The tear line gets its end too, so the origin slot that follows starts a new line.
        for (const std::string& line : lines) block += line + end;
        return block;
    }

    // SEEN-BY lines and a PATH kludge, CR ends.
    std::string Trailer() {
        std::string out;
        for (std::uint64_t i = r_.Between(1, 3); i > 0; --i) {
            std::string line = "SEEN-BY:";
            // Addresses are added while the line is shorter than the target of 40 to 71 bytes, so
            // it ends at or one address past the target.
            const std::uint64_t length = r_.Between(40, 71);
            while (line.size() < length) line += " " + ShortAddress();
            out += line + "\r";
        }
        out += "\x01PATH:";
        // One to four addresses; this CR-ended PATH line closes the message.
        for (std::uint64_t i = r_.Between(1, 4); i > 0; --i) out += " " + ShortAddress();
        return out + "\r";
    }

private:
    static std::string Field(std::string text, std::size_t width) {
        // The text is cut to width - 1 bytes before the NUL padding, so the last byte of every
        // field is NUL.
        if (text.size() > width - 1) text.resize(width - 1);
        text.resize(width, '\0');
        return text;
    }

    // 20 to 79 bytes: prose, a quote (" XY> "), a forward note, now and then a quoted origin
    // line; never a line that begins with the origin prefix.
    std::string TextLine() {
        // The target is reached word by word; the line is then cut to 79, stripped of trailing
        // blanks and padded with " ok" to at least 20 bytes.
        const std::uint64_t target = r_.Between(20, 79);
        std::string line;
        // k below 15 starts a quote (15 of 100), 15 and 16 a forward note, 17 a quoted origin
        // line, and the remaining 82 are plain prose.
        const std::uint64_t k = r_.Below(100);
        bool capital = true;
        if (k < 15) {
            line = " " + Initials() + "> ";
        } else if (k < 17) {
            line = " * Forwarded from area '" + Upper(Noun()) + "'";
            // Forward notes and quoted origins continue mid-line, so their first added word keeps
            // its case.
            capital = false;
        } else if (k < 18) {
            line = Cat({" ", Initials(), ">  * Origin: ", Name()});
            capital = false;
        }
        while (line.size() < target) {
            // Code page 437 words at share 20000.
            std::string word =
                r_.Chance(20000) ? r_.Pick(words::kWordsCp437) : r_.Pick(words::kWords);
            // Only the first word added, in prose or after a quote mark, gets a capital.
            if (capital && word[0] >= 'a' && word[0] <= 'z') {
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            // A blank goes between words unless the line is empty or already ends with one, as the
            // quote mark does.
            line += (line.empty() || line.ends_with(' ') ? "" : " ") + word;
            capital = false;
        }
        // Cutting at 79 may split a word; trimming can take a line under 20, and the " ok" padding
        // lifts it to at most 22, so lengths stay 20 to 79.
        if (line.size() > 79) line.resize(79);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        while (line.size() < 20) line += " ok";
        return line;
    }

    Random& r_;
};

// --- the origin slots ---------------------------------------------------------------------

// What a slot's bytes hold by the line-read rule: its origin lines, and the key of each
// text they yield.
struct SlotFigures {
    // Lines in the slot's bytes that reference::OriginText accepts, whether their text is empty or
    // not.
    std::uint32_t lines = 0;
    // One key per line with a non-empty text, in line order; the same key may repeat.
    std::vector<std::uint32_t> keys;
};

// The hard cases: bytes that stand where a plain origin line would, ending with a line end.
struct OddSlot {
    // Goes where a plain origin line and its CR would go, so it brings its own line ends, or none
    // for the empty slot.
    std::string bytes;
    SlotFigures figures;
};

// The plain origin lines by rank (0 = the most often drawn), the hard cases, and the keys:
// one per distinct text under the origin order, 0 .. origins-1 for the plain lines.
class OriginTable {
public:
    // BuildPlain must run first: it gives plain lines keys 0 to origins - 1 and fills
    // plain_hashes_, which BuildOdd's KeyOf checks before handing out new keys from origins up.
    OriginTable(const Options& options, Pieces& pieces) : options_(options) {
        BuildPlain(pieces);
        BuildOdd(pieces);
    }

    // Equals options.origins once the constructor has run.
    std::size_t Plain() const { return ends_.size(); }
    std::string_view PlainLine(std::size_t rank) const {
        // Lines are packed in lines_ and ends_ holds each end offset: with ends_ = {50, 112}, rank
        // 1 spans bytes 50 to 111.
        const std::size_t begin = rank == 0 ? 0 : ends_[rank - 1];
        return std::string_view(lines_).substr(begin, ends_[rank] - begin);
    }
    // Bytes of the name between the prefix and " (address)", so WriteMessageBase can recase the
    // name alone.
    std::size_t NameLength(std::size_t rank) const { return name_lengths_[rank]; }
    const std::vector<OddSlot>& Odd() const { return odd_; }
    std::uint32_t Keys() const { return keys_; }

    // The rank drawn by the 1/rank weights.
    std::size_t DrawRank(Random& random) const {
        // cumulative_.back() is the total weight; upper_bound finds the first sum above the draw.
        // With two origins the sums are 2^44 and 3 x 2^43, so a draw below 2^44 gives rank 0,
        // which comes up twice as often as rank 1.
        const std::uint64_t at = random.Below(cumulative_.back());
        return static_cast<std::size_t>(
            std::upper_bound(cumulative_.begin(), cumulative_.end(), at) - cumulative_.begin());
    }

    // A text of the key, as the corpus writes it when not in other letter case.
    std::string KeyText(std::uint32_t key) const {
        // The dereference relies on BuildPlain keeping only lines with a text; odd keys index
        // odd_texts_, which holds the spelling KeyOf met first.
        if (key < Plain()) return *reference::OriginText(PlainLine(key));
        return odd_texts_[key - Plain()];
    }

    // True when the text equals, under the origin order, a text the corpus can hold; also
    // when it only shares a hash with one.
    bool Taken(std::uint64_t hash) const {
        // Hash equality only, no text comparison, so WritePrior also skips a fresh name that
        // merely collides.
        return plain_hashes_.count(hash) != 0 || odd_hashes_.count(hash) != 0;
    }

private:
    void BuildPlain(Pieces& pieces) {
        ends_.reserve(options_.origins);
        name_lengths_.reserve(options_.origins);
        cumulative_.reserve(options_.origins);
        std::uint64_t total = 0;
        // Rejected drawings still consume draws from pieces, so the table, and every pool built
        // after it, depends on --origins.
        while (ends_.size() < options_.origins) {
            const std::string name = pieces.Name();
            const std::string line = std::string(kPrefix) + name + " (" + pieces.Address() + ")";
            // Lines over 79 bytes are left to the odd slots.
            if (line.size() > kPlainLineMax) continue;
            const std::optional<std::string> text = reference::OriginText(line);
            if (!text || text->empty()) continue;
            const std::uint64_t hash = FoldedHash(*text);
            // The folded hash is the key: a later line whose text folds equal to an earlier one,
            // or only hashes equal, is dropped, so the plain texts are distinct under the origin
            // order.
            if (!plain_hashes_.emplace(hash, static_cast<std::uint32_t>(ends_.size())).second) {
                continue;  // the same text in other letter case, or a rare shared hash
            }
            lines_ += line;
            ends_.push_back(lines_.size());
            // The line is at most 79 bytes including the 11-byte prefix, so the name length fits
            // in a byte.
            name_lengths_.push_back(static_cast<std::uint8_t>(name.size()));
            // Rank counts from 1 here: rank 1 weighs 2^44, rank 3 weighs floor(2^44 / 3); for ten
            // million ranks the sum stays below 2^49.
            total += (std::uint64_t{1} << 44) / ends_.size();
            cumulative_.push_back(total);
        }
        // Odd texts get keys from here upward in KeyOf.
        keys_ = options_.origins;
    }

    void AddOdd(std::string bytes) {
        OddSlot slot;
        slot.bytes = std::move(bytes);
        // reference::Lines splits by the line-read rule, so the figures match what a reader of the
        // file sees; a line that yields no origin text is not counted.
        for (const std::string& line : reference::Lines(slot.bytes)) {
            const std::optional<std::string> text = reference::OriginText(line);
            if (!text) continue;
            ++slot.figures.lines;
            if (!text->empty()) slot.figures.keys.push_back(KeyOf(*text));
        }
        odd_.push_back(std::move(slot));
    }

    // A folded text that matches a plain line returns that rank, and the text comparison guards
    // against a mere hash match; otherwise the folded text maps to an odd key, new on first sight.
    std::uint32_t KeyOf(const std::string& text) {
        const std::string folded = Lower(text);
        // FoldedHash folds on its own, so the unfolded text hashes as the folded one would.
        const std::uint64_t hash = FoldedHash(text);
        if (const auto it = plain_hashes_.find(hash);
            it != plain_hashes_.end() && Lower(KeyText(it->second)) == folded) {
            return it->second;
        }
        // keys_ is both the next free key and, after construction, the total number of keys.
        const auto [it, added] = odd_keys_.emplace(folded, keys_);
        if (added) {
            ++keys_;
            odd_texts_.push_back(text);
            // Only odd texts with no plain twin enter odd_hashes_, which Taken checks next to
            // plain_hashes_.
            odd_hashes_.insert(hash);
        }
        return it->second;
    }

    void BuildOdd(Pieces& pieces) {
        const std::string p(kPrefix);
        // Each round adds 25 slots; with the 8 pair slots and 3 closing ones the table holds 211,
        // each equally likely when a message takes an odd slot.
        for (int round = 0; round < 8; ++round) {
            // Six draws per round, shared by all of the round's slots, so the slots differ mainly
            // in the feature each one tests.
            const std::string n = pieces.Name();
            const std::string a = "(" + pieces.Address() + ")";
            const std::string quote = pieces.Initials();
            const std::string other = pieces.Name();
            const std::string city = pieces.City();
            const std::string third = pieces.Name();
            AddOdd(" * origin: " + n + " " + a + "\r");    // small o: no origin line
            AddOdd("* Origin: " + n + " " + a + "\r");     // no blank before the *
            AddOdd("\t * Origin: " + n + " " + a + "\r");  // a tab in front
            AddOdd("  * Origin: " + n + " " + a + "\r");   // two blanks in front
            // Capitals in the prefix itself.
            AddOdd(" * ORIGIN: " + n + " " + a + "\r");
            AddOdd(" * Origin:" + n + " " + a + "\r");                   // no blank after the colon
            AddOdd(" " + quote + ">  * Origin: " + n + " " + a + "\r");  // a quoted origin
            AddOdd(p + n + "\r");                                        // no address
            AddOdd(p + a + "\r");                                        // the address alone
            AddOdd(p + n + " ()\r");                                     // "(" second to last
            // A "(" inside the name, ahead of the one that opens the address.
            AddOdd(p + other.substr(0, 20) + " (" + city + ") BBS " + a + "\r");
            AddOdd(p + n + " " + a + "   \r");       // blanks after the ")"
            AddOdd(p + n + "\xFF\xFF " + a + "\r");  // code-255 blanks before the "("
            AddOdd(p + n + "    " + a + "\r");
            AddOdd(p + " " + n + " " + a + "\r");  // the text keeps its blank
            // Parentheses around a name inside the text and again around the address.
            AddOdd(p + other.substr(0, 30) + ", " + city + " (" + n.substr(0, 40) + ") " + a +
                   "\r");
            AddOdd(std::string());  // no origin line at all
            // Longer than 80 bytes: the "(" of the address lies past the judged bytes.
            const std::string long_name = (n + " " + other + " " + third).substr(0, 72);
            AddOdd(p + long_name + " " + a + "\r");
            // A "(city)" after the first 30 bytes of the long name adds a "(" that comes before
            // the address's.
            AddOdd(p + long_name.substr(0, 30) + " (" + city + ") " + long_name.substr(30) + " " +
                   a + "\r");
            // Every line end after an origin line.
            AddOdd(p + n + " " + a + "\r\n");
            AddOdd(p + n + " " + a + "\n");
            AddOdd(p + n + " " + a + "\x1a");
            AddOdd(p + n + " " + a + "\n\r");
            // Over 255 bytes: the byte after the 255th is lost, so an origin line starts right
            // behind it; 250 bytes in front of one cut its prefix apart.
            AddOdd(std::string(255, 'x') + "y" + p + third + " " + a + "\r");
            AddOdd(std::string(250, 'x') + p + other + " " + a + "\r");
        }
        // Texts that differ only in the case of a code page 437 letter are distinct.
        static constexpr const char* kPairs[][2] = {
            {"\x84", "\x8E"}, {"\x94", "\x99"}, {"\x81", "\x9A"}, {"\x86", "\x8F"}};
        // Each pair makes two slots whose texts differ only in their first byte; Lower, Upper and
        // FoldedHash leave bytes above 127 as they are, so the two get separate keys.
        for (const auto& pair : kPairs) {
            const std::string noun = pieces.Noun();
            const std::string a = "(" + pieces.Address() + ")";
            AddOdd(p + pair[0] + "rger " + noun + " " + a + "\r");
            AddOdd(p + pair[1] + "rger " + noun + " " + a + "\r");
        }
        // The prefix alone, and texts that sort between Z and a.
        AddOdd(p + "\r");
        const std::string under = pieces.Name();
        const std::string bracket = pieces.Name();
        const std::string a = "(" + pieces.Address() + ")";
        // _ and [ lie between Z and a in byte order, so once A-Z is folded to a-z these texts sort
        // before every letter instead of after the capitals.
        AddOdd(p + "_" + under + "_ " + a + "\r");
        AddOdd(p + "[" + bracket + "] " + a + "\r");
    }

    // A reference: the Options must outlive the table, as they do in Generate.
    const Options& options_;
    std::string lines_;              // the plain lines one after another, no line ends
    std::vector<std::size_t> ends_;  // ends_[rank]: where that line ends in lines_
    // Name length per rank, set alongside ends_.
    std::vector<std::uint8_t> name_lengths_;
    std::vector<std::uint64_t> cumulative_;  // sums of floor(2^44 / rank), ranks from 1
    std::unordered_map<std::uint64_t, std::uint32_t> plain_hashes_;  // folded-text hash, rank
    std::vector<OddSlot> odd_;
    std::map<std::string, std::uint32_t> odd_keys_;  // folded text, key; texts of no plain line
    std::vector<std::string> odd_texts_;             // by key - origins
    // Folded-text hashes of odd texts only, for Taken.
    std::unordered_set<std::uint64_t> odd_hashes_;
    std::uint32_t keys_ = 0;
};

// --- files ----------------------------------------------------------------------------------

// Whole numbers in proportion to weights that add up to total exactly: the largest
// remainders get the rest, the earlier first.
std::vector<std::uint64_t> ShareOut(std::uint64_t total,
                                    const std::vector<std::uint64_t>& weights) {
    // Sums and products go to 128 bits, because a --size near 2^64 times a weight would overflow
    // 64.
    Wide sum = 0;
    for (const std::uint64_t w : weights) sum += w;
    std::vector<std::uint64_t> out(weights.size(), 0);
    // All weights zero gives all zeros, and total goes unassigned.
    if (sum == 0) return out;
    std::vector<std::pair<Wide, std::size_t>> remainders;
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Floor share plus remainder per item; the floors fall short of total by less than the
        // number of items.
        const Wide product = Wide{total} * weights[i];
        out[i] = static_cast<std::uint64_t>(product / sum);
        given += out[i];
        remainders.emplace_back(product % sum, i);
    }
    // Largest remainder first, equal ones by lower index.
    std::sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Each missing unit goes to the next item in that order, and the shortfall is below the item
    // count, so the index stays in range. Total 10 over weights {1, 1, 1} gives 3 each with
    // remainder 1, and the earliest gets the spare: {4, 3, 3}.
    for (std::size_t i = 0; given < total; ++i, ++given) ++out[remainders[i].second];
    return out;
}

struct PlannedFile {
    std::string name;
    BaseType type;
    std::uint64_t size;
};

std::vector<PlannedFile> PlanFiles(const Options& options, std::uint64_t files) {
    // Its own stream, so the plan depends on the seed, the file count, --mix and --size, not on
    // the origin table.
    Random random(options.seed, kFilePlan);
    const std::vector<std::uint64_t> counts =
        ShareOut(files, std::vector<std::uint64_t>(options.mix.begin(), options.mix.end()));
    std::vector<BaseType> types;
    for (std::size_t t = 0; t < kBaseTypes; ++t) {
        // Types laid out in SQD, JDT, BBS, MSG blocks, then shuffled below.
        types.insert(types.end(), counts[t], static_cast<BaseType>(t));
    }
    // Fisher-Yates: position i - 1 swaps with a random position up to it, so every order is
    // equally likely.
    for (std::size_t i = types.size(); i > 1; --i) std::swap(types[i - 1], types[random.Below(i)]);
    // Skewed like real areas: a few large, many small (2^k with k binomial, times 1 to 2).
    std::vector<std::uint64_t> weights;
    for (std::size_t i = 0; i < types.size(); ++i) {
        int k = 0;
        // k is the number of heads in six fair coin flips, 0 to 6 and mostly 3; the weight is 2^k
        // times 1024 to 2047, so one file can weigh up to about 128 times another.
        for (int bit = 0; bit < 6; ++bit) k += static_cast<int>(random.Below(2));
        weights.push_back((std::uint64_t{1} << k) * (1024 + random.Below(1024)));
    }
    // Byte sizes in proportion to the weights, adding up to --size exactly.
    const std::vector<std::uint64_t> sizes = ShareOut(options.size, weights);
    // At least four digits, more when the count needs them: 64 files give AREA0001 to AREA0064,
    // 12345 files give five-digit numbers.
    const std::size_t width = std::max<std::size_t>(4, std::to_string(types.size()).size());
    std::vector<PlannedFile> plan;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, width - number.size(), '0');
        plan.push_back({"AREA" + number + "." + kExtension[static_cast<std::size_t>(types[i])],
                        types[i], sizes[i]});
    }
    return plan;
}

class OutputFile {
public:
    OutputFile(const fs::path& path, std::string* error) : path_(path), error_(error) {
        // Truncates an existing file, and O_CLOEXEC keeps the descriptor out of child processes; a
        // failure is stored and makes later calls return false.
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) Fail(errno);
    }
    ~OutputFile() {
        if (fd_ >= 0) close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Loops over partial writes, retries after EINTR, and counts a write of 0 bytes as EIO; after
    // a failure the descriptor is closed and nothing more is written.
    bool Write(std::string_view bytes) {
        while (fd_ >= 0 && !bytes.empty()) {
            const ssize_t n = write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(n < 0 ? errno : EIO);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return fd_ >= 0;
    }
    bool Close() {
        // exchange leaves fd_ at -1, so the destructor does not close the descriptor again.
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && close(fd) != 0) return Fail(errno);
        // False when any error reached *error_, from this file or earlier through the same string;
        // Generate clears it first.
        return error_->empty();
    }

private:
    bool Fail(int code) {
        // Only the first failure is kept, with the path in front.
        if (error_->empty()) *error_ = path_.string() + ": " + std::strerror(code);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return false;
    }

    fs::path path_;
    std::string* error_;
    int fd_ = -1;
};

bool WriteWholeFile(const fs::path& path, std::string_view bytes, std::string* error) {
    OutputFile file(path, error);
    // If Write fails, Close is skipped and the destructor closes the descriptor.
    return file.Write(bytes) && file.Close();
}

// Pools of headers, blocks and trailers, and the origin table: each message is one of each.
struct Corpus {
    // origins is declared first, so it is built first and the pools after it, all from the same
    // pieces; the pools therefore depend on how many draws the origin table used.
    Corpus(const Options& options, Pieces& pieces) : origins(options, pieces) {
        for (std::size_t t = 0; t < kBaseTypes; ++t) {
            // 256 headers per type, 4096 blocks and 1024 trailers; each message picks one of each,
            // so files repeat these pieces.
            for (int i = 0; i < 256; ++i)
                headers[t].push_back(pieces.Header(static_cast<BaseType>(t)));
        }
        for (int i = 0; i < 4096; ++i) blocks.push_back(pieces.Block());
        for (int i = 0; i < 1024; ++i) trailers.push_back(pieces.Trailer());
    }

    OriginTable origins;
    std::vector<std::string> headers[kBaseTypes];
    std::vector<std::string> blocks;
    std::vector<std::string> trailers;
};

struct Counts {
    std::uint64_t messages = 0;
    // Lines the reader takes as origin lines, with or without a text.
    std::uint64_t origin_lines = 0;
    // Origin lines that yield a non-empty text.
    std::uint64_t origin_texts = 0;
    std::vector<bool> used;  // by key
};

// Messages while they fit whole, then NUL bytes up to the file's size.
bool WriteMessageBase(const Options& options, const Corpus& corpus, const PlannedFile& file,
                      const fs::path& path, Random& random, Counts& counts, std::string* error) {
    OutputFile out(path, error);
    const OriginTable& origins = corpus.origins;
    const auto& headers = corpus.headers[static_cast<std::size_t>(file.type)];
    // Variants below lower become lower case, those from lower up to case_variants upper case:
    // case_variants 50000 gives 0 to 24999 lower and 25000 to 49999 upper.
    const Share lower = options.case_variants / 2;
    std::string buffer;
    std::string message;
    std::uint64_t written = 0;
    for (;;) {
        // A message is header, block, origin slot and trailer, in that order.
        message = headers[random.Below(headers.size())];
        message += corpus.blocks[random.Below(corpus.blocks.size())];
        std::uint32_t key = 0;
        const SlotFigures* odd = nullptr;
        // When odd is kWhole or more, no Chance draw is made and every message takes an odd slot.
        if (options.odd >= kWhole || random.Chance(options.odd)) {
            const OddSlot& slot = origins.Odd()[random.Below(origins.Odd().size())];
            message += slot.bytes;
            odd = &slot.figures;
        } else {
            const std::size_t rank = origins.DrawRank(random);
            const std::string_view line = origins.PlainLine(rank);
            // Drawn for every plain message, even when case_variants is 0, so that share changes
            // only which messages are recased, not the later draws.
            const std::uint64_t variant = random.Below(kWhole);
            if (variant < options.case_variants) {
                const std::size_t name_end = kPrefix.size() + origins.NameLength(rank);
                const std::string_view name =
                    line.substr(kPrefix.size(), name_end - kPrefix.size());
                message += kPrefix;
                // Only the name is recased; the prefix and " (address)" stay as written, and the
                // key is still the rank, since the origin order folds case.
                message += variant < lower ? Lower(name) : Upper(name);
                message += line.substr(name_end);
            } else {
                message += line;
            }
            // Plain lines end with CR; odd slots carry their own ends.
            message += '\r';
            key = static_cast<std::uint32_t>(rank);
        }
        message += corpus.trailers[random.Below(corpus.trailers.size())];
        // A message that would pass the planned size ends the file uncounted, and its draws are
        // spent, so the next file continues the stream after them. With 900 of 1000 bytes written,
        // a 150-byte message stops the loop and 100 NULs follow.
        if (file.size - written < message.size()) break;
        written += message.size();
        buffer += message;
        ++counts.messages;
        if (odd != nullptr) {
            counts.origin_lines += odd->lines;
            counts.origin_texts += odd->keys.size();
            for (const std::uint32_t k : odd->keys) counts.used[k] = true;
        } else {
            ++counts.origin_lines;
            ++counts.origin_texts;
            counts.used[key] = true;
        }
        // Buffered into writes of about 1 MiB.
        if (buffer.size() >= (1u << 20)) {
            if (!out.Write(buffer)) return false;
            buffer.clear();
        }
    }
    if (!out.Write(buffer)) return false;
    const std::string zeros(1u << 16, '\0');
    // NULs in 64 KiB pieces bring the file to its planned size exactly.
    for (std::uint64_t left = file.size - written; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        if (!out.Write(std::string_view(zeros).substr(0, n))) return false;
        left -= n;
    }
    return out.Close();
}

// The origin file of earlier runs: a share of the corpus's distinct texts (now and then in
// other letter case) and names the corpus never holds, no two equal under the origin order,
// sorted in it. Returns how many of the corpus's texts it holds.
std::uint64_t WritePrior(const Options& options, const OriginTable& origins,
                         const std::vector<bool>& used, std::vector<std::string>* texts) {
    // Its own stream and Pieces, so --origin-file leaves the message bases and their counts
    // unchanged.
    Random random(options.seed, kPrior);
    Pieces pieces(random);
    const std::uint64_t wanted = *options.origin_file;
    std::vector<std::uint32_t> corpus_keys;
    for (std::uint32_t key = 0; key < used.size(); ++key) {
        if (used[key]) corpus_keys.push_back(key);
    }
    // overlap = round(used keys x origin_overlap / kWhole), capped at wanted: with 1000 used keys
    // and origin_overlap half of kWhole it is 500, or 300 if only 300 lines are wanted.
    const std::uint64_t overlap = std::min<std::uint64_t>(
        wanted, (corpus_keys.size() * std::uint64_t{options.origin_overlap} + kWhole / 2) / kWhole);
    for (std::size_t i = 0; i < overlap; ++i) {
        // A partial Fisher-Yates shuffle: the first overlap entries become a random choice of
        // distinct used keys.
        std::swap(corpus_keys[i], corpus_keys[i + random.Below(corpus_keys.size() - i)]);
        std::string text = origins.KeyText(corpus_keys[i]);
        // 5 of 100 in capitals, 5 in lower case, the rest as the corpus writes them; all keep
        // their key, so all count as overlap.
        const std::uint64_t k = random.Below(100);
        if (k < 5) text = Upper(text);
        if (k >= 5 && k < 10) text = Lower(text);
        texts->push_back(text.substr(0, kOriginFileText));
    }
    std::unordered_set<std::uint64_t> fresh;
    // Fresh names fill up to wanted; one is skipped when its folded hash matches any corpus text
    // or an earlier fresh name, so no fresh text repeats or adds to the overlap.
    while (texts->size() < wanted) {
        std::string text = pieces.Name();
        if (random.Chance(300000)) text += " " + Num(random.Between(1, 999));
        text.resize(std::min(text.size(), kOriginFileText));
        const std::uint64_t hash = FoldedHash(text);
        if (origins.Taken(hash) || !fresh.insert(hash).second) continue;
        texts->push_back(std::move(text));
    }
    // Sorted by reference::Less, the origin order the file must follow.
    std::sort(texts->begin(), texts->end(), reference::Less);
    // Generate subtracts this from the merged count, because these texts are already among the
    // corpus's distinct ones.
    return overlap;
}

// A decimal number with an optional fraction: value * scale, rounded down; nullopt when it
// is none or too large.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t scale) {
    // Splits at the first dot: "5." reads as 5, ".5" as half of scale, and "." alone is refused.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    Wide value = 0;
    for (const char c : whole) {
        // Only digits: signs, blanks and a second dot all fail.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stops as soon as the whole part passes 2^64, which keeps the 128-bit value in range
        // until the final check.
        if (value > (Wide{1} << 64)) return std::nullopt;
    }
    value *= scale;
    Wide part = 0;
    Wide denominator = 1;
    for (const char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        // Digits past the eighteenth are read but ignored, so the fraction is rounded down: with
        // scale 1024, "1.5" gives 1024 + 5 x 1024 / 10 = 1536.
        if (denominator < Wide{1000000000000000000u}) {
            part = part * 10 + static_cast<unsigned>(c - '0');
            denominator *= 10;
        }
    }
    value += part * scale / denominator;
    // Anything past 2^64 - 1 after scaling fails.
    if (value > ~std::uint64_t{0}) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::optional<std::uint64_t> ParseSize(std::string text) {
    std::uint64_t scale = 1;
    // One suffix goes, the first that matches and leaves something behind: "50MiB" becomes "50M",
    // "20kb" becomes "20k", while a lone "B" stays and fails later.
    for (const std::string_view suffix : {"iB", "B", "b"}) {
        if (text.size() > suffix.size() && text.ends_with(suffix)) {
            text.resize(text.size() - suffix.size());
            break;
        }
    }
    if (!text.empty()) {
        static constexpr std::pair<char, int> kUnits[] = {
            {'k', 10}, {'m', 20}, {'g', 30}, {'t', 40}};
        for (const auto& [unit, shift] : kUnits) {
            // unit - 32 is the capital in ASCII, so k and K both mean 2^10; "1.5G" gives 1.5 x
            // 2^30 = 1610612736.
            if (text.back() == unit || text.back() == unit - 32) {
                scale = std::uint64_t{1} << shift;
                text.pop_back();
                break;
            }
        }
    }
    // Without a unit the scale stays 1: "4096" is 4096 bytes.
    return ParseDecimal(text, scale);
}

std::optional<Share> ParseShare(std::string_view text) {
    // Scaled to parts of kWhole, so "1" is accepted and "1.01" refused.
    const std::optional<std::uint64_t> value = ParseDecimal(text, kWhole);
    if (!value || *value > kWhole) return std::nullopt;
    return static_cast<Share>(*value);
}

std::optional<std::array<std::uint64_t, kBaseTypes>> ParseMix(std::string_view text) {
    std::array<std::uint64_t, kBaseTypes> mix{};
    std::uint64_t sum = 0;
    // Items are split at commas; an empty item, as in "sqd,,jdt", names no type and fails.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
        const std::size_t equals = item.find('=');
        // Type names in any case; without "=", the weight is kWhole, that is 1.
        const std::string type = Upper(item.substr(0, equals));
        const auto at = std::find_if(std::begin(kExtension), std::end(kExtension),
                                     [&](const char* e) { return type == e; });
        if (at == std::end(kExtension)) return std::nullopt;
        std::optional<std::uint64_t> weight = kWhole;
        if (equals != std::string_view::npos)
            weight = ParseDecimal(item.substr(equals + 1), kWhole);
        // Weights run from 0 to 1000, in parts of kWhole.
        if (!weight || *weight > 1000 * std::uint64_t{kWhole}) return std::nullopt;
        mix[static_cast<std::size_t>(at - std::begin(kExtension))] = *weight;
        sum += *weight;
    }
    // At least one weight must be above 0; types not named keep weight 0.
    if (sum == 0) return std::nullopt;
    return mix;
}

}  // namespace

std::string ManifestText(const Figures& f) {
    // Rows in a fixed order; MANIFEST.txt and standard output get the same text.
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"seed", f.seed},
        {"files", f.files},
        {"bytes", f.bytes},
        {"messages", f.messages},
        {"origin_lines", f.origin_lines},
        {"origin_texts", f.origin_texts},
        {"distinct_texts", f.distinct_texts},
        {"prior_lines", f.prior_lines},
        {"merged_distinct", f.merged_distinct},
        {"new_origins", f.new_origins},
    };
    std::string text;
    for (const auto& [key, value] : rows) text += std::string(key) + "=" + Num(value) + "\n";
    return text;
}

std::optional<Figures> Generate(const Options& options, const fs::path& outdir, std::string* error,
                                const Progress& progress) {
    error->clear();
    // Default count: one file per 64 KiB, from 1 to 64; 200K gives 3 files, 50M gives 64.
    const std::uint64_t files = options.files.value_or(
        options.size == 0 ? 0 : std::clamp<std::uint64_t>(options.size >> 16, 1, 64));
    // An explicit --files 0 with bytes to write is refused here as well.
    if (options.size > 0 && files == 0) {
        *error = "no message-base file to hold " + Num(options.size) + " bytes";
        return std::nullopt;
    }
    // DrawRank needs at least one plain origin to draw from.
    if (options.origins == 0) {
        *error = "no origin text to draw from";
        return std::nullopt;
    }
    std::error_code ec;
    // Each filesystem step runs only while ec holds no error; msgbase is removed with everything
    // in it and made anew, so no file of an earlier run stays.
    const fs::path dir = fs::absolute(outdir, ec);
    const fs::path bases = dir / "msgbase";
    if (!ec) fs::create_directories(dir, ec);
    if (!ec) fs::remove_all(bases, ec);
    if (!ec) fs::create_directory(bases, ec);
    if (ec) {
        *error = bases.string() + ": " + ec.message();
        return std::nullopt;
    }

    // Stream kPieces feeds the origin table and every pool.
    Random piece_random(options.seed, kPieces);
    Pieces pieces(piece_random);
    const Corpus corpus(options, pieces);
    // With --size 0 the plan is empty: no message base, but an empty ORIGL.CFG, the optional
    // ORIGIN.TXT and the manifest are still written.
    const std::vector<PlannedFile> plan = PlanFiles(options, options.size == 0 ? 0 : files);

    Figures figures;
    figures.seed = options.seed;
    figures.files = plan.size();
    Counts counts;
    // One flag per key, plain and odd.
    counts.used.assign(corpus.origins.Keys(), false);
    // One message stream runs through the files in plan order, so each file's bytes depend on
    // those before it.
    Random message_random(options.seed, kMessages);
    for (const PlannedFile& file : plan) {
        if (!WriteMessageBase(options, corpus, file, bases / file.name, message_random, counts,
                              error)) {
            return std::nullopt;
        }
        figures.bytes += file.size;
        // Called after each file with the bytes so far; the last call has done equal to
        // options.size, since the sizes add up to it.
        if (progress) progress(figures.bytes, options.size);
    }
    figures.messages = counts.messages;
    figures.origin_lines = counts.origin_lines;
    figures.origin_texts = counts.origin_texts;
    // Keys seen in at least one message.
    figures.distinct_texts =
        static_cast<std::uint64_t>(std::count(counts.used.begin(), counts.used.end(), true));

    // The list as the setup dialog files it: .JDT, .SQD, .BBS, then the rest.
    std::vector<PlannedFile> listed = plan;
    // Sort groups by BaseType index: SQD 1, JDT 0, BBS 2, MSG 3; stable_sort keeps the AREA
    // numbering within a group.
    static constexpr int kGroup[kBaseTypes] = {1, 0, 2, 3};
    std::stable_sort(listed.begin(), listed.end(), [](const PlannedFile& a, const PlannedFile& b) {
        return kGroup[static_cast<std::size_t>(a.type)] < kGroup[static_cast<std::size_t>(b.type)];
    });
    std::string list;
    for (const PlannedFile& file : listed) {
        const std::string path = (bases / file.name).string();
        // A path longer than kListLineMax is refused rather than written for a reader to split.
        if (path.size() > kListLineMax) {
            *error = path + ": longer than the " + Num(kListLineMax) +
                     " bytes a list line holds; choose a shorter output folder";
            return std::nullopt;
        }
        list += path + "\r\n";
    }
    if (!WriteWholeFile(dir / "ORIGL.CFG", list, error)) return std::nullopt;

    figures.merged_distinct = figures.distinct_texts;
    const fs::path prior = dir / "ORIGIN.TXT";
    // With --origin-file the file is written; otherwise the else branch removes an ORIGIN.TXT left
    // by an earlier run, and fs::remove with an error_code reports no error for a missing one.
    if (options.origin_file) {
        std::vector<std::string> texts;
        const std::uint64_t overlap = WritePrior(options, corpus.origins, counts.used, &texts);
        std::string bytes;
        for (const std::string& text : texts) bytes += text + "\r\n";
        if (!WriteWholeFile(prior, bytes, error)) return std::nullopt;
        figures.prior_lines = texts.size();
        // Fresh texts never match the corpus and overlap texts are already counted: 1000 distinct
        // texts and 300 prior lines with 200 overlap give 1100 merged and 800 new_origins.
        figures.merged_distinct = figures.distinct_texts + texts.size() - overlap;
    } else if (fs::remove(prior, ec); ec) {
        *error = prior.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Merged texts less those the origin file already holds.
    figures.new_origins = figures.merged_distinct - figures.prior_lines;
    // The manifest is written last, once every figure is known.
    if (!WriteWholeFile(dir / "MANIFEST.txt", ManifestText(figures), error)) return std::nullopt;
    return figures;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error) {
    CommandLine command;
    Options& o = command.options;
    std::optional<std::string> size_text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Help returns at once; arguments after it are not read.
        if (arg == "-h" || arg == "--help") {
            command.help = true;
            return command;
        }
        if (arg == "-q" || arg == "--quiet") {
            command.quiet = true;
            continue;
        }
        // A word without a leading dash, or a lone dash, is the output folder; only one is
        // allowed.
        if (!arg.starts_with("-") || arg == "-") {
            if (!command.outdir.empty()) {
                *error = "more than one output folder: " + command.outdir.string() + ", " + arg;
                return std::nullopt;
            }
            command.outdir = arg;
            continue;
        }
        std::string value;
        // Values come as --opt=value or as the next argument, which is then consumed.
        if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            *error = arg + " needs a value";
            return std::nullopt;
        }
        // Sets the message from option, value and reason and returns nullopt, which converts to
        // the function's return type.
        const auto bad = [&](const std::string& why) {
            *error = arg + " " + value + ": " + why;
            return std::nullopt;
        };
        // Whole numbers only: any dot is refused, so "1.0" fails though ParseDecimal would take
        // it.
        const auto count = [&](std::uint64_t max) {
            const std::optional<std::uint64_t> n =
                value.find('.') == std::string::npos ? ParseDecimal(value, 1) : std::nullopt;
            return n && *n <= max ? n : std::nullopt;
        };
        if (arg == "--size") {
            const std::optional<std::uint64_t> size = ParseSize(value);
            if (!size) return bad("not a size (4096, 20K, 50M, 1G, 1.5G; K, M, G, T are binary)");
            o.size = *size;
        } else if (arg == "--files") {
            o.files = count(kFilesMax);
            if (!o.files) return bad("not a number of files from 0 to " + Num(kFilesMax));
        } else if (arg == "--mix") {
            const auto mix = ParseMix(value);
            if (!mix)
                return bad(
                    "not TYPE=WEIGHT,... with types sqd, jdt, bbs, msg and weights up to 1000, one "
                    "above 0");
            o.mix = *mix;
        } else if (arg == "--origins") {
            const std::optional<std::uint64_t> n = count(kOriginsMax);
            if (!n || *n == 0) return bad("not a number from 1 to " + Num(kOriginsMax));
            o.origins = static_cast<std::uint32_t>(*n);
        } else if (arg == "--case-variants" || arg == "--odd" || arg == "--origin-overlap") {
            // One parser for all three shares; the conditional expression below yields an lvalue,
            // so it picks the field that receives the value.
            const std::optional<Share> share = ParseShare(value);
            if (!share) return bad("not a share from 0 to 1");
            (arg == "--odd"             ? o.odd
             : arg == "--case-variants" ? o.case_variants
                                        : o.origin_overlap) = *share;
        } else if (arg == "--origin-file") {
            o.origin_file = count(kOriginFileMax);
            if (!o.origin_file)
                return bad("not a number of lines from 0 to " + Num(kOriginFileMax));
        } else if (arg == "--seed") {
            // The whole uint64 range is a valid seed.
            const std::optional<std::uint64_t> seed = count(~std::uint64_t{0});
            if (!seed) return bad("not a whole number from 0 to 18446744073709551615");
            o.seed = *seed;
        } else {
            *error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (command.outdir.empty()) {
        *error = "no output folder given";
        return std::nullopt;
    }
    // Size 0 forces no files, so --files makes no difference then; o.files == 0 holds only when
    // files is set to 0, and with a non-zero size that is refused.
    if (o.size == 0) {
        o.files = 0;
    } else if (o.files == std::uint64_t{0}) {
        *error = "--files 0 writes no file, but --size is not 0";
        return std::nullopt;
    }
    return command;
}

std::string HelpText() {
    // A raw string, printed as it stands by main for --help.
    return R"help(usage: make_msgbase [options] OUTDIR

Writes a synthetic corpus of FidoNet message-base files (.SQD, .JDT, .BBS, .MSG) with
origin lines, the list file naming them and, on request, an origin file of earlier runs,
together with the figures a correct harvest of them must give. The same options and seed
give the same bytes on every machine and build.

options:
  --size SIZE            all message-base files together; K, M, G, T are binary
                         (1G = 1073741824), a fraction is allowed (1.5G); 0 writes none
                         (default 50M)
  --files N              number of message-base files, sizes skewed like real areas
                         (default 64, or one per 64K when that is fewer)
  --mix TYPE=W,...       weights of the file types sqd, jdt, bbs, msg
                         (default sqd=4,jdt=3,bbs=2,msg=1)
  --origins N            distinct plain origin texts; a message takes the one of rank r
                         with weight 1/r (default 20000)
  --case-variants F      share of plain origin lines written all lower or all upper case,
                         half each (default 0.05)
  --odd F                share of messages with a hard case instead of a plain origin
                         line (default 0.02)
  --origin-file N        also write ORIGIN.TXT with N origin texts of earlier runs
  --origin-overlap F     share of the corpus's distinct texts that ORIGIN.TXT holds
                         already (default 0.5)
  --seed N               random seed (default 1)
  -q, --quiet            print nothing
  -h, --help             this text

output (in OUTDIR, created if missing; a msgbase/ folder there is replaced):
  msgbase/AREAnnnn.SQD|.JDT|.BBS|.MSG   the message-base files
  ORIGL.CFG      the message-base list: one absolute path per line, CR LF, grouped
                 .JDT, .SQD, .BBS, then the rest, as the setup dialog files them
  ORIGIN.TXT     only with --origin-file N (removed otherwise): N texts sorted in the
                 origin order (A-Z taken as a-z, then unsigned bytes), no two equal
                 under it, CR LF
  MANIFEST.txt   key=value figures, also printed on standard output:
                   files, bytes, messages
                   origin_lines     lines that begin with " * Origin: "
                   origin_texts     of those, the lines that yield a text (judged on
                                    their first 80 bytes, address cut)
                   distinct_texts   distinct texts, A-Z taken as a-z
                   prior_lines      lines of ORIGIN.TXT (0 without it)
                   merged_distinct  distinct texts of the corpus and ORIGIN.TXT
                   new_origins      merged_distinct - prior_lines: what a harvest
                                    without exclusions reports

a message: a binary header shaped like its type's (NUL, CR, LF and Ctrl-Z occur in
it; 266 bytes for .SQD, more than a line holds), kludge lines, 3 to 15 text lines,
a tear line, the origin line, SEEN-BY lines and a PATH kludge. Lines end with CR;
about 3 % of messages use CR LF and 2 % LF. A share of messages (--odd) holds a hard
case instead of the plain origin line: near misses (" * origin: ", "* Origin: ", a
tab or two blanks in front, a quoted origin), no address, an address alone, "()",
a "(" in the name, blanks or code-255 bytes before the "(", blanks after the ")",
lines longer than 80 bytes, each line end after it, an origin line behind a line of
256 bytes and one cut apart by it, texts that differ only in the case of a code
page 437 letter, or none at all. The rest of a file after its last whole message is
NUL bytes, so the total size is exact. The figures count by the line-read rule: CR,
LF, CR LF or Ctrl-Z end a line, at most 255 bytes a line, the byte after 255
unterminated bytes lost. --origin-file changes no message-base file.

examples:
  make_msgbase --size 1G --origin-file 1000000 /tmp/corpus
  make_msgbase --size 6M --files 24 --origins 3000 --case-variants 0.3 out
  make_msgbase --size 0 --origin-file 1000000 prior     (an origin file alone)
)help";
}

}  // namespace quarnel::make_msgbase
