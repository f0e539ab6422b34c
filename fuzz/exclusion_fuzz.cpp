// Arbitrary bytes as an exclusion file: the reader must split them as the layout says,
// whatever the header claims and wherever the reads end, and RemoveExcluded must remove
// exactly what the rules it could read rule out, keeping the rest in order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "engine/info_handle.h"
#include "engine/list_files.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "fuzz_support.h"
#include "reference.h"

namespace quarnel {
namespace {

// One line by the line-read rule from pos; returns the position after it.
std::size_t ReferenceLineAt(std::string_view bytes, std::size_t pos, std::string* line) {
    // Builds the line from the bytes up to CR, LF or 0x1A, at most 255 of them, then consumes one
    // more byte, and a LF too when that byte was CR; e.g. "ab\r\ncd" from 0 gives "ab" and returns
    // 4.
    line->clear();
    const auto is_terminator = [](char c) { return c == '\r' || c == '\n' || c == '\x1a'; };
    while (pos < bytes.size() && !is_terminator(bytes[pos]) && line->size() < 255) {
        line->push_back(bytes[pos++]);
    }
    if (pos < bytes.size()) {
        const char end = bytes[pos++];
        if (end == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return pos;
}

struct Expected {
    std::vector<std::string> texts;
    std::string state_bytes;
    bool malformed = false;
};

// The texts run from byte 8 up to the offset stored in bytes 4 to 7; the state bytes are
// everything after the last line read, which can start past that offset when a line runs over it.
Expected ReferenceRead(std::string_view bytes) {
    Expected e;
    if (bytes.size() < 8) {
        e.malformed = true;
        return e;
    }
    std::uint32_t bits = 0;
    // Little-endian: bytes 4..7 of 10 00 00 00 give 16.
    for (int i = 7; i >= 4; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    // Read as signed 32 bits, so FF FF FF FF gives -1 and marks the file malformed rather than a
    // huge offset.
    const auto state_offset = static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
    std::size_t pos = 8;
    // An offset below 8 yields no texts, and all bytes from 8 on count as state bytes.
    if (state_offset >= 8) {
        std::string line;
        while (static_cast<std::int64_t>(pos) < state_offset && pos < bytes.size()) {
            pos = ReferenceLineAt(bytes, pos, &line);
            e.texts.push_back(line);
        }
    }
    e.state_bytes = std::string(bytes.substr(pos));
    // Malformed means a header shorter than 8 bytes, or an offset outside 8..size; an offset equal
    // to the size is allowed.
    e.malformed = state_offset < 8 || state_offset > static_cast<std::int64_t>(bytes.size());
    return e;
}

void CheckContents(const ExclusionFileContents& got, const Expected& want) {
    fuzz::Check(got.texts == want.texts, "exclusion texts differ from the layout");
    fuzz::Check(got.state_bytes == want.state_bytes, "state bytes differ from the layout");
    // Passes only when the reader reports an error exactly for a malformed layout.
    fuzz::Check(!got.error != want.malformed, "malformed file not (or wrongly) reported");
}

// Swaps the case of ASCII letters only; bytes above 0x7F, as in "\xE4rger", stay as they are.
std::string FlipCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Made once in LLVMFuzzerInitialize and reused for every input.
NullSink sink;
fuzz::InputFile* input = nullptr;

}  // namespace
}  // namespace quarnel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace quarnel;
    fuzz::Setup();
    input = new fuzz::InputFile();
    Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink);
    Quarn.ExcludePauseMs = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string_view bytes = fuzz::AsText(data, size);
    const Expected want = ReferenceRead(bytes);

    // The same bytes go through the reader twice, once from a file path and once from memory in
    // chunks; both results must match the reference.
    input->Set(bytes);
    Quarn.ExcludeFileName = input->path();
    const ExclusionFileContents contents = ReadExclusionFile(input->path());
    CheckContents(contents, want);
    // The last input byte picks a chunk size of 1 to 13, so the fuzzer steers where reads end;
    // e.g. a last byte of 27 gives 2, and empty input gives 1.
    const std::size_t chunk = size == 0 ? 1 : 1 + data[size - 1] % 13;
    scan_test::ChunkedSource source(std::string(bytes), chunk);
    CheckContents(ReadExclusionFile(source, "memory"), want);

    // Writing the entries back and reading them again gives the same entries.
    std::vector<ExclusionEntry> entries;
    // An entry without a state byte of its own is written back with state 1.
    for (std::size_t i = 0; i < contents.texts.size(); ++i) {
        const auto state = i < contents.state_bytes.size()
                               ? static_cast<std::uint8_t>(contents.state_bytes[i])
                               : std::uint8_t{1};
        entries.push_back({contents.texts[i], state});
    }
    const std::string encoded = EncodeExclusionFile(entries);
    // A different chunk size, e.g. 15 for chunk 2, so the written file is read with other read
    // ends.
    scan_test::ChunkedSource again(encoded, 1 + chunk * 7);
    const ExclusionFileContents back = ReadExclusionFile(again, "memory");
    fuzz::Check(!back.error, "a written exclusion file reads back with an error");
    fuzz::Check(back.texts == contents.texts, "written exclusion texts read back otherwise");
    std::string states;
    for (const ExclusionEntry& entry : entries) states.push_back(static_cast<char>(entry.state));
    // The expected states include the 1s filled in above, so the written file has exactly one
    // state byte per text.
    fuzz::Check(back.state_bytes == states, "written state bytes read back otherwise");

    // An origin list that the rules can hit: fixed texts, the entries themselves, their
    // other letter case and texts that contain them.
    OriginListSlot slot;
    slot.list = std::make_unique<StringList>();
    StringList& list = *slot.list;
    list.SetDuplicates(StringList::Duplicates::kIgnore);
    list.SetSorted(true);
    // Fixed texts, among them an empty one and one with a byte above 0x7F.
    for (const char* text : {"", "Alpha BBS", "beta point", "_under", "\xE4rger", "zz"}) {
        list.Add(text);
    }
    // At most 16 entries are used, each adding the text, its flipped case, the text inside angle
    // brackets and its first half, so the list holds at most 70 texts.
    for (std::size_t i = 0; i < contents.texts.size() && i < 16; ++i) {
        const std::string& t = contents.texts[i];
        list.Add(t);
        list.Add(FlipCase(t));
        list.Add("<" + t + ">");
        list.Add(t.substr(0, t.size() / 2));
    }
    // Sorted without duplicates, as the list was set up, so the expected result keeps this order.
    const std::vector<std::string> before = list.Items();

    // The rules that the file gives: entries with state 1 or 2. A file that could not be
    // read whole, or that has entries without a state byte, gives none.
    std::vector<std::string> whole;
    std::vector<std::string> contained;
    // A file with a read error, or fewer state bytes than texts, contributes no rules and must
    // leave the list unchanged.
    const bool usable = !contents.error && contents.state_bytes.size() >= contents.texts.size();
    for (std::size_t i = 0; usable && i < contents.texts.size(); ++i) {
        if (contents.state_bytes[i] == 1) whole.push_back(contents.texts[i]);
        if (contents.state_bytes[i] == 2) contained.push_back(contents.texts[i]);
    }
    std::vector<std::string> expected;
    for (const std::string& origin : before) {
        // Whole-text rules match by the reference comparison, so texts equal only up to what it
        // treats as equal also match.
        const bool whole_hit = std::any_of(whole.begin(), whole.end(), [&](const auto& rule) {
            return reference::Compare(origin, rule) == 0;
        });
        // Contained-text rules match by a plain byte search, letter case included; an empty rule
        // matches nothing.
        const bool contained_hit =
            std::any_of(contained.begin(), contained.end(), [&](const auto& rule) {
                return !rule.empty() && origin.find(rule) != std::string::npos;
            });
        if (!whole_hit && !contained_hit) expected.push_back(origin);
    }

    RemoveExcluded(slot);
    const std::vector<std::string>& after = list.Items();
    // The remaining texts must be a subsequence of the list before, in the reference order.
    fuzz::Check(std::includes(before.begin(), before.end(), after.begin(), after.end(),
                              [](const auto& a, const auto& b) { return reference::Less(a, b); }),
                "RemoveExcluded left a text that was not in the list, or changed the order");
    fuzz::Check(after == expected, "RemoveExcluded removed other texts than the rules say");
    return 0;
}
