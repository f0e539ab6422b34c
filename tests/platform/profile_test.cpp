/*
 * Tests the INI-style settings profile. Profile::Open reads the file whole into an object,
 * ReadString and ReadInteger look values up in it, and WriteString, WriteInteger and WriteStrings
 * change it and replace the file on disk. The read tests write a file, open it and compare one
 * lookup per case. The write tests compare the exact bytes on disk, then read the values back both
 * through the same object and through a fresh one. The error tests check the fixed texts that Open
 * and the writes return and the FileError reason where one is asked for. They also check that a
 * refused or failed write leaves the file and the in-memory values as they were.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/file_checks.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

using test::FileSizeLimit;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Fixed texts for a refused or failed write and for a profile that cannot be opened; when Open has
// a stated reason, a line with the path and that reason follows kOpenError.
constexpr char kWriteError[] = "Error during write.";
constexpr char kOpenError[] = "Cannot open ini-file.";
// In a refusal, the root rule follows the part that names what another user could do; the tests
// check that it comes right after that part.
constexpr char kRootTrustRule[] =
    "as root, quarnel takes no settings that another user could change, since they decide where "
    "root writes";

// error starts out non-empty, so a successful Open that did not clear it fails the check; a null
// profile is still returned so that callers can assert on it.
std::unique_ptr<Profile> OpenOk(const std::filesystem::path& path) {
    std::string error = "unset";
    std::unique_ptr<Profile> profile = Profile::Open(path.string(), &error);
    EXPECT_NE(profile, nullptr) << path;
    EXPECT_EQ(error, "");
    return profile;
}

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<default>" when the key counts as missing
};

TEST(ProfileRead, TakesValuesAsPlainText) {
    // A value is the text after the first "=", trimmed of blanks and tabs at both ends only, with
    // no quoting, escapes or inline comments. A line is a comment only when its first non-blank
    // character is ";" or "#". A value is cut to 254 bytes (300 x's read as 254), a zero byte ends
    // it, and the first of duplicate keys or sections counts.
    const ReadCase cases[] = {
        {"backslashes", "[FileNames]\nOrigSave=C:\\QUARNEL\\ORIGIN.TXT\n", "FileNames", "OrigSave",
         "C:\\QUARNEL\\ORIGIN.TXT"},
        {"separators_inside", "[S]\nk=a;b,c #d \"e\"\n", "S", "k", "a;b,c #d \"e\""},
        {"equals_inside", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"blanks_trimmed", "[S]\n \t k \t= \t x  y \t\n", "S", "k", "x  y"},
        {"section_blanks", "  [ S ]  ; note\nk=v\n", "S", "k", "v"},
        {"crlf", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"no_final_line_end", "[S]\nk=v", "S", "k", "v"},
        {"lone_cr_inside", "[S]\nk=a\rb\n", "S", "k", "a\rb"},
        {"byte_order_mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"empty_value", "[S]\nk=\n", "S", "k", ""},
        {"cut_to_254", "[S]\nk=" + std::string(300, 'x') + "\n", "S", "k", std::string(254, 'x')},
        {"zero_byte_ends_value", std::string("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
        {"duplicate_key_first_counts", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        {"duplicate_section_first_counts", "[S]\na=0\n[T]\nk=t\n[S]\nk=1\n[S]\nk=2\n", "S", "k",
         "1"},
        {"missing_bracket_opens_section", "[T]\nk=t\n[S\nk=s\n", "S", "k", "s"},
        {"missing_key", "[S]\nother=1\n", "S", "k", "<default>"},
        {"missing_section", "[T]\nk=1\n", "S", "k", "<default>"},
        {"key_of_next_section", "[S]\n[T]\nk=1\n", "S", "k", "<default>"},
        {"case_matters", "[s]\nK=1\n", "S", "k", "<default>"},
        {"before_any_section", "k=1\n[S]\n", "S", "k", "<default>"},
        {"comment_semicolon", "[S]\n;k=1\n", "S", "k", "<default>"},
        {"comment_hash", "[S]\n  # k=1\n", "S", "k", "<default>"},
        {"no_key", "[S]\n=1\n", "S", "", "<default>"},
    };
    // Each case gets its own folder, so no file is left over from the case before.
    for (const ReadCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "p.INI", c.file);
        std::unique_ptr<Profile> profile = OpenOk(dir / "p.INI");
        ASSERT_NE(profile, nullptr) << c.name;
        // "<default>" is never a value in these files, so getting it back shows that the key
        // counted as missing.
        EXPECT_EQ(profile->ReadString(c.section, c.key, "<default>"), c.expected) << c.name;
    }
}

// An integer takes an optional sign and the decimal digits after it, ignores the rest, and gives 0
// when no digit follows. It clamps to the int32 range instead of wrapping. For example, "12.5"
// reads 12, "0x10" stops at the x and reads 0, and "2147483648" reads 2147483647.
TEST(ProfileRead, IntegersTakeLeadingDigitsAndClamp) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"2", 2},
        {" 42 ", 42},
        {"+5", 5},
        {"-7", -7},
        {"0040", 40},
        {"12abc", 12},
        {"-7 ms", -7},
        {"12.5", 12},
        {"1 2", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"0x10", 0},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", kMax},
        {"-2147483649", kMin},
        {"99999999999999999999999", kMax},
        {"-99999999999999999999999", kMin},
        {"18446744073709551621", kMax},  // 2^64 + 5: must not wrap around to 5
        {"-18446744073709551621", kMin},
    };
    // One folder serves every case; each round rewrites p.INI and opens a fresh profile, so
    // nothing carries over.
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "p.INI", std::string("[S]\nk=") + c.value + "\n");
        std::unique_ptr<Profile> profile = OpenOk(dir / "p.INI");
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->ReadInteger("S", "k", 77), c.expected) << '"' << c.value << '"';
    }
    // A missing key gives the default, 77, while a value that has no digits gives 0.
    WriteFile(dir / "p.INI", "[S]\nother=1\n");
    EXPECT_EQ(OpenOk(dir / "p.INI")->ReadInteger("S", "k", 77), 77);
}

// Opening a missing file succeeds with no values and creates nothing; the first write creates the
// file.
TEST(ProfileOpen, MissingFileIsEmptyUntilTheFirstWrite) {
    TempDir dir;
    const std::filesystem::path path = dir / "p.INI";
    std::unique_ptr<Profile> profile = OpenOk(path);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->Path(), path.string());
    EXPECT_EQ(profile->ReadString("S", "k", "dflt"), "dflt");
    EXPECT_EQ(profile->ReadInteger("S", "k", -3), -3);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(profile->WriteInteger("S", "k", -12), "");
    // The created file uses "\n" line ends and has no blank line before its first section.
    EXPECT_EQ(ReadFile(path), "[S]\nk=-12\n");
    EXPECT_EQ(profile->ReadInteger("S", "k", 0), -12);
}

// Only a regular file is read: /dev/zero would fill memory, a FIFO hang the open.
TEST(ProfileOpen, UnreadablePathIsAnError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a_directory.INI");
    std::filesystem::create_symlink("loop.INI", dir / "loop.INI");
    ASSERT_EQ(mkfifo((dir / "fifo.INI").c_str(), 0600), 0);
    // The cases are a directory, a link loop, an empty path, a FIFO and a character device; each
    // must give a null profile and exactly kOpenError, with no reason line.
    for (const std::string& path :
         {(dir / "a_directory.INI").string(), (dir / "loop.INI").string(), std::string(),
          (dir / "fifo.INI").string(), std::string("/dev/zero")}) {
        std::string error;
        EXPECT_EQ(Profile::Open(path, &error), nullptr) << '"' << path << '"';
        EXPECT_EQ(error, kOpenError) << '"' << path << '"';
    }
}

// The profile is read whole: a larger file is refused with a reason the user can act on.
TEST(ProfileOpen, RefusesAFileLargerThanOneMebibyte) {
    TempDir dir;
    const std::string path = (dir / "big.INI").string();
    // The header "[FileNames]\n" is 12 bytes, so this file is exactly kMaxProfileBytes long and
    // must open.
    WriteFile(path, "[FileNames]\n" + std::string(kMaxProfileBytes - 12, ';'));
    EXPECT_NE(OpenOk(path), nullptr) << "exactly the bound";

    // This file is kMaxProfileBytes + 12 bytes, 1048588, and the reason quotes that size.
    WriteFile(path, "[FileNames]\n" + std::string(kMaxProfileBytes, ';'));
    std::string error;
    FileError why;
    // With why given, the path and the reason come apart; error then holds kOpenError, a line
    // break, the path and the reason in the current language.
    EXPECT_EQ(Profile::Open(path, &error, &why), nullptr);
    const std::string reason =
        "larger than 1 MiB (1048588 bytes); a settings profile holds a few hundred";
    EXPECT_EQ(why.file, path);
    EXPECT_EQ(why.reason.English(), reason);
    EXPECT_EQ(error, std::string(kOpenError) + "\n" + path + ": " + why.reason.Shown());
}

// As root, a profile decides where root writes: one that another user could have changed is
// refused, saying why and what to do.
TEST(ProfileOpen, RootRefusesAProfileAnotherUserCouldChange) {
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's; AnotherUserReads... is the rest";
    constexpr uid_t kOther = 65534;
    TempDir dir;
    const std::string good = (dir / "root.INI").string();
    WriteFile(good, "[FileNames]\n");
    ASSERT_EQ(chmod(good.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
        std::string reason_starts;  // "" when the profile is used
    };
    // Makes a profile with the given owner and mode; a non-root owner also gets its own group,
    // while root's file gets the group asked for, root's by default.
    const auto file = [&dir](const char* name, uid_t owner, mode_t mode, gid_t group = 0) {
        const std::string path = (dir / name).string();
        WriteFile(path, "[FileNames]\n");
        EXPECT_EQ(chown(path.c_str(), owner, owner == 0 ? group : owner), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    // root's own file, mode 0664 and group root, with an access control list that lets
    // kOther write it: the group bits are then the list's mask.
    const auto file_with_acl = [&](const char* name) {
        // Root's own file with group write, so the mode alone names no other user; only the list
        // added below lets kOther write.
        const std::string path = file(name, 0, 0664);
        struct Entry {
            std::uint16_t tag;
            std::uint16_t perm;
            std::uint32_t id;
        };
        constexpr std::uint32_t kNoId = 0xFFFFFFFF;
        // The kernel's form of an access control list: version 2, then the entries in order
        // (user::rw-, user:kOther:rw-, group::r--, mask::rw-, other::r--).
        const Entry entries[] = {{0x01, 6, kNoId},
                                 {0x02, 6, kOther},
                                 {0x04, 4, kNoId},
                                 {0x10, 6, kNoId},
                                 {0x20, 4, kNoId}};
        // The attribute starts with a four-byte header whose first byte is the version; each entry
        // is then appended as its raw 8-byte struct, in the machine's byte order.
        std::string value(4, '\0');
        value[0] = 2;
        for (const Entry& entry : entries) {
            value.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        }
        // The list is set by writing the access attribute directly; if the file system refuses it,
        // errno's text shows why.
        EXPECT_EQ(setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0),
                  0)
            << std::strerror(errno);
        return path;
    };
    // Makes a link to root's good profile and gives the link itself to owner; the target stays
    // root's, mode 0644.
    const auto link = [&dir, &good](const char* name, uid_t owner) {
        const std::string path = (dir / name).string();
        std::filesystem::create_symlink(good, path);
        EXPECT_EQ(lchown(path.c_str(), owner, owner), 0);
        return path;
    };
    // Root uses a file it owns that only root and root's group may write, whether reached directly
    // or through root's own link. It refuses a file of another user, one that another group or
    // others may write, one whose list lets another user write, and another user's link even when
    // it points to root's good file.
    const Case cases[] = {
        {"roots_own", good, ""},
        {"through_roots_link", link("root-link.INI", 0), ""},
        {"owned_by_another_user", file("other.INI", kOther, 0644), "owned by nobody (uid 65534): "},
        {"writable_by_roots_group", file("root-group.INI", 0, 0664), ""},
        {"writable_by_another_user_through_an_access_control_list", file_with_acl("acl.INI"),
         "writable by group or others (mode 0664, with an access control list): "},
        {"writable_by_another_group", file("group.INI", 0, 0664, kOther),
         "writable by group or others (mode 0664): "},
        {"writable_by_others", file("others.INI", 0, 0606),
         "writable by group or others (mode 0606): "},
        {"through_another_users_link", link("other-link.INI", kOther),
         "reached through the link " + (dir / "other-link.INI").string() +
             " of nobody (uid 65534): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        FileError why;
        const std::unique_ptr<Profile> profile = Profile::Open(c.path, &error, &why);
        if (c.reason_starts.empty()) {
            EXPECT_NE(profile, nullptr) << why.reason;
            continue;
        }
        EXPECT_EQ(profile, nullptr);
        EXPECT_EQ(why.file, c.path);
        const std::string reason = why.reason.English();
        // Each refusal is the case's own part, then the shared root rule, then advice that
        // contains "run the job as".
        EXPECT_TRUE(reason.starts_with(c.reason_starts + kRootTrustRule)) << reason;
        EXPECT_NE(reason.find("run the job as"), std::string::npos) << reason;
        EXPECT_EQ(error, std::string(kOpenError) + "\n" + c.path + ": " + why.reason.Shown());
    }
}

// Any other user reads a profile of its own that others may write, as before.
TEST(ProfileOpen, AnotherUserReadsAProfileOthersMayWrite) {
    if (test::RerunAsOtherUser()) return;
    TempDir dir;
    const std::string path = (dir / "shared.INI").string();
    WriteFile(path, "[FileNames]\nOrigSave=X\n");
    // Mode 0666 lets anyone write the file, the case root refuses above; for any other user it
    // must still open.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const std::unique_ptr<Profile> profile = OpenOk(path);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->ReadString("FileNames", "OrigSave", ""), "X");
}

// before is the starting file, empty for a missing one; after is the exact bytes once every write
// in the batch is done.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<ProfileWrite> writes;
    std::string after;
};

// A file as a sysop leaves it: comments, an unknown section, odd spacing, values that other
// INI parsers would take apart.
const char kHandEdited[] =
    "; Quarnel settings, edited by hand\n"
    "# keep this line\n"
    "\n"
    "[FileNames]\n"
    "OrigSave = C:\\QUARNEL\\ORIGIN.TXT\n"
    "Note=a;b,c\n"
    "\n"
    "; the priorities\n"
    "[Other]\n"
    "OrigSave=untouched\n"
    "\n"
    "[PRIOR]\n"
    "  PRI  =  2\n";

TEST(ProfileWrite, KeepsEveryOtherLineByteForByte) {
    // A changed value is replaced after the "=" and any blanks that follow it, so "  PRI  =  2"
    // becomes "  PRI  =  5" and "a = old" becomes "a = ". A new key goes right after the last key
    // line of the first section with that name, before blank and comment lines. A new section goes
    // at the end, after one blank line unless the file already ends with one.
    const WriteCase cases[] = {
        {"new_file", "", {{"S", "a", "1"}, {"T", "b", "2"}}, "[S]\na=1\n\n[T]\nb=2\n"},
        {"hand_edited",
         kHandEdited,
         {{"FileNames", "OrigSave", "D:\\X;Y,Z"},
          {"FileNames", "ConfName", "ORIGL.CFG"},
          {"PRIOR", "PRI", "5"},
          {"PRIOR", "Main", "40"},
          {"New", "k", "#v"}},
         "; Quarnel settings, edited by hand\n"
         "# keep this line\n"
         "\n"
         "[FileNames]\n"
         "OrigSave = D:\\X;Y,Z\n"
         "Note=a;b,c\n"
         "ConfName=ORIGL.CFG\n"
         "\n"
         "; the priorities\n"
         "[Other]\n"
         "OrigSave=untouched\n"
         "\n"
         "[PRIOR]\n"
         "  PRI  =  5\n"
         "Main=40\n"
         "\n"
         "[New]\n"
         "k=#v\n"},
        {"crlf_stays_crlf",
         "; c\r\n[S]\r\na=1\r\n",
         {{"S", "a", "2"}, {"S", "b", "3"}, {"T", "c", "4"}},
         "; c\r\n[S]\r\na=2\r\nb=3\r\n\r\n[T]\r\nc=4\r\n"},
        {"no_final_line_end", "[S]\na=1", {{"S", "b", "2"}}, "[S]\na=1\nb=2\n"},
        {"no_final_line_end_crlf", "[S]\r\na=1", {{"S", "a", "2"}}, "[S]\r\na=2"},
        {"blank_last_line_no_extra_blank",
         "[S]\na=1\n\n",
         {{"T", "b", "2"}},
         "[S]\na=1\n\n[T]\nb=2\n"},
        {"empty_value_then_value", "[S]\na =\n", {{"S", "a", "x"}}, "[S]\na =x\n"},
        {"value_to_empty", "[S]\na = old\n", {{"S", "a", ""}}, "[S]\na = \n"},
        {"duplicate_key_changes_first", "[S]\nk=1\nk=2\n", {{"S", "k", "9"}}, "[S]\nk=9\nk=2\n"},
        {"new_key_into_first_of_twin_sections",
         "[S]\na=1\n[T]\n[S]\nb=2\n",
         {{"S", "c", "3"}},
         "[S]\na=1\nc=3\n[T]\n[S]\nb=2\n"},
        {"new_key_after_header_only", "[S]\n[T]\n", {{"S", "a", "1"}}, "[S]\na=1\n[T]\n"},
        {"key_before_any_section_untouched", "k=0\n[S]\n", {{"S", "k", "1"}}, "k=0\n[S]\nk=1\n"},
        {"byte_order_mark_kept",
         "\xEF\xBB\xBF[S]\nk=1\n",
         {{"S", "k", "2"}},
         "\xEF\xBB\xBF[S]\nk=2\n"},
        {"zero_byte_ends_value", "", {{"S", "k", std::string("ab\0cd", 5)}}, "[S]\nk=ab\n"},
    };
    // A case with an empty before leaves the profile missing, so its writes create the file; CRLF
    // files get CRLF added lines, and a changed last line keeps a missing line end.
    for (const WriteCase& c : cases) {
        TempDir dir;
        const std::filesystem::path path = dir / "p.INI";
        if (!c.before.empty()) WriteFile(path, c.before);
        std::unique_ptr<Profile> profile = OpenOk(path);
        ASSERT_NE(profile, nullptr) << c.name;
        EXPECT_EQ(profile->WriteStrings(c.writes), "") << c.name;
        EXPECT_EQ(ReadFile(path), c.after) << c.name;

        // Both this object and a fresh reader see the values as written.
        std::unique_ptr<Profile> reread = OpenOk(path);
        ASSERT_NE(reread, nullptr) << c.name;
        for (const ProfileWrite& w : c.writes) {
            // The expected value is cut at the first zero byte, as the write stored it; with no
            // zero byte, find gives npos and substr keeps the whole value.
            const std::string expected = w.value.substr(0, w.value.find('\0'));
            EXPECT_EQ(profile->ReadString(w.section, w.key, "<default>"), expected) << c.name;
            EXPECT_EQ(reread->ReadString(w.section, w.key, "<default>"), expected) << c.name;
        }
    }
}

TEST(ProfileWrite, SingleWritesMatchTheBatch) {
    TempDir dir;
    WriteFile(dir / "one.INI", kHandEdited);
    WriteFile(dir / "batch.INI", kHandEdited);
    std::unique_ptr<Profile> one = OpenOk(dir / "one.INI");
    std::unique_ptr<Profile> batch = OpenOk(dir / "batch.INI");
    ASSERT_TRUE(one && batch);
    EXPECT_EQ(one->WriteString("FileNames", "OrigSave", "X"), "");
    // -2147483647 - 1 spells the int32 minimum without negating 2147483648, a literal that does
    // not fit in int.
    EXPECT_EQ(one->WriteInteger("PRIOR", "PRI", -2147483647 - 1), "");
    EXPECT_EQ(one->WriteString("Z", "k", "v"), "");
    EXPECT_EQ(
        batch->WriteStrings(
            {{"FileNames", "OrigSave", "X"}, {"PRIOR", "PRI", "-2147483648"}, {"Z", "k", "v"}}),
        "");
    // The three single writes and the one batch give the same bytes, and WriteInteger stores the
    // minimum as "-2147483648".
    EXPECT_EQ(ReadFile(dir / "one.INI"), ReadFile(dir / "batch.INI"));
    EXPECT_EQ(one->ReadInteger("PRIOR", "PRI", 0), std::numeric_limits<std::int32_t>::min());
}

TEST(ProfileWrite, RefusedWriteStopsTheBatchThere) {
    // Each of these could not be read back as written.
    const ProfileWrite refused[] = {
        {"S", "k", "line\nbreak"}, {"S", "k", "cr\rinside"}, {"S", "k=", "v"}, {"S", "", "v"},
        {"S", " k", "v"},          {"S", ";k", "v"},         {"S", "#k", "v"}, {"S", "[k", "v"},
        {"S]", "k", "v"},          {"", "k", "v"},           {"S ", "k", "v"}, {"S\n", "k", "v"},
    };
    for (const ProfileWrite& bad : refused) {
        const std::string name = bad.section + "/" + bad.key + "/" + bad.value;
        TempDir dir;
        const std::filesystem::path path = dir / "p.INI";
        WriteFile(path, "[S]\nk=old\nlater=old\n");
        std::unique_ptr<Profile> profile = OpenOk(path);
        ASSERT_NE(profile, nullptr);

        // A lone refused write changes nothing on disk.
        EXPECT_EQ(profile->WriteStrings({bad}), kWriteError) << name;
        EXPECT_EQ(ReadFile(path), "[S]\nk=old\nlater=old\n") << name;

        // In a batch, the writes before the refused one are stored and reach the file, and the
        // writes after it are dropped both on disk and in the object: before=new is appended, and
        // later keeps old.
        EXPECT_EQ(profile->WriteStrings({{"S", "before", "new"}, bad, {"S", "later", "new"}}),
                  kWriteError)
            << name;
        EXPECT_EQ(ReadFile(path), "[S]\nk=old\nlater=old\nbefore=new\n") << name;
        EXPECT_EQ(profile->ReadString("S", "later", ""), "old") << name;
    }

    // A refused first write of a missing profile does not create the file.
    TempDir dir;
    std::unique_ptr<Profile> profile = OpenOk(dir / "p.INI");
    ASSERT_NE(profile, nullptr);
    // A refused write to a missing profile returns kWriteError and creates no file.
    EXPECT_EQ(profile->WriteString("S", "k", "a\nb"), kWriteError);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.INI"));
}

TEST(ProfileWrite, FailedReplaceLeavesFileAndValuesAsTheyWere) {
    TempDir dir;
    const std::filesystem::path path = dir / "p.INI";
    WriteFile(path, kHandEdited);
    std::unique_ptr<Profile> profile = OpenOk(path);
    ASSERT_NE(profile, nullptr);
    {
        FileSizeLimit no_room;
        // While no_room is in scope the write fails; afterwards the file has its old bytes, the
        // object still reads its old values, and the folder holds only p.INI.
        EXPECT_EQ(profile->WriteStrings({{"FileNames", "OrigSave", "X"}, {"New", "k", "v"}}),
                  kWriteError);
    }
    EXPECT_EQ(ReadFile(path), kHandEdited);
    EXPECT_EQ(profile->ReadString("FileNames", "OrigSave", ""), "C:\\QUARNEL\\ORIGIN.TXT");
    EXPECT_EQ(profile->ReadString("New", "k", "<default>"), "<default>");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";

    // Once the file can be written again the next write stores everything.
    EXPECT_EQ(profile->WriteString("New", "k", "v"), "");
    EXPECT_EQ(OpenOk(path)->ReadString("New", "k", ""), "v");
}

// What a write killed half-way left beside the profile goes with the next write.
TEST(ProfileWrite, ClearsAKilledWritersLeftover) {
    TempDir dir;
    const std::filesystem::path path = dir / "p.INI";
    WriteFile(path, kHandEdited);
    // This file is named as a temporary of p.INI and holds cut-off content; after one successful
    // write, the folder holds only p.INI again.
    WriteFile(dir / ".p.INI.quarnel-a1B2c3D4e5F6.tmp", "[FileNames]\r\nOrigSa");
    std::unique_ptr<Profile> profile = OpenOk(path);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->WriteString("New", "k", "v"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileWrite, UnusablePathReportsWriteError) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    // Below a regular file: nothing to read, and nothing can be created there.
    const std::filesystem::path below_file = dir / "file" / "p.INI";
    // Open succeeds below a regular file because nothing there counts as an empty profile; the
    // write then fails, stores no value in the object and leaves "file" unchanged.
    std::unique_ptr<Profile> profile = OpenOk(below_file);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->WriteString("S", "k", "v"), kWriteError);
    EXPECT_EQ(profile->ReadString("S", "k", "<default>"), "<default>");
    EXPECT_EQ(ReadFile(dir / "file"), "x");

    // The target turned into a directory after it was read.
    const std::filesystem::path target = dir / "p.INI";
    WriteFile(target, "[S]\nk=old\n");
    profile = OpenOk(target);
    ASSERT_NE(profile, nullptr);
    // The profile was read while p.INI was a file; a directory with content now takes its name, so
    // the write fails, the directory remains and the object keeps the value it read.
    std::filesystem::remove(target);
    std::filesystem::create_directories(target / "inside");
    EXPECT_EQ(profile->WriteString("S", "k", "v"), kWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(profile->ReadString("S", "k", ""), "old");
}

}  // namespace
}  // namespace quarnel::platform
