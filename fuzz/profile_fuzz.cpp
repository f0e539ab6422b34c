// Arbitrary bytes as a settings profile: every real key reads without harm, and a value
// written reads back as stored while every other key keeps its value.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/profile.h"

namespace quarnel {
namespace {

struct Key {
    const char* section;
    const char* key;
};
// The keys each input reads and writes: four under FileNames, then five under [PRIOR] that can
// take the written number.
constexpr Key kKeys[] = {
    {"FileNames", "QuarnelSysD"},
    {"FileNames", "OrigSave"},
    {"FileNames", "ConfName"},
    {"FileNames", "ExcludeName"},
    {"PRIOR", "PRI"},
    {"PRIOR", "Main"},
    {"PRIOR", "Read"},
    {"PRIOR", "Quarn"},
    {"PRIOR", "Event"},
};
constexpr std::size_t kKeyCount = std::size(kKeys);
// Default for ReadString, so an absent key reads as this text, not as an empty value.
constexpr std::string_view kMissing = "\x01missing\x01";

// A snapshot of every key by its index in kKeys, read as text and as a number.
struct Values {
    std::string text[kKeyCount];
    std::int32_t number[kKeyCount] = {};
};

// Reads each key as text and integer (defaults kMissing and -12345) and checks that no value read
// exceeds 254 bytes or holds a zero byte.
Values ReadAll(const platform::Profile& profile) {
    Values v;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        v.text[i] = profile.ReadString(kKeys[i].section, kKeys[i].key, kMissing);
        v.number[i] = profile.ReadInteger(kKeys[i].section, kKeys[i].key, -12345);
        fuzz::Check(v.text[i].size() <= 254, "a value is longer than 254 bytes");
        fuzz::Check(v.text[i].find('\0') == std::string::npos, "a value holds a zero byte");
    }
    return v;
}

// The file's bytes, to prove that a refused write left the file as it was.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What reading gives for a stored value: up to a zero byte, blanks and tabs around it gone,
// at most 254 bytes.
std::string AsRead(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    const std::size_t first = value.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // Keeps the first to the last byte that is no blank, tab or carriage return: for two blanks,
    // ab, a blank and a tab, first is 2 and last 3, giving ab.
    value = value.substr(first, value.find_last_not_of(" \t\r") - first + 1);
    return std::string(value.substr(0, 254));
}

}  // namespace
}  // namespace quarnel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    static const std::string path = fuzz::ScratchDir() + "/fuzz.INI";
    const std::string_view bytes = fuzz::AsText(data, size);
    {
        // Scoped so the stream is closed and its bytes written before Open reads the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        fuzz::Check(static_cast<bool>(out), "cannot write the profile");
    }
    std::string error;
    std::unique_ptr<platform::Profile> profile = platform::Profile::Open(path, &error);
    fuzz::Check(profile != nullptr, "a readable profile does not open");
    const Values before = ReadAll(*profile);

    // One key gets a value taken from the input's end; a [PRIOR] key gets a number.
    const std::size_t k = size == 0 ? 0 : data[0] % kKeyCount;
    // The last 24 bytes of the input, or all of it when shorter: 30 bytes give bytes 6 to 29.
    const std::string value(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 24)));
    const std::string stored = AsRead(value);
    // WriteString answers with a non-empty text when it refuses.
    const bool refused = !profile->WriteString(kKeys[k].section, kKeys[k].key, value).empty();
    // Refused: a line break, or a blank or tab around the value, which would not read back.
    const std::string_view kept = std::string_view(value).substr(0, value.find('\0'));
    // Only the part before a zero byte counts: a line break anywhere in it, or a blank or tab at
    // either end, must be refused.
    const bool unreadable = kept.find_first_of("\r\n") != std::string_view::npos ||
                            (!kept.empty() && (kept.front() == ' ' || kept.front() == '\t' ||
                                               kept.back() == ' ' || kept.back() == '\t'));
    fuzz::Check(refused == unreadable, "a value was refused (or stored) against the rule");
    if (refused) fuzz::Check(FileBytes(path) == bytes, "a refused write changed the file");
    // Always 4 to 8, so the number goes to a [PRIOR] key.
    const std::size_t n = 4 + (size < 2 ? 0 : data[1] % 5);
    // Bytes 2 to 5 big-endian, as a signed value: 80 00 00 01 gives -2147483647; -7 for inputs
    // under 6 bytes.
    const std::int32_t number =
        size < 6 ? -7
                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(data[2]) << 24 |
                                             static_cast<std::uint32_t>(data[3]) << 16 |
                                             static_cast<std::uint32_t>(data[4]) << 8 | data[5]);
    // When n equals k the number is not written, so key k keeps the string written above.
    const bool number_written =
        n == k || profile->WriteInteger(kKeys[n].section, kKeys[n].key, number).empty();
    fuzz::Check(number_written, "writing a number was refused");

    // Opened again from the file, so the checks cover what was stored, not only the open profile.
    std::unique_ptr<platform::Profile> reopened = platform::Profile::Open(path, &error);
    fuzz::Check(reopened != nullptr, "a written profile does not open");
    for (const platform::Profile* p : {profile.get(), reopened.get()}) {
        const Values after = ReadAll(*p);
        for (std::size_t i = 0; i < kKeyCount; ++i) {
            // A stored string is checked as text only; a refused key k, when n equals k, falls to
            // the check that nothing changed.
            if (i == k && !refused) {
                fuzz::Check(after.text[i] == stored, "a written value reads back otherwise");
            } else if (i == n && n != k) {
                fuzz::Check(after.number[i] == number, "a written number reads back otherwise");
            } else {
                fuzz::Check(after.text[i] == before.text[i], "writing changed another key");
                fuzz::Check(after.number[i] == before.number[i], "writing changed another number");
            }
        }
    }
    return 0;
}
