/*
 * Tests two file formats and the lock taken before a list is changed. The exclusion file has an
 * 8-byte header of two little-endian 32-bit values, the first 8 and the second the offset of the
 * state bytes. After the header come texts each ended by CR LF, then one state byte per entry. It
 * is checked through encoding, round trips, malformed headers and read failures, read both from a
 * path and from a ChunkedSource. The message base list is plain CR LF lines, read untrimmed, with
 * relative entries resolved against the list's folder, and every error text names the file once
 * after a fixed lead-in.
 */
#include "engine/list_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "platform/file_lock.h"
#include "test_support.h"

namespace quarnel {
namespace {

using scan_test::ChunkedSource;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Little-endian bytes of the value; the cast to unsigned keeps the two's-complement pattern, so -2
// becomes FE FF FF FF.
std::string Int32(std::int32_t value) {
    std::string bytes(4, '\0');
    auto bits = static_cast<std::uint32_t>(value);
    for (char& byte : bytes) {
        byte = static_cast<char>(bits & 0xFFu);
        bits >>= 8;
    }
    return bytes;
}

std::string Header(std::int32_t state_offset) { return Int32(8) + Int32(state_offset); }

struct RoundTripCase {
    const char* name;
    std::vector<ExclusionEntry> entries;
};

TEST(ExclusionFile, EncodesHeaderTextsAndStateBytes) {
    // With no entries the state section starts right after the header, at offset 8.
    EXPECT_EQ(EncodeExclusionFile({}), std::string("\x08\0\0\0\x08\0\0\0", 8));

    // Two unchecked entries and one checked: n = (5+2) + (3+2) + (4+2) = 18.
    const std::string bytes = EncodeExclusionFile({{"Alpha", 1}, {"Bob", 1}, {"Fido", 2}});
    // The state offset is 8 + 18 = 26, where the three state bytes follow the last CR LF.
    EXPECT_EQ(bytes, Header(26) + "Alpha\r\nBob\r\nFido\r\n" + "\x01\x01\x02");
}

TEST(ExclusionFile, RoundTripsThroughTheFile) {
    // Covers empty texts, the grayed state 3, the 255-byte maximum, and texts holding NUL, control
    // and high bytes.
    const RoundTripCase kCases[] = {
        {"empty", {}},
        {"three", {{"Alpha", 1}, {"Bob", 1}, {"Fido", 2}}},
        {"grayed_and_empty_text", {{"", 1}, {"x", 3}, {"", 2}}},
        {"longest_and_high_bytes",
         {{std::string(255, 'z'), 2}, {"\xE4rger \x01\xFF", 1}, {std::string("a\0b", 3), 2}}},
    };
    TempDir dir;
    const std::string path = dir / "ORIGIN.EXC";
    for (const RoundTripCase& c : kCases) {
        ASSERT_EQ(ErrorText(WriteExclusionFile(path, c.entries)), "") << c.name;
        EXPECT_EQ(ReadFile(path), EncodeExclusionFile(c.entries)) << c.name;
        const ExclusionFileContents read = ReadExclusionFile(path);
        EXPECT_EQ(ErrorText(read.error), "") << c.name;
        std::vector<ExclusionEntry> back;
        // A missing state byte would read as 0, but the size check below requires one byte per
        // entry.
        for (std::size_t i = 0; i < read.texts.size(); ++i) {
            back.push_back({read.texts[i], i < read.state_bytes.size()
                                               ? static_cast<std::uint8_t>(read.state_bytes[i])
                                               : std::uint8_t{0}});
        }
        EXPECT_EQ(back, c.entries) << c.name;
        EXPECT_EQ(read.state_bytes.size(), c.entries.size()) << c.name;
    }
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;
    std::string state_bytes;
    const char* error;  // "" or the reason after "Fehlerhafte Exclude Datei <path>: "
};

TEST(ExclusionFile, ReadsWhatAMalformedFileHolds) {
    // Lines are read while the position is below the offset, each through its terminator, and what
    // follows the last line is state bytes. With offset 9, "abc\r\n" is still one text and "\x02"
    // the state. An offset in the header or below zero reads no text and returns everything after
    // the header as state bytes. An offset past the end keeps the texts, gives no state bytes and
    // an error.
    const ReadCase kCases[] = {
        {"header_only", Header(8), {}, "", ""},
        {"state_section_at_end", Header(11) + "ab\r", {"ab"}, "", ""},
        // The lines run through their terminators even past the state offset.
        {"line_crosses_offset", Header(9) + "abc\r\n\x02", {"abc"}, "\x02", ""},
        {"state_bytes_beyond_entries", Header(11) + "ab\r\x01\x02\x03", {"ab"}, "\x01\x02\x03", ""},
        {"empty_file", "", {}, "", "nur 0 Bytes, der Kopf braucht 8"},
        {"short_header",
         std::string("\x08\0\0\0\x08", 5),
         {},
         "",
         "nur 5 Bytes, der Kopf braucht 8"},
        {"offset_in_header",
         Header(4) + "ab\r\n\x01",
         {},
         "ab\r\n\x01",
         "Beginn der Statusbytes 4 liegt im Kopf"},
        {"offset_zero", Header(0) + "\x01", {}, "\x01", "Beginn der Statusbytes 0 liegt im Kopf"},
        {"offset_negative",
         Header(-2) + "ab\r\n\x01",
         {},
         "ab\r\n\x01",
         "Beginn der Statusbytes -2 ist negativ"},
        {"offset_beyond_end",
         Header(100) + "ab\r\ncd\r\n",
         {"ab", "cd"},
         "",
         "Beginn der Statusbytes 100 liegt hinter dem Dateiende 16"},
    };
    TempDir dir;
    const std::string path = dir / "ORIGIN.EXC";
    for (const ReadCase& c : kCases) {
        WriteFile(path, c.bytes);
        const ExclusionFileContents read = ReadExclusionFile(path);
        EXPECT_EQ(read.texts, c.texts) << c.name;
        EXPECT_EQ(read.state_bytes, c.state_bytes) << c.name;
        // An empty reason means no error; otherwise the text is the fixed lead-in, the path, a
        // colon and the reason.
        EXPECT_EQ(ErrorText(read.error),
                  *c.error ? "Fehlerhafte Exclude Datei " + path + ": " + c.error : "")
            << c.name;

        // The line reader reads ahead; whatever it fetched past the last line must still
        // arrive as state bytes, at any read size.
        for (std::size_t chunk : {1u, 3u, 65536u}) {
            // The same texts, state bytes and error must come from a source read in pieces of 1, 3
            // and 65536 bytes.
            ChunkedSource source(c.bytes, chunk);
            const ExclusionFileContents from_source = ReadExclusionFile(source, path);
            EXPECT_EQ(from_source.texts, c.texts) << c.name << " chunk " << chunk;
            EXPECT_EQ(from_source.state_bytes, c.state_bytes) << c.name << " chunk " << chunk;
            EXPECT_EQ(from_source.error, read.error) << c.name << " chunk " << chunk;
        }
    }
}

TEST(ExclusionFile, KeepsWhatWasReadBeforeAReadError) {
    // Header at 0 to 7, "Alpha\r\n" at 8 to 14, "Bob\r\n" at 15 to 19, "Fido\r\n" at 20 to 25,
    // state bytes at 26 to 28.
    const std::string bytes = EncodeExclusionFile({{"Alpha", 1}, {"Bob", 2}, {"Fido", 2}});
    // The path only names the file in the error; the bytes come from the source.
    const std::string path = "ORIGIN.EXC";
    const std::string error = "Kann Exclude Datei nicht lesen ORIGIN.EXC: Ein-/Ausgabefehler";
    // After 4 bytes the header is short, after 17 "Bob" is cut so only "Alpha" counts, and after
    // 28 all texts and two state bytes are kept. Each case gives the same error text.
    struct {
        std::size_t fail_after;
        std::vector<std::string> texts;
        std::string state_bytes;
    } const kCases[] = {
        {4, {}, ""},
        {8 + 9, {"Alpha"}, ""},  // inside "Bob"
        {8 + 18 + 2, {"Alpha", "Bob", "Fido"}, "\x01\x02"},
    };
    for (const auto& c : kCases) {
        for (std::size_t chunk : {1u, 4096u}) {
            ChunkedSource source(bytes, chunk, c.fail_after);
            const ExclusionFileContents read = ReadExclusionFile(source, path);
            EXPECT_EQ(ErrorText(read.error), error) << c.fail_after << " chunk " << chunk;
            EXPECT_EQ(read.texts, c.texts) << c.fail_after << " chunk " << chunk;
            EXPECT_EQ(read.state_bytes, c.state_bytes) << c.fail_after << " chunk " << chunk;
        }
    }
}

// "<what> <path>: <reason>", the path once and a reason after it.
void ExpectNamesTheFile(const std::optional<StepError>& step_error, const std::string& what,
                        const std::string& path) {
    const std::string error = ErrorText(step_error);
    const std::string prefix = what + " " + path + ": ";
    EXPECT_TRUE(error.starts_with(prefix)) << error;
    EXPECT_GT(error.size(), prefix.size()) << error;
    // Searching from the end of the prefix ensures the reason does not repeat the path.
    EXPECT_EQ(error.find(path, prefix.size()), std::string::npos) << error;
}

TEST(ExclusionFile, NamesTheFileWhenItCannotBeOpenedOrWritten) {
    TempDir dir;
    // Three ways to fail: a missing file, a directory in place of a file, and a target in a
    // missing folder.
    const std::string missing = dir / "missing.exc";
    ExpectNamesTheFile(ReadExclusionFile(missing).error, "Kann Exclude Datei nicht lesen", missing);
    const std::string directory = dir.path();
    ExpectNamesTheFile(ReadExclusionFile(directory).error, "Kann Exclude Datei nicht lesen",
                       directory);
    const std::string unwritable = dir / "no-such-dir" / "ORIGIN.EXC";
    ExpectNamesTheFile(WriteExclusionFile(unwritable, {{"a", 1}}),
                       "Kann Exclude Datei nicht schreiben", unwritable);
}

TEST(ExclusionFile, WriteReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir / "ORIGIN.EXC";
    // A longer file must be cut down: after writing no entries only the 8-byte header remains.
    WriteFile(path, std::string(1000, 'x'));
    ASSERT_EQ(ErrorText(WriteExclusionFile(path, {})), "");
    EXPECT_EQ(ReadFile(path), std::string("\x08\0\0\0\x08\0\0\0", 8));
}

struct ListCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
};

TEST(MessageBaseList, ReadsEveryLineUntrimmed) {
    const ListCase kCases[] = {
        {"empty_file", "", {}},
        {"crlf_end", "C:\\A.SQD\r\nC:\\B.JDT\r\n", {"C:\\A.SQD", "C:\\B.JDT"}},
        {"no_final_crlf", "C:\\A.SQD\r\nC:\\B.JDT", {"C:\\A.SQD", "C:\\B.JDT"}},
        {"empty_line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"blanks_kept", "  /x/y.BBS \r\n", {"  /x/y.BBS "}},
        {"long_line",
         std::string(300, 'x') + "\r\n",
         {std::string(255, 'x'), std::string(44, 'x')}},
    };
    TempDir dir;
    const std::string path = dir / "ORIGL.CFG";
    // As in the line reader, a 300-byte line comes back as 255 and 44 bytes, one byte dropped.
    for (const ListCase& c : kCases) {
        WriteFile(path, c.bytes);
        // The prefilled name shows that reading replaces the vector's contents instead of
        // appending.
        std::vector<std::string> names = {"left over"};
        EXPECT_EQ(ErrorText(ReadMessageBaseList(path, &names)), "") << c.name;
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST(MessageBaseList, WritesEachNameWithCrLf) {
    TempDir dir;
    const std::string path = dir / "ORIGL.CFG";
    // Empty names, blanks and duplicates are written as given and read back unchanged.
    const std::vector<std::string> names = {"/M/A.JDT", "", " B.SQD ", "/M/A.JDT"};
    ASSERT_EQ(ErrorText(WriteMessageBaseList(path, names)), "");
    EXPECT_EQ(ReadFile(path), "/M/A.JDT\r\n\r\n B.SQD \r\n/M/A.JDT\r\n");
    std::vector<std::string> back;
    EXPECT_EQ(ErrorText(ReadMessageBaseList(path, &back)), "");
    EXPECT_EQ(back, names);

    // No names give an empty file, without even a terminator.
    ASSERT_EQ(ErrorText(WriteMessageBaseList(path, {})), "");
    EXPECT_EQ(ReadFile(path), "");
}

// A relative entry counts from the list's folder, never from the working folder (a cron job
// runs in "/" or the home folder); what is stored is not changed.
TEST(MessageBaseList, RelativeEntriesNameFilesBesideTheList) {
    TempDir dir;
    const std::string list = dir / "fido" / "ORIGL.CFG";
    const std::string folder = (dir / "fido").string() + "/";
    std::filesystem::create_directory(dir / "fido");
    WriteFile(list, "A.SQD\r\n\r\n../B.JDT\r\n/srv/C.BBS\r\n sub/D.MSG\r\n");
    std::vector<std::string> files;
    // A relative entry is the list's folder joined by plain string concatenation, unnormalized, so
    // "../B.JDT" and a leading blank stay. Empty and absolute entries are kept as they are.
    EXPECT_EQ(ErrorText(ReadMessageBaseFiles(list, &files)), "");
    const std::vector<std::string> expected = {folder + "A.SQD", "", folder + "../B.JDT",
                                               "/srv/C.BBS", folder + " sub/D.MSG"};
    EXPECT_EQ(files, expected);
    // A list named without a folder lies in the working folder, and so do its bases.
    EXPECT_EQ(MessageBaseFileOf("A.SQD", "ORIGL.CFG"), "A.SQD");

    std::vector<std::string> missing = {"left over"};
    // On failure the vector is emptied and the error text is not empty.
    EXPECT_NE(ErrorText(ReadMessageBaseFiles(dir / "none.CFG", &missing)), "");
    EXPECT_TRUE(missing.empty());
}

TEST(MessageBaseList, NamesTheFileOnErrors) {
    TempDir dir;
    const std::string missing = dir / "ORIGL.CFG";
    std::vector<std::string> names = {"left over"};
    ExpectNamesTheFile(ReadMessageBaseList(missing, &names), "Kann Message-Base Liste nicht lesen",
                       missing);
    // The read error clears the vector too.
    EXPECT_TRUE(names.empty());
    const std::string unwritable = dir / "no-such-dir" / "ORIGL.CFG";
    ExpectNamesTheFile(WriteMessageBaseList(unwritable, {"a"}),
                       "Kann Message-Base Liste nicht schreiben", unwritable);
}

// A list the write would refuse is refused before its lock file is made: a list named as a
// folder leaves no lock file in the folder above (for "/" that would be "/..quarnel.lock").
TEST(ListLock, TargetTheWriteRefusesMakesNoLockFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "ORIGL.CFG", "/fido/A.SQD\r\n");
    // Each target fails the checks the write would make, with the system's reason. A trailing
    // slash after a folder or a missing name reads as a directory, and after a file as not a
    // directory.
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"folder_named_with_slash", dir / "sub/", "Is a directory"},
        {"folder", dir / "sub", "Is a directory"},
        {"missing_folder_named_with_slash", dir / "gone/", "Is a directory"},
        {"file_named_with_slash", (dir / "ORIGL.CFG").string() + "/", "Not a directory"},
    };
    for (const auto& c : cases) {
        platform::LockFile lock;
        FileError error;
        // The empty braces pass a default-constructed argument; kBadTarget must come with the
        // error filled in and no lock held.
        EXPECT_TRUE(LockListForChange(c.path, &lock, {}, &error) == ListLock::kBadTarget) << c.name;
        EXPECT_EQ(test::AsText(error), c.path + ": " + c.reason) << c.name;
        EXPECT_FALSE(lock.Held()) << c.name;
    }
    std::vector<std::string> names;
    // The folder holds only what the test made, so no lock file appeared in it, and sub stays
    // empty as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ORIGL.CFG", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

}  // namespace
}  // namespace quarnel
