/*
 * Turns the program's arguments into a CommandLine in two stages: ParseCommandLine walks the
 * arguments once, setting flags and value members and gathering every non-option argument as a
 * word, then picks the command from the first word and hands the result to Check. Check and its
 * helper CheckOrigins then apply the rules about which options go with which command and action,
 * setting line.error instead of throwing. Parsing returns early on the first argument-level error,
 * and --help or --version end it at once. Every error text is a Msg translated by Tr, with its
 * placeholders filled by Fill.
 */
#include "headless/command_line.h"

#include <string_view>

#include "platform/catalogue.h"

namespace quarnel {

// Every option named here is one that ParseCommandLine accepts; -h is also accepted but not
// listed.
const Msg kUsage = Msg(
    "Usage: quarnel [--profile FILE]\n"
    "       quarnel --harvest [--dry-run] [--no-pause] [--verbose] [--json] [--wait[=SECONDS]] "
    "[--profile FILE]\n"
    "       quarnel exclusions list [--profile FILE]\n"
    "       quarnel exclusions add [--contained] [--profile FILE] [--] TEXT...\n"
    "       quarnel exclusions remove [--contained] [--profile FILE] [--] TEXT...\n"
    "       quarnel bases list [--profile FILE]\n"
    "       quarnel bases add [--profile FILE] [--] PATH...\n"
    "       quarnel bases remove [--profile FILE] [--] PATH...\n"
    "       quarnel origins list [--new] [--contains TEXT] [--count] [--profile FILE]\n"
    "       quarnel origins list --random-group LABEL [--encoding ENC] [--new] [--contains TEXT] "
    "[--profile FILE]\n"
    "       quarnel origins report [--json] [--profile FILE]\n"
    "       quarnel --help | --version\n"
    "\n"
    "Harvests the origin lines of the listed message bases into one sorted origin file.\n"
    "Without a command it opens the main window.\n"
    "\n"
    "Commands:\n"
    "  --harvest        run one harvest without a window and exit; the count of new\n"
    "                   origins goes to standard output\n"
    "  exclusions       list, add or remove entries of the exclusion list; an entry is\n"
    "                   'whole' (removes the origin text equal to it, letter case aside)\n"
    "                   or 'contained' (removes every origin text that contains it)\n"
    "  bases            list, add or remove message bases of the message-base list; an\n"
    "                   added base is filed under its group (Jam, Squish, Hudson, Other)\n"
    "  origins          print the origin file's texts as UTF-8, one per line, or the\n"
    "                   report of the last harvest (what it added and removed, and why)\n"
    "\n"
    "Options:\n"
    "  --profile FILE   the settings profile to use instead of the default one\n"
    "  --dry-run        harvest without replacing the origin file: print the texts that\n"
    "                   would be added ('+ ') and the stored texts that would go ('- ')\n"
    "  --no-pause       harvest with all four pauses 0, whatever the profile says\n"
    "  --verbose        print the status lines on standard error, at most once per tick\n"
    "  --wait[=SECONDS] when another harvest of this user is running, wait until it has\n"
    "                   ended (at most SECONDS) and then run; without it the harvest is\n"
    "                   refused at once\n"
    "  --json           print one JSON object on standard output instead of the count\n"
    "                   (--harvest) or the report's lines (origins report)\n"
    "  --contained      add or remove the 'contained' entries of the texts instead of the\n"
    "                   'whole' ones\n"
    "  --new            only the texts the last harvest added\n"
    "  --contains TEXT  only the texts that contain TEXT, letter case aside\n"
    "  --count          print how many texts there are instead of the texts\n"
    "  --random-group LABEL\n"
    "                   print a group of a random-origin file: the line LABEL, then\n"
    "                   '* TEXT' for each origin\n"
    "  --encoding ENC   the encoding of --random-group: cp437 (the default, lines ended\n"
    "                   by CR LF) or utf-8 (lines ended by LF)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 the origin file was not replaced, a list command was\n"
    "refused, or an origins command found no report or could not read its file; 2 bad\n"
    "usage or no usable profile; 130, 143 or 129 stopped by SIGINT, SIGTERM or SIGHUP\n"
    "before the origin file was replaced.\n"
    "\n"
    "See quarnel(1) for the profile, the files and examples for cron and systemd.\n");

namespace {

// Matched both as a whole argument, with the FILE in the next argument, and as the prefix of
// "--profile=FILE".
constexpr std::string_view kProfileOption = "--profile";
inline constexpr Msg kContainedGoesWith =
    Msg("--contained goes with 'exclusions add' or 'exclusions remove'");
inline constexpr Msg kHarvestOptions =
    Msg("--dry-run, --no-pause, --verbose and --wait go with --harvest");
// Used for a stray word after --harvest or with no command, while kUnknownOption is for an
// argument that starts with a dash.
inline constexpr Msg kUnknownArgument = Msg("unknown argument '{argument}'");
inline constexpr Msg kUnknownOption = Msg("unknown option '{option}'");
// {command}: the command's words as typed, "exclusions add".
inline constexpr Msg kTakesNoArguments = Msg("'{command}' takes no arguments");
inline constexpr Msg kListAction = Msg("'{command}' needs list, add or remove");
inline constexpr Msg kUnknownListAction =
    Msg("'{command}' needs list, add or remove, not '{action}'");
inline constexpr Msg kNeedsPath = Msg("'{command}' needs at least one PATH");
inline constexpr Msg kNeedsText = Msg("'{command}' needs at least one TEXT");
inline constexpr Msg kProfileNeedsFile = Msg("--profile needs a FILE");
// {max} is filled from kMaxWaitSeconds, the same limit WaitSeconds enforces.
inline constexpr Msg kBadWait =
    Msg("--wait=SECONDS takes a whole number of seconds up to {max}, not '{value}'");
inline constexpr Msg kHarvestAndCommand = Msg("--harvest and '{command}' do not go together");

// The seconds of --wait=SECONDS: digits alone, at most kMaxWaitSeconds.
std::optional<std::uint32_t> WaitSeconds(const std::string& text) {
    // Ten digits at most keep seconds * 10 within 64 bits, since 9999999999 is the largest value
    // that can build up; an empty text is refused as well.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t seconds = 0;
    for (const char c : text) {
        // Signs, spaces and decimal points are refused, so "+5", " 5" and "1.5" all fail, while
        // "0090" gives 90.
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Checked only after all digits are read; the cast below then cannot exceed this limit.
    if (seconds > kMaxWaitSeconds) return std::nullopt;
    return static_cast<std::uint32_t>(seconds);
}

inline constexpr Msg kJsonGoesWith = Msg("--json goes with --harvest or 'origins report'");
inline constexpr Msg kOriginsAction = Msg("'origins' needs list or report");
inline constexpr Msg kOriginsUnknownAction = Msg("'origins' needs list or report, not '{action}'");
inline constexpr Msg kListOptions =
    Msg("--new, --contains, --count, --random-group and --encoding go with 'origins list'");
inline constexpr Msg kCountOrGroup = Msg("--count and --random-group do not go together");
inline constexpr Msg kEncodingNeedsGroup = Msg("--encoding goes with --random-group");
inline constexpr Msg kBadEncoding = Msg("--encoding needs cp437 or utf-8, not '{encoding}'");
inline constexpr Msg kNeedsValue = Msg("{option} needs a value");
inline constexpr Msg kBadLabel = Msg("--random-group needs a LABEL: one line, not empty");

// The five options that only 'origins list' takes; Check uses it to refuse them with other
// commands, and CheckOrigins to refuse them with 'report'.
bool ListOption(const CommandLine& line) {
    return line.only_new || line.contains || line.count || line.random_group || line.encoding;
}

// The origins command's own rules, once the words are read.
void CheckOrigins(CommandLine& line, const std::vector<std::string>& words) {
    // words[0] is "origins", so a missing action shows up as fewer than two words.
    if (words.size() < 2) {
        line.error = Tr(kOriginsAction);
        return;
    }
    line.action = words[1];
    if (line.action != "list" && line.action != "report") {
        line.error = Fill(Tr(kOriginsUnknownAction), {{"action", line.action}});
        return;
    }
    // The else-if chain reports only the first rule that fails, in this order.
    if (words.size() > 2) {
        line.error = Fill(Tr(kTakesNoArguments), {{"command", "origins " + line.action}});
    } else if (line.json && line.action != "report") {
        line.error = Tr(kJsonGoesWith);
    } else if (ListOption(line) && line.action != "list") {
        line.error = Tr(kListOptions);
    } else if (line.count && line.random_group) {
        line.error = Tr(kCountOrGroup);
    } else if (line.encoding && !line.random_group) {
        line.error = Tr(kEncodingNeedsGroup);
    } else if (line.encoding && *line.encoding != "cp437" && *line.encoding != "utf-8") {
        line.error = Fill(Tr(kBadEncoding), {{"encoding", *line.encoding}});
    } else if (line.random_group &&
               (line.random_group->empty() ||
                line.random_group->find_first_of("\r\n") != std::string::npos)) {
        line.error = Tr(kBadLabel);
    }
}

// The two commands whose actions are list, add or remove.
bool IsListCommand(const CommandLine& line) {
    return line.command == Command::kExclusions || line.command == Command::kBases;
}

// Checks the combination once everything is read; sets line.error when it is not usable.
void Check(CommandLine& line, const std::vector<std::string>& words) {
    // Keeps an error already set; ParseCommandLine returns before calling Check on any error it
    // finds itself.
    if (!line.error.empty()) return;
    const bool harvest_option = line.dry_run || line.no_pause || line.verbose || line.wait;
    if (harvest_option && line.command != Command::kHarvest) {
        line.error = Tr(kHarvestOptions);
        return;
    }
    if (line.json && line.command != Command::kHarvest && line.command != Command::kOrigins) {
        line.error = Tr(kJsonGoesWith);
        return;
    }
    if (ListOption(line) && line.command != Command::kOrigins) {
        line.error = Tr(kListOptions);
        return;
    }
    // Both take no words; when a word and --contained are both present, the --contained message is
    // the one left.
    if (line.command == Command::kHarvest || line.command == Command::kWindow) {
        if (!words.empty()) line.error = Fill(Tr(kUnknownArgument), {{"argument", words.front()}});
        if (line.contained) line.error = Tr(kContainedGoesWith);
        return;
    }
    if (line.command == Command::kOrigins) {
        if (line.contained) line.error = Tr(kContainedGoesWith);
        if (line.error.empty()) CheckOrigins(line, words);
        return;
    }
    // exclusions or bases
    if (words.size() < 2) {
        // words.front() exists here because the command was chosen from the first word.
        line.error = Fill(Tr(kListAction), {{"command", words.front()}});
        return;
    }
    line.action = words[1];
    // Operands are every word after the action, so with "exclusions add -- -foo" the one operand
    // is "-foo".
    line.operands.assign(words.begin() + 2, words.end());
    const std::string what = words.front() + " " + line.action;
    if (line.action == "list") {
        if (!line.operands.empty()) line.error = Fill(Tr(kTakesNoArguments), {{"command", what}});
    } else if (line.action == "add" || line.action == "remove") {
        if (line.operands.empty()) {
            line.error = Fill(Tr(line.command == Command::kBases ? kNeedsPath : kNeedsText),
                              {{"command", what}});
        }
    } else {
        line.error =
            Fill(Tr(kUnknownListAction), {{"command", words.front()}, {"action", line.action}});
        return;
    }
    // Runs after the action checks and replaces their message: "bases add --contained" reports
    // --contained, not the missing PATH.
    if (line.contained && (line.command != Command::kExclusions || line.action == "list")) {
        line.error = Tr(kContainedGoesWith);
    }
}

// The member an option with a value ("--contains TEXT", "--contains=TEXT") fills; null for
// every other argument.
std::optional<std::string>* ValueOption(const std::string& arg, CommandLine& line) {
    // The name ends at the first '=', or is the whole argument when there is none, so
    // "--contains=a=b" matches and later gets the value "a=b".
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--contains") return &line.contains;
    if (name == "--random-group") return &line.random_group;
    if (name == "--encoding") return &line.encoding;
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::vector<std::string> words;  // everything that is not an option
    bool options_ended = false;
    bool harvest = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and every argument after "--" count as words, so a TEXT or PATH may start
        // with a dash.
        if (options_ended || !arg.starts_with("-") || arg == "-") {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            // Arguments after --help or --version are not examined, and no rule of Check is
            // applied.
            line.command = Command::kHelp;
            return line;
        } else if (arg == "--version") {
            line.command = Command::kVersion;
            return line;
        } else if (arg == "--harvest") {
            harvest = true;
        } else if (arg == kProfileOption) {
            // "--profile" as the last argument has no FILE to take.
            if (i + 1 >= args.size()) {
                line.error = Tr(kProfileNeedsFile);
                return line;
            }
            // The next argument is taken whatever it is, so "--profile --json" names a profile
            // file "--json".
            line.profile = args[++i];
            line.profile_given = true;
        } else if (arg.starts_with(std::string(kProfileOption) + "=")) {
            // "--profile=" gives an empty name, which is refused after the loop.
            line.profile = arg.substr(kProfileOption.size() + 1);
            line.profile_given = true;
        } else if (arg == "--dry-run") {
            line.dry_run = true;
        } else if (arg == "--no-pause") {
            line.no_pause = true;
        } else if (arg == "--verbose") {
            line.verbose = true;
        } else if (arg == "--wait") {
            line.wait = true;
            // The last --wait wins: "--wait=30 --wait" leaves wait_seconds empty.
            line.wait_seconds.reset();
        } else if (arg.starts_with("--wait=")) {
            line.wait = true;
            // Seven characters are skipped, the length of "--wait=".
            line.wait_seconds = WaitSeconds(arg.substr(7));
            if (!line.wait_seconds) {
                line.error = Fill(Tr(kBadWait), {{"max", std::to_string(kMaxWaitSeconds)},
                                                 {"value", arg.substr(7)}});
                return line;
            }
        } else if (arg == "--contained") {
            line.contained = true;
        } else if (arg == "--json") {
            line.json = true;
        } else if (arg == "--new") {
            line.only_new = true;
        } else if (arg == "--count") {
            line.count = true;
        } else if (std::optional<std::string>* value = ValueOption(arg, line)) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                *value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                *value = args[++i];
            } else {
                line.error = Fill(Tr(kNeedsValue), {{"option", arg}});
                return line;
            }
        } else {
            line.error = Fill(Tr(kUnknownOption), {{"option", arg}});
            return line;
        }
    }
    // Catches both "--profile=" and "--profile" followed by an empty argument.
    if (line.profile_given && line.profile.empty()) {
        line.error = Tr(kProfileNeedsFile);
        return line;
    }

    // Only the first word chooses a command; any other first word leaves line.command as it was
    // and is judged by Check.
    if (!words.empty() && words.front() == "exclusions") {
        line.command = Command::kExclusions;
    } else if (!words.empty() && words.front() == "bases") {
        line.command = Command::kBases;
    } else if (!words.empty() && words.front() == "origins") {
        line.command = Command::kOrigins;
    }
    // --harvest is a flag, not a word, so it can stand anywhere; combined with a command word it
    // is refused, naming that word.
    if (harvest && (IsListCommand(line) || line.command == Command::kOrigins)) {
        line.error = Fill(Tr(kHarvestAndCommand), {{"command", words.front()}});
        return line;
    }
    // Set only after the command words were looked at, so Check sees kHarvest whenever --harvest
    // was given without a command word.
    if (harvest) line.command = Command::kHarvest;
    Check(line, words);
    return line;
}

}  // namespace quarnel
