// The whole job as a sysop runs it: `quarnel --harvest --profile …` as a process, from its
// start to its exit, beside the reference a sysop would use instead, in the same run.
//
//   build/bench/harvest_bench [--case w1|w2|copies|all] [--rounds N] [--data DIR]
//                             [--make-msgbase PATH] [--program PATH]
//
//   w1      make_msgbase --seed 7 --size 1G (64 files, about 1.1 M origin lines and 20,000
//           distinct texts), an empty origin file, all pauses 0; reference: cat of the same
//           files to /dev/null. Target: the harvest takes at most 1.5 x cat.
//   w2      make_msgbase --seed 7 --size 1G --origins 1000000 --origin-file 1000000 (many
//           distinct texts on top of 1,000,000 stored origins); reference: the pipeline
//             { tr '\r\032' '\n\n' < ORIGIN.TXT
//               cat FILES | tr '\r\032' '\n\n' | grep -a '^ \* Origin: '
//                 | sed -e 's/^ \* Origin: //' -e 's/[ \xff]*([^(]*$//'; } | sort -f -u
//           (LC_ALL=C throughout). Targets: at most 0.15 of the pipeline's time; peak memory
//           at most twice the bytes of the distinct texts held plus 32 MB.
//   copies  one message base with 10,000,000 copies of one 44-byte origin line (440 MB);
//           reference: cat. Target: peak memory under 64 MB.
//
// The corpora are generated into DIR (default: a temporary folder, removed at the end) and
// kept there for the next run when --data is given. The page cache is warmed first; then
// every round times the reference and the harvest one after the other. Each harvest starts
// from the same origin file. Prints the range (min-max) of both times, the ratio of their
// medians with the range of the per-round ratios, and the harvest's peak resident memory
// (wait4's ru_maxrss), next to the processor count the process may use. Exits 1 when a
// harvest fails or finds other figures than the generator's manifest; then no ratio is
// printed. Run it on an otherwise idle machine; `taskset -c 0,1 harvest_bench` shows a
// two-core machine.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using quarnel::bench::ListedFiles;
using quarnel::bench::ManifestValue;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string which = "all";
    int rounds = 5;
    fs::path data;
    fs::path make_msgbase = QUARNEL_MAKE_MSGBASE;
    fs::path program = QUARNEL_PROGRAM;
};

// One process run: its wall time from fork to exit, its exit status and its peak memory.
struct ProcessRun {
    double seconds = 0;
    int exit_code = -1;
    long peak_kib = 0;
};

// Runs argv with stdout and stderr redirected to files (empty: /dev/null).
ProcessRun Spawn(const std::vector<std::string>& argv, const std::string& out = "",
                 const std::string& err = "") {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const auto redirect = [](const std::string& path, int target) {
            const int fd = open(path.empty() ? "/dev/null" : path.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) dup2(fd, target);
        };
        redirect(out, STDOUT_FILENO);
        redirect(err, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    ProcessRun run;
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kib = usage.ru_maxrss;
    return run;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Range(const std::vector<double>& values, const char* format) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, format, *low, *high);
    return text;
}

// A generated corpus: DIR/ORIGL.CFG, DIR/msgbase/…, and the origin file each harvest starts
// from (DIR/ORIGIN.TXT.start).
struct Corpus {
    fs::path dir;
    std::vector<std::string> files;
    long new_origins = -1;  // what the harvest must report (manifest), -1: not known
};

bool Generate(const Options& options, const fs::path& dir, const std::string& arguments,
              bool with_origin_file) {
    if (fs::exists(dir / "ORIGL.CFG") && fs::exists(dir / "ORIGIN.TXT.start")) return true;
    std::printf("generating %s (make_msgbase %s)\n", dir.c_str(), arguments.c_str());
    std::fflush(stdout);
    const std::string command =
        Quote(options.make_msgbase.string()) + " -q " + arguments + " " + Quote(dir.string());
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "make_msgbase failed: %s\n", command.c_str());
        return false;
    }
    std::error_code ec;
    if (with_origin_file) {
        fs::rename(dir / "ORIGIN.TXT", dir / "ORIGIN.TXT.start", ec);
    } else {
        std::ofstream(dir / "ORIGIN.TXT.start", std::ios::binary);  // an empty origin file
    }
    return !ec;
}

// One base of 10,000,000 copies of one 44-byte origin line.
bool GenerateCopies(const fs::path& dir) {
    if (fs::exists(dir / "ORIGL.CFG") && fs::exists(dir / "ORIGIN.TXT.start")) return true;
    std::printf("generating %s (10,000,000 copies of one origin line)\n", dir.c_str());
    std::fflush(stdout);
    fs::create_directories(dir / "msgbase");
    const fs::path base = dir / "msgbase" / "COPIES.SQD";
    {
        const std::string line = " * Origin: One System, Many Echos (2:240/5)\r";
        std::string block;
        for (int i = 0; i < 10000; ++i) block += line;
        std::ofstream out(base, std::ios::binary);
        for (int i = 0; i < 1000; ++i) out.write(block.data(), static_cast<long>(block.size()));
        if (!out) return false;
    }
    std::ofstream(dir / "ORIGL.CFG", std::ios::binary) << base.string() << "\r\n";
    std::ofstream(dir / "MANIFEST.txt") << "new_origins=1\n";
    std::ofstream(dir / "ORIGIN.TXT.start", std::ios::binary);
    return true;
}

Corpus Prepare(const fs::path& dir) {
    Corpus corpus;
    corpus.dir = dir;
    corpus.files = ListedFiles(dir / "ORIGL.CFG");
    corpus.new_origins = ManifestValue(dir, "new_origins");
    std::ofstream ini(dir / "bench.INI");
    ini << "[FileNames]\nOrigSave=" << (dir / "ORIGIN.TXT").string()
        << "\nConfName=" << (dir / "ORIGL.CFG").string()
        << "\nExcludeName=" << (dir / "NONE.EXC").string()
        << "\n[PRIOR]\nPRI=3\nMain=0\nRead=0\nQuarn=0\nEvent=0\n";
    return corpus;
}

// The distinct texts the harvest holds at its end: the bytes of the origin file it wrote,
// less each line's CR LF.
double DistinctTextMiB(const fs::path& origin_file) {
    const std::string bytes = ReadText(origin_file);
    const auto lines = static_cast<double>(std::count(bytes.begin(), bytes.end(), '\n'));
    return (static_cast<double>(bytes.size()) - 2 * lines) / (1024.0 * 1024.0);
}

enum class Reference { kCat, kPipeline };

struct Target {
    double max_ratio;       // 0: none
    double max_peak_mib;    // 0: none
    bool peak_by_distinct;  // max peak = 2 x distinct-text bytes + 32 MB
};

// Times rounds x (reference, harvest). Returns false when a harvest failed.
bool Measure(const Options& options, const std::string& name, const Corpus& corpus,
             Reference reference, const Target& target) {
    const fs::path& dir = corpus.dir;
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), corpus.files.begin(), corpus.files.end());
    std::string pipeline;
    if (reference == Reference::kPipeline) {
        std::string files;
        for (const std::string& file : corpus.files) files += " " + Quote(file);
        pipeline = "export LC_ALL=C; { tr '\\r\\032' '\\n\\n' < " +
                   Quote((dir / "ORIGIN.TXT.start").string()) + "; cat" + files +
                   " | tr '\\r\\032' '\\n\\n' | grep -a '^ \\* Origin: '"
                   " | sed -e 's/^ \\* Origin: //' -e 's/[ \\xff]*([^(]*$//'; } | sort -f -u > " +
                   Quote((dir / "PIPE.TXT").string());
    }
    const std::vector<std::string> reference_argv =
        reference == Reference::kCat ? cat : std::vector<std::string>{"bash", "-c", pipeline};
    const std::vector<std::string> harvest{options.program.string(), "--harvest", "--profile",
                                           (dir / "bench.INI").string()};

    Spawn(cat);  // the page cache
    std::vector<double> reference_s;
    std::vector<double> harvest_s;
    std::vector<double> ratios;
    long peak_kib = 0;
    for (int round = 0; round < options.rounds; ++round) {
        fs::copy_file(dir / "ORIGIN.TXT.start", dir / "ORIGIN.TXT",
                      fs::copy_options::overwrite_existing);
        Spawn(cat);
        const ProcessRun ref = Spawn(reference_argv);
        if (ref.exit_code != 0) {
            std::fprintf(stderr, "%s: the reference failed (exit %d)\n", name.c_str(),
                         ref.exit_code);
            return false;
        }
        const ProcessRun run =
            Spawn(harvest, (dir / "harvest.out").string(), (dir / "harvest.err").string());
        const std::string out = ReadText(dir / "harvest.out");
        const std::string want =
            corpus.new_origins < 0 ? "" : std::to_string(corpus.new_origins) + " neue Origins";
        if (run.exit_code != 0 || out.find(want) != 0) {
            std::fprintf(stderr,
                         "%s: the harvest failed: exit %d, printed \"%s\" (expected \"%s …\"); "
                         "its standard error is in %s\n",
                         name.c_str(), run.exit_code, out.c_str(), want.c_str(),
                         (dir / "harvest.err").c_str());
            return false;
        }
        reference_s.push_back(ref.seconds);
        harvest_s.push_back(run.seconds);
        ratios.push_back(run.seconds / ref.seconds);
        peak_kib = std::max(peak_kib, run.peak_kib);
    }

    const char* ref_name = reference == Reference::kCat ? "cat" : "pipeline";
    const double ratio = Median(harvest_s) / Median(reference_s);
    const double peak_mib = static_cast<double>(peak_kib) / 1024.0;
    std::printf("%-7s %s %s s | harvest %s s | ratio %.2f (rounds %s)", name.c_str(), ref_name,
                Range(reference_s, "%.3f-%.3f").c_str(), Range(harvest_s, "%.3f-%.3f").c_str(),
                ratio, Range(ratios, "%.2f-%.2f").c_str());
    if (target.max_ratio > 0) {
        std::printf(" target <= %.2f %s", target.max_ratio,
                    ratio <= target.max_ratio ? "met" : "MISSED");
    }
    std::printf(" | peak %.1f MiB", peak_mib);
    double max_peak = target.max_peak_mib;
    if (target.peak_by_distinct) {
        const double distinct = DistinctTextMiB(dir / "ORIGIN.TXT");
        max_peak = 2 * distinct + 32;
        std::printf(" (distinct texts %.1f MiB)", distinct);
    }
    if (max_peak > 0) {
        std::printf(" target < %.1f MiB %s", max_peak, peak_mib <= max_peak ? "met" : "MISSED");
    }
    std::printf(" | %d cores\n", Cores());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--case" && has_value) {
            options.which = argv[++i];
        } else if (arg == "--rounds" && has_value) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--data" && has_value) {
            options.data = argv[++i];
        } else if (arg == "--make-msgbase" && has_value) {
            options.make_msgbase = argv[++i];
        } else if (arg == "--program" && has_value) {
            options.program = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--case w1|w2|copies|all] [--rounds N] [--data DIR] "
                         "[--make-msgbase PATH] [--program PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    const bool all = options.which == "all";
    if (!all && options.which != "w1" && options.which != "w2" && options.which != "copies") {
        std::fprintf(stderr, "unknown case %s\n", options.which.c_str());
        return 2;
    }

    const bool temporary = options.data.empty();
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "quarnel-harvest-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        options.data = pattern;
    }
    fs::create_directories(options.data);
    options.data = fs::absolute(options.data);

    // Semaphore names of the benchmark's own, so a harvest elsewhere on this machine
    // neither refuses nor is refused.
    const fs::path sem_dir = options.data / "sem";
    fs::create_directories(sem_dir);
    setenv("QUARNEL_SEM_DIR", sem_dir.c_str(), 1);

    std::printf("program: %s\n%d cores; %d rounds; times are whole processes, start to exit\n",
                options.program.c_str(), Cores(), options.rounds);
    bool ok = true;
    if (ok && (all || options.which == "w1")) {
        const fs::path dir = options.data / "w1";
        ok = Generate(options, dir, "--seed 7 --size 1G", false) &&
             Measure(options, "W1", Prepare(dir), Reference::kCat, {1.5, 0, false});
    }
    if (ok && (all || options.which == "w2")) {
        const fs::path dir = options.data / "w2";
        ok = Generate(options, dir, "--seed 7 --size 1G --origins 1000000 --origin-file 1000000",
                      true) &&
             Measure(options, "W2", Prepare(dir), Reference::kPipeline, {0.15, 0, true});
    }
    if (ok && (all || options.which == "copies")) {
        const fs::path dir = options.data / "copies";
        ok = GenerateCopies(dir) &&
             Measure(options, "copies", Prepare(dir), Reference::kCat, {0, 64, false});
    }
    if (temporary && ok) {
        std::error_code ec;
        fs::remove_all(options.data, ec);
    } else if (temporary) {
        std::fprintf(stderr, "kept %s for a look\n", options.data.c_str());
    }
    return ok ? 0 : 1;
}
