#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

// What the program was asked to do.
enum class Command {
    kWindow,      // no command: the main window
    kHarvest,     // --harvest
    kExclusions,  // exclusions list|add|remove
    kBases,       // bases list|add|remove
    kOrigins,     // origins list|report
    kHelp,        // --help, -h
    kVersion,     // --version
};

struct CommandLine {
    Command command = Command::kWindow;
    std::string profile;  // --profile FILE; empty when not given
    bool profile_given = false;
    // --harvest only.
    bool dry_run = false;
    bool no_pause = false;
    bool verbose = false;
    // --wait[=SECONDS]: wait for another harvest of this user to end, up to wait_seconds
    // (nullopt: no limit).
    bool wait = false;
    std::optional<std::uint32_t> wait_seconds;
    // exclusions and bases: "list", "add" or "remove", and the texts or paths after it.
    std::string action;
    std::vector<std::string> operands;
    bool contained = false;  // exclusions add --contained
    // --harvest and origins report: one JSON object on standard output (--json).
    bool json = false;
    // origins list: the last run's additions only (--new), the texts that hold a text, letter
    // case aside (--contains), their number alone (--count), or a group of the random-origin
    // file message editors read (--random-group LABEL, in --encoding cp437 or utf-8).
    bool only_new = false;
    std::optional<std::string> contains;
    bool count = false;
    std::optional<std::string> random_group;
    std::optional<std::string> encoding;
    // Why the arguments are not usable (exit status 2); empty when they are.
    std::string error;
};

// Reads the arguments (argv[1] on). Options may stand anywhere; "--" ends them, so a text
// that begins with "-" can follow. "--profile FILE" and "--profile=FILE" are the same.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The longest wait --wait=SECONDS takes: its milliseconds stay below the 32-bit "no limit".
inline constexpr std::uint32_t kMaxWaitSeconds = 4294966;

// The text of --help.
extern const char* const kUsage;
// Bad usage on standard error, one line after "quarnel: "; %1 is CommandLine::error.
inline constexpr char kBadUsage[] = "%1. Try 'quarnel --help'.";

}  // namespace quarnel
