// The list commands on long lists whose entries are in no order, as a sysop runs them:
// `quarnel exclusions …` and `quarnel bases …` as processes, from start to exit.
//
//   build/bench/list_commands_bench [--entries 100000] [--rounds 5] [--missing]
//                                   [--program PATH]
//
// The exclusion file holds --entries texts in random order (fixed seed), a tenth of them
// the same as another but for their letter case, with random kinds; the message-base list
// as many absolute names of the four groups, shuffled, whose files exist (--missing: none of
// them does, which costs each look at an entry a failed lookup). Before every command the
// lists are written anew in that order, so that no command profits from the sorted file
// that the one before it wrote. "bases add" and "bases remove" run once with one path and once
// with 50, as a shell glob gives them. Prints each command's median and range (wall time, start
// to exit) beside the processor count. Target: each well under a second for 100,000 entries.
// Exits 1 when a command ends with another status than expected.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/list_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::size_t entries = 100000;
    int rounds = 5;
    bool missing = false;
    std::string program = QUARNEL_PROGRAM;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Seconds from spawn to exit, or -1 when the exit status is not the one expected.
double TimeCommand(const Options& options, const fs::path& dir,
                   const std::vector<std::string>& args, int expected) {
    std::vector<std::string> argv = {options.program, "--profile", (dir / "q.INI").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == expected ? seconds : -1;
}

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--entries" && has_value) {
            options.entries = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--rounds" && has_value) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--missing") {
            options.missing = true;
        } else if (arg == "--program" && has_value) {
            options.program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--entries N] [--rounds N] [--missing] [--program P]\n",
                         argv[0]);
            return 2;
        }
    }

    char dir_template[] = "/tmp/quarnel-list-bench-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = dir_template;
    WriteBytes(dir / "q.INI",
               "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n");

    std::mt19937 random(19);
    std::vector<quarnel::ExclusionEntry> exclusions;
    for (std::size_t i = 0; i < options.entries; ++i) {
        std::string text;
        if (i % 10 == 9) {
            text = exclusions[random() % exclusions.size()].text;
            for (char& c : text) c = static_cast<char>(random() % 2 ? std::toupper(c) : c);
        } else {
            text =
                "Spam " + std::to_string(random() % 1000000) + " BBS " + std::to_string(random());
        }
        exclusions.push_back({text, static_cast<std::uint8_t>(1 + random() % 2)});
    }
    std::shuffle(exclusions.begin(), exclusions.end(), random);
    const std::string exclusion_bytes = quarnel::EncodeExclusionFile(exclusions);
    const auto whole = std::find_if(exclusions.begin(), exclusions.end(),
                                    [](const auto& entry) { return entry.state == 1; });

    fs::create_directory(dir / "msg");
    const char* const kExtensions[] = {"SQD", "JDT", "BBS", "MSG"};
    std::vector<std::string> bases;
    for (std::size_t i = 0; i < options.entries; ++i) {
        bases.push_back(
            (dir / "msg" / ("AREA" + std::to_string(i) + "." + kExtensions[i % 4])).string());
        if (!options.missing) WriteBytes(bases.back(), "");
    }
    std::shuffle(bases.begin(), bases.end(), random);
    std::string base_bytes;
    for (const std::string& base : bases) base_bytes += base + "\r\n";
    if (!options.missing) WriteBytes(dir / "msg" / "NEW.SQD", "");
    constexpr std::size_t kGlob = 50;
    std::vector<std::string> add_glob = {"bases", "add"};
    std::vector<std::string> remove_glob = {"bases", "remove"};
    for (std::size_t i = 0; i < kGlob && i < bases.size(); ++i) {
        add_glob.push_back((dir / "msg" / ("NEW" + std::to_string(i) + ".JDT")).string());
        if (!options.missing) WriteBytes(add_glob.back(), "");
        remove_glob.push_back(bases[i]);
    }

    struct Command {
        std::vector<std::string> args;
        int expected;
        std::string paths = {};  // how many operands, where more than one
    };
    const Command commands[] = {
        {{"exclusions", "list"}, 0},
        {{"exclusions", "add", "Bench New Entry"}, 0},
        {{"exclusions", "remove", whole->text}, 0},
        {{"bases", "list"}, 0},
        {{"bases", "add", (dir / "msg" / "NEW.SQD").string()}, 0},
        {{"bases", "remove", bases.front()}, 0},
        {add_glob, 0, std::to_string(add_glob.size() - 2) + " paths"},
        {remove_glob, 0, std::to_string(remove_glob.size() - 2) + " paths"},
    };
    std::printf("program: %s\n%zu entries in random order%s; %d cores; %d rounds\n",
                options.program.c_str(), options.entries, options.missing ? ", bases missing" : "",
                Cores(), options.rounds);
    int result = 0;
    for (const Command& command : commands) {
        std::vector<double> times;
        for (int round = 0; round < options.rounds; ++round) {
            WriteBytes(dir / "ORIGIN.EXC", exclusion_bytes);
            WriteBytes(dir / "ORIGL.CFG", base_bytes);
            times.push_back(TimeCommand(options, dir, command.args, command.expected));
        }
        std::sort(times.begin(), times.end());
        std::string name;
        for (std::size_t i = 0; i < command.args.size() && i < 2; ++i)
            name += command.args[i] + " ";
        name += command.paths;
        if (times.front() < 0) {
            std::printf("%-28s failed (exit status not %d)\n", name.c_str(), command.expected);
            result = 1;
            continue;
        }
        std::printf("%-28s median %.3f s  (%.3f-%.3f s)\n", name.c_str(), times[times.size() / 2],
                    times.front(), times.back());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
