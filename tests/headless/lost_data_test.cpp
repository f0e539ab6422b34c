// The harvest command at the edges where a sysop's data could be lost: two harvests of one
// origin file, targets that are no origin file, links and folders another user planted,
// names too long to use, inputs that never end, exclusion files that cannot be used, a base
// being written, a hand edit during the run. Each situation is one row; after it every file
// involved must be what the row says, content and type, and the run must say why with its
// exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "platform/file_checks.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildResult;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534;
// Long enough for any run here; a run that hangs on an endless input fails at it.
constexpr milliseconds kRunTimeout{60000};

// Three small bases, their list, two stored origins and one contained-text rule ("Beta").
const std::map<std::string, std::string> kFixture = {
    {"AREA1.SQD", "\r\n * Origin: Alpha BBS (2:240/1)\r\n * Origin: Beta Point (2:240/2)\r\n"},
    {"AREA2.SQD", " * Origin: Gamma Mailbox (1:1/1)\r\n"},
    {"AREA3.SQD", " * Origin: Delta Node (3:3/3)\r\nsome text\r\n"},
    {"ORIGL.CFG", "AREA1.SQD\r\nAREA2.SQD\r\nAREA3.SQD\r\n"},
    {"ORIGIN.TXT", "Stored One\r\nStored Two\r\n"},
    {"ORIGIN.EXC", std::string("\x08\0\0\0\x0e\0\0\0", 8) + "Beta\r\n\x02"},
};
// The origin file after a run over all three bases, and after one without AREA2.
const std::string kHarvested =
    "Alpha BBS\r\nDelta Node\r\nGamma Mailbox\r\nStored One\r\nStored Two\r\n";
const std::string kHarvestedWithoutArea2 =
    "Alpha BBS\r\nDelta Node\r\nStored One\r\nStored Two\r\n";
// The origin file a run over all three bases makes where there was none.
const std::string kHarvestedAfresh = "Alpha BBS\r\nDelta Node\r\nGamma Mailbox\r\n";

const char kLockFile[] = ".ORIGIN.TXT.quarnel.lock";

// One situation's folder and how its harvest is started.
struct Case {
    TempDir dir;
    std::map<std::string, std::string> settings = {
        {"OrigSave", "ORIGIN.TXT"},
        {"ConfName", "ORIGL.CFG"},
        {"ExcludeName", "ORIGIN.EXC"},
        {"Quarn", "0"},
    };
    std::string profile = "quarnel.INI";  // as given to --profile
    fs::path working_dir;                 // where the harvest starts; empty: the case's folder
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    bool other_user = false;

    fs::path operator/(std::string_view name) const { return dir / name; }

    void WriteProfile() const {
        const auto get = [this](const char* key) { return settings.at(key); };
        WriteFile(dir / "quarnel.INI",
                  "[FileNames]\nOrigSave=" + get("OrigSave") + "\nConfName=" + get("ConfName") +
                      "\nExcludeName=" + get("ExcludeName") +
                      "\n[PRIOR]\nPRI=3\nMain=0\nRead=0\nQuarn=" + get("Quarn") + "\nEvent=0\n");
    }

    ChildOptions Harvest() const {
        // --verbose: the status lines too, as "[n] text".
        ChildOptions options({QUARNEL_PROGRAM, "--harvest", "--verbose", "--profile", profile},
                             working_dir.empty() ? dir.path() : working_dir);
        options.env = env;
        options.unset_env = unset_env;
        options.other_user = other_user;
        return options;
    }
};

// What is at a path: its type and its bytes (a link's target).
struct Entry {
    fs::file_type type = fs::file_type::not_found;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    out << "type " << static_cast<int>(e.type);
    if (e.bytes.size() <= 200) out << " \"" << e.bytes << "\"";
    return out << " (" << e.bytes.size() << " bytes)";
}

Entry Look(const fs::path& path) {
    std::error_code ec;
    Entry e;
    e.type = fs::symlink_status(path, ec).type();
    if (e.type == fs::file_type::regular) e.bytes = ReadFile(path);
    if (e.type == fs::file_type::symlink) e.bytes = fs::read_symlink(path, ec).string();
    return e;
}

// Every entry below the folder (links not followed), by its path relative to it.
std::map<std::string, Entry> Snapshot(const fs::path& dir) {
    std::map<std::string, Entry> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        entries[fs::relative(it->path(), dir).string()] = Look(it->path());
    }
    return entries;
}

ChildResult RunOnce(Case& c) { return test::RunChild(c.Harvest(), kRunTimeout); }

// A second harvest of the same origin file while a first one holds it: it waits, is refused
// with its own message before it reads a base, and touches nothing; the first one completes
// with harvested. The first reads slowly (the row sets a pause of one second before and after
// each base), so it outlasts the second's wait.
ChildResult SecondHarvestWhileOneRuns(Case& c, const std::function<void(ChildOptions&)>& second,
                                      const std::string& harvested = kHarvested) {
    ChildProcess first(c.Harvest());
    EXPECT_TRUE(first.WaitForErr("[1] Lese Origins aus 1. Datei", milliseconds(20000)))
        << first.err();
    ChildOptions options = c.Harvest();
    second(options);
    const ChildResult refused = test::RunChild(options, kRunTimeout);
    EXPECT_EQ(refused.err.find("Lese Origins"), std::string::npos) << refused.err;
    EXPECT_TRUE(first.running()) << "the first harvest ended before the second was refused";
    EXPECT_EQ(first.Wait(kRunTimeout), 0) << first.err();
    EXPECT_EQ(first.out(), "3 neue Origins gequarnt\n");
    EXPECT_TRUE(test::SameBytes(ReadFile(c / "ORIGIN.TXT"), harvested));
    return refused;
}

// As cron would start a second harvest: no runtime folder, so another semaphore folder; only
// the origin file's own lock keeps it away.
ChildResult SecondHarvestWithAnotherSemaphoreFolder(Case& c, const std::string& harvested) {
    const auto other = std::make_shared<TempDir>();
    return SecondHarvestWhileOneRuns(
        c,
        [other](ChildOptions& o) {
            o.env = {{"QUARNEL_SEM_DIR", other->path().string()}};
            o.unset_env = {"XDG_RUNTIME_DIR"};
        },
        harvested);
}

struct Row {
    const char* name;
    // Builds what only root can build (a file of another user) or needs a device node.
    bool needs_root = false;
    std::function<void(Case&)> arrange = [](Case&) {};
    std::function<ChildResult(Case&)> act = RunOnce;
    int status = 0;
    // Each appears on standard error (or output); "@" stands for the case's folder and a
    // "/" (relative names count from the profile's folder, list entries from the list's).
    std::vector<std::string> messages = {};
    // Files the run may change: their content afterwards (nullopt: gone). Everything else in
    // the folder stays as it was, content and type; nothing new appears but the lock file.
    std::map<std::string, std::optional<std::string>> changed = {};
    std::function<void(Case&)> check = [](Case&) {};
};

const std::string kNotSaved = ", Origin Datei nicht gespeichert";
const std::string kBusy =
    "Origin Datei @ORIGIN.TXT wird von einem anderen Quarn Vorgang bearbeitet, nichts gespeichert";
const std::string kLongName = "ORIGIN" + std::string(294, 'x');  // 300 bytes

// The run's semaphore folder is "sem" in the case's folder, and something that is no lock
// file stands at the name of the first semaphore's lock file (a link to one of the case's
// files).
void UseSemaphoreFolderWith(Case& c, fs::file_type planted) {
    fs::create_directory(c / "sem");
    const fs::path lock = c / "sem" / "sem-QUARNEL-READ_ORIGINS";
    if (planted == fs::file_type::directory) fs::create_directory(lock);
    if (planted == fs::file_type::symlink) fs::create_symlink(c / "ORIGIN.TXT", lock);
    if (planted == fs::file_type::fifo) {
        ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    }
    c.env = {{"QUARNEL_SEM_DIR", (c / "sem").string()}};
}

// As a cron job starts the harvest: in "/", the profile named absolutely.
void StartInTheRootFolder(Case& c) {
    c.working_dir = "/";
    c.profile = (c / "quarnel.INI").string();
}

const Row kRows[] = {
    {.name = "plain_run",
     .messages = {"3 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "second_harvest_with_another_semaphore_folder",
     .arrange = [](Case& c) { c.settings["Quarn"] = "1000"; },
     .act = [](Case& c) { return SecondHarvestWithAnotherSemaphoreFolder(c, kHarvested); },
     .status = 1,
     .messages = {"[1] Warte auf anderen Quarn Vorgang mit @ORIGIN.TXT", kBusy},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    // The first harvest took the origin file's lock before the file existed: the second is
    // refused by that lock, not after its whole read by the check before the rename.
    {.name = "second_harvest_while_the_first_creates_the_origin_file",
     .arrange =
         [](Case& c) {
             fs::remove(c / "ORIGIN.TXT");
             c.settings["Quarn"] = "1000";
         },
     .act = [](Case& c) { return SecondHarvestWithAnotherSemaphoreFolder(c, kHarvestedAfresh); },
     .status = 1,
     .messages = {"[1] Warte auf anderen Quarn Vorgang mit @ORIGIN.TXT", kBusy},
     .changed = {{"ORIGIN.TXT", kHarvestedAfresh}}},
    {.name = "second_harvest_by_another_user",
     .arrange =
         [](Case& c) {
             // The other user may read everything here; the origin file is the first's.
             ASSERT_EQ(chmod(c.dir.path().c_str(), 0755), 0);
             c.settings["Quarn"] = "1000";
         },
     .act =
         [](Case& c) {
             return SecondHarvestWhileOneRuns(c, [](ChildOptions& o) { o.other_user = true; });
         },
     .status = 1,
     .messages = {kBusy},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "harvest_after_another_users_run_under_a_strict_umask",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             // Two users who may both change the origin file (its folder and the file may be
             // written by both); the first runs with umask 077.
             ASSERT_EQ(chmod(c.dir.path().c_str(), 0777), 0);
             ASSERT_EQ(chmod((c / "ORIGIN.TXT").c_str(), 0666), 0);
         },
     .act =
         [](Case& c) {
             const mode_t saved = umask(077);
             const ChildResult first = RunOnce(c);
             umask(saved);
             EXPECT_EQ(first.status, 0) << first.err;
             // The lock file the first run left must not keep the second user away.
             c.other_user = true;
             return RunOnce(c);
         },
     .messages = {"0 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "origin_file_is_a_listed_base",
     .arrange = [](Case& c) { c.settings["OrigSave"] = "AREA2.SQD"; },
     .status = 1,
     .messages = {"Origin Datei @AREA2.SQD nicht verwendet, nichts gespeichert: ist zugleich "
                  "die Message-Base @AREA2.SQD"}},
    // A cron job starts in "/" (or the home folder): the list's relative entries still name
    // the bases beside it, read several at once or in turn.
    {.name = "cron_job_started_from_the_root_folder",
     .arrange = StartInTheRootFolder,
     .messages = {"3 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "cron_job_started_from_the_root_folder_reading_in_turn",
     .arrange =
         [](Case& c) {
             StartInTheRootFolder(c);
             c.settings["Quarn"] = "1";
         },
     .messages = {"3 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "origin_file_is_a_listed_base_seen_from_another_folder",
     .arrange =
         [](Case& c) {
             StartInTheRootFolder(c);
             c.settings["OrigSave"] = "AREA2.SQD";
         },
     .status = 1,
     .messages = {"Origin Datei @AREA2.SQD nicht verwendet, nichts gespeichert: ist zugleich "
                  "die Message-Base @AREA2.SQD"}},
    {.name = "origin_file_is_the_list_file",
     .arrange = [](Case& c) { c.settings["OrigSave"] = "./ORIGL.CFG"; },
     .status = 1,
     .messages = {"Origin Datei @ORIGL.CFG nicht verwendet, nichts gespeichert: ist "
                  "zugleich die Message-Base Liste"}},
    {.name = "origin_file_is_a_device_node",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             ASSERT_EQ(mknod((c / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             c.settings["OrigSave"] = "null";
         },
     .status = 1,
     .messages = {"Origin Datei @null nicht verwendet, nichts gespeichert: keine reguläre "
                  "Datei"}},
    {.name = "user_files_beside_the_origin_file",
     .arrange =
         [](Case& c) {
             WriteFile(c / ".ORIGIN.TXT.backup", "the sysop's backup");
             WriteFile(c / ".ORIGIN.TXT.2024v1", "last year's origins");
             WriteFile(c / ".ORIGIN.TXT.a1B2c3", "looks like an old temporary file");
             // What a killed run leaves: named as the program names its new files, unlocked.
             WriteFile(c / ".ORIGIN.TXT.quarnel-a1B2c3D4e5F6.tmp", "half written");
         },
     .messages = {"3 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}, {".ORIGIN.TXT.quarnel-a1B2c3D4e5F6.tmp", {}}}},
    {.name = "origin_file_with_another_hard_link",
     .arrange = [](Case& c) { fs::create_hard_link(c / "ORIGIN.TXT", c / "ORIGIN.OLD"); },
     .messages = {"Origin Datei @ORIGIN.TXT ersetzt, doch andere Namen derselben Datei (harte "
                  "Verweise: 1) zeigen weiter den alten Inhalt",
                  "3 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvested}}},
    {.name = "link_planted_in_a_shared_folder",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             // Like /tmp: root's, world-writable, sticky. Another user's link in it aims at a
             // file of root's.
             ASSERT_EQ(chmod(c.dir.path().c_str(), 0755), 0);
             fs::create_directory(c / "shared");
             ASSERT_EQ(chmod((c / "shared").c_str(), 01777), 0);
             WriteFile(c / "precious", "root's own file\n");
             fs::create_symlink(c / "precious", c / "shared" / "ORIGIN.TXT");
             ASSERT_EQ(lchown((c / "shared" / "ORIGIN.TXT").c_str(), kOtherUser, kOtherUser), 0);
             c.settings["OrigSave"] = "shared/ORIGIN.TXT";
         },
     .status = 1,
     .messages = {"Origin Datei @shared/ORIGIN.TXT nicht verwendet, nichts gespeichert: "
                  "reached through the link @shared/ORIGIN.TXT of nobody (uid 65534): " +
                  std::string(platform::kRootLinkRule)}},
    {.name = "link_of_the_user_whose_folder_root_writes_in",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             // Root harvests into a folder another user keeps; that user turned the origin
             // file into a link to a file of root's.
             ASSERT_EQ(chmod(c.dir.path().c_str(), 0755), 0);
             fs::create_directory(c / "users");
             WriteFile(c / "precious", "root's own file\n");
             ASSERT_EQ(chmod((c / "precious").c_str(), 0600), 0);
             fs::create_symlink(c / "precious", c / "users" / "ORIGIN.TXT");
             for (const char* name : {"users", "users/ORIGIN.TXT"}) {
                 ASSERT_EQ(lchown((c / name).c_str(), kOtherUser, kOtherUser), 0);
             }
             c.settings["OrigSave"] = "users/ORIGIN.TXT";
         },
     .status = 1,
     .messages = {"Origin Datei @users/ORIGIN.TXT nicht verwendet, nichts gespeichert: "
                  "reached through the link @users/ORIGIN.TXT of nobody (uid 65534): " +
                  std::string(platform::kRootLinkRule) + "; run the job as that user"}},
    {.name = "semaphore_folder_made_by_another_user",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             // A cron job: no runtime folder, so the folder below the home; another user made
             // it first.
             fs::create_directories(c / "home" / ".cache" / "quarnel");
             ASSERT_EQ(chown((c / "home" / ".cache" / "quarnel").c_str(), kOtherUser, kOtherUser),
                       0);
             c.env = {{"HOME", (c / "home").string()}};
             c.unset_env = {"QUARNEL_SEM_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
         },
     .status = 1,
     .messages = {"Semaphoren-Ordner ",
                  "/home/.cache/quarnel nicht verwendbar: gehört einem "
                  "anderen Benutzer (65534)"},
     .check =
         [](Case& c) {
             EXPECT_EQ(fs::status(c / "home" / ".cache" / "quarnel").type(),
                       fs::file_type::directory);
         }},
    {.name = "home_of_another_user",
     .needs_root = true,
     .arrange =
         [](Case& c) {
             // Root started from another user's shell (su without "-"): that user's HOME. A
             // folder of root's in it would keep the user's own runs away for good.
             fs::create_directories(c / "home" / ".cache");
             for (const char* folder : {"home", "home/.cache"}) {
                 ASSERT_EQ(chown((c / folder).c_str(), kOtherUser, kOtherUser), 0);
             }
             c.env = {{"HOME", (c / "home").string()}};
             c.unset_env = {"QUARNEL_SEM_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
         },
     .status = 1,
     .messages = {"Semaphoren-Ordner @home/.cache nicht verwendbar: gehört einem anderen "
                  "Benutzer (65534)"}},
    {.name = "semaphore_lock_file_is_a_folder",
     .arrange = [](Case& c) { UseSemaphoreFolderWith(c, fs::file_type::directory); },
     .status = 1,
     .messages = {"Semaphoren-Ordner @sem nicht verwendbar: Sperrdatei "
                  "sem-QUARNEL-READ_ORIGINS: Is a directory"}},
    {.name = "semaphore_lock_file_is_a_link",
     .arrange = [](Case& c) { UseSemaphoreFolderWith(c, fs::file_type::symlink); },
     .status = 1,
     .messages = {"Semaphoren-Ordner @sem nicht verwendbar: Sperrdatei "
                  "sem-QUARNEL-READ_ORIGINS: Too many levels of symbolic links"}},
    {.name = "semaphore_lock_file_is_a_fifo",
     .arrange = [](Case& c) { UseSemaphoreFolderWith(c, fs::file_type::fifo); },
     .status = 1,
     .messages = {"Semaphoren-Ordner @sem nicht verwendbar: Sperrdatei "
                  "sem-QUARNEL-READ_ORIGINS: keine reguläre Datei"}},
    {.name = "origin_file_name_of_300_bytes",
     .arrange = [](Case& c) { c.settings["OrigSave"] = kLongName; },
     .status = 1,
     .messages = {"Dateiname länger als 255 Bytes (300): " + kLongName}},
    {.name = "exclusion_file_name_of_300_bytes",
     .arrange = [](Case& c) { c.settings["ExcludeName"] = kLongName; },
     .status = 1,
     .messages = {"Dateiname länger als 255 Bytes (300): " + kLongName}},
    {.name = "list_file_is_dev_zero",
     .arrange = [](Case& c) { c.settings["ConfName"] = "/dev/zero"; },
     .status = 1,
     .messages = {"Kann Message-Base Liste nicht lesen /dev/zero: keine reguläre Datei" +
                  kNotSaved}},
    {.name = "list_file_is_a_fifo",
     .arrange =
         [](Case& c) {
             ASSERT_EQ(mkfifo((c / "list.fifo").c_str(), 0600), 0);
             c.settings["ConfName"] = "list.fifo";
         },
     .status = 1,
     .messages = {"Kann Message-Base Liste nicht lesen @list.fifo: keine reguläre Datei" +
                  kNotSaved}},
    {.name = "exclusion_file_is_dev_zero",
     .arrange = [](Case& c) { c.settings["ExcludeName"] = "/dev/zero"; },
     .status = 1,
     .messages = {"Kann Exclude Datei nicht lesen /dev/zero: keine reguläre Datei" + kNotSaved}},
    {.name = "exclusion_file_is_a_fifo",
     .arrange =
         [](Case& c) {
             ASSERT_EQ(mkfifo((c / "exc.fifo").c_str(), 0600), 0);
             c.settings["ExcludeName"] = "exc.fifo";
         },
     .status = 1,
     .messages = {"Kann Exclude Datei nicht lesen @exc.fifo: keine reguläre Datei" + kNotSaved}},
    {.name = "profile_is_dev_zero",
     .arrange = [](Case& c) { c.profile = "/dev/zero"; },
     .status = 2,
     .messages = {"quarnel: profile /dev/zero is not a regular file"}},
    {.name = "profile_is_a_fifo",
     .arrange =
         [](Case& c) {
             ASSERT_EQ(mkfifo((c / "profile.fifo").c_str(), 0600), 0);
             c.profile = "profile.fifo";
         },
     .status = 2,
     .messages = {"quarnel: profile profile.fifo is not a regular file"}},
    {.name = "exclusion_file_that_may_not_be_read",
     .arrange =
         [](Case& c) {
             // Run as a user whom the mode bars (root reads every file): everything is that
             // user's, the exclusion file has mode 000.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(c.dir.path().c_str(), kOtherUser, kOtherUser), 0);
                 for (const auto& entry : fs::recursive_directory_iterator(c.dir.path())) {
                     ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
                 }
             }
             ASSERT_EQ(chmod((c / "ORIGIN.EXC").c_str(), 0), 0);
             c.other_user = true;
         },
     .status = 1,
     .messages = {"Kann Exclude Datei nicht lesen @ORIGIN.EXC: Permission denied" + kNotSaved}},
    {.name = "exclusion_file_malformed",
     .arrange =
         [](Case& c) {
             WriteFile(c / "ORIGIN.EXC", std::string("\x08\0\0\0\x63\0\0\0", 8) + "Beta\r\n\x02");
         },
     .status = 1,
     .messages = {"Fehlerhafte Exclude Datei @ORIGIN.EXC: Beginn der Statusbytes 99 liegt hinter "
                  "dem Dateiende 15" +
                  kNotSaved}},
    {.name = "base_held_by_a_writer",
     .act =
         [](Case& c) {
             // A tosser writing AREA2.SQD holds a whole-file write lock on it for the whole
             // run: the harvest waits a while, passes it over with a message, and goes on.
             const test::WriteLockedFile tosser(c / "AREA2.SQD");
             return RunOnce(c);
         },
     .messages = {"[2] Warte auf Freigabe von @AREA2.SQD",
                  "quarnel: Fehler beim Lesen von @AREA2.SQD: von einem anderen Programm "
                  "gesperrt",
                  "2 neue Origins gequarnt"},
     .changed = {{"ORIGIN.TXT", kHarvestedWithoutArea2}}},
    {.name = "origin_file_edited_during_the_run",
     .arrange = [](Case& c) { c.settings["Quarn"] = "500"; },
     .act =
         [](Case& c) {
             ChildProcess run(c.Harvest());
             // The stored origins are loaded; the bases are still being read.
             EXPECT_TRUE(run.WaitForErr("[3] Postes ", milliseconds(20000))) << run.err();
             std::ofstream(c / "ORIGIN.TXT", std::ios::app | std::ios::binary)
                 << "Added By Hand\r\n";
             const int status = run.Wait(kRunTimeout);
             return ChildResult{status, run.out(), run.err()};
         },
     .status = 1,
     .messages = {"Fehler beim Speichern der Origin Datei @ORIGIN.TXT: wurde während des Laufs "
                  "geändert (alte Datei unverändert)"},
     .changed = {{"ORIGIN.TXT", "Stored One\r\nStored Two\r\nAdded By Hand\r\n"}}},
};

TEST(LostData, UsersDataStaysWholeAtTheEdges) {
    std::vector<std::string> not_run;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && geteuid() != 0) {
            not_run.push_back(row.name);
            continue;
        }
        Case c;
        for (const auto& [name, bytes] : kFixture) WriteFile(c / name, bytes);
        row.arrange(c);
        c.WriteProfile();
        if (HasFatalFailure()) return;
        const std::map<std::string, Entry> before = Snapshot(c.dir.path());

        const ChildResult r = row.act(c);

        EXPECT_EQ(r.status, row.status) << r.err;
        for (std::string message : row.messages) {
            for (std::size_t at = message.find('@'); at != std::string::npos;
                 at = message.find('@', at)) {
                message.replace(at, 1, c.dir.path().string() + "/");
            }
            EXPECT_NE((r.err + r.out).find(message), std::string::npos)
                << "missing: " << message << "\n"
                << r.err;
        }
        if (row.status != 0) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err.find("nicht geladen"), std::string::npos)
            << "the origin file blamed: " << r.err;

        const std::map<std::string, Entry> after = Snapshot(c.dir.path());
        std::map<std::string, Entry> looked_at = before;  // and the files the row may make
        for (const auto& [name, bytes] : row.changed) looked_at.try_emplace(name);
        for (const auto& [name, was] : looked_at) {
            const auto changed = row.changed.find(name);
            const auto now = after.find(name);
            const Entry found = now == after.end() ? Entry{} : now->second;
            if (changed == row.changed.end()) {
                EXPECT_EQ(found, was) << name;
            } else if (!changed->second) {
                EXPECT_EQ(found.type, fs::file_type::not_found) << name;
            } else {
                EXPECT_EQ(found.type, fs::file_type::regular) << name;
                EXPECT_TRUE(test::SameBytes(found.bytes, *changed->second)) << name;
            }
        }
        for (const auto& [name, entry] : after) {
            if (looked_at.count(name) == 0 && name != kLockFile) {
                ADD_FAILURE() << "made by the run: " << name << " " << entry;
            }
        }
        row.check(c);
    }
    if (!not_run.empty()) {
        std::string names;
        for (const std::string& name : not_run) names += " " + name;
        GTEST_SKIP() << "only root can build these situations:" << names;
    }
}

}  // namespace
}  // namespace quarnel
