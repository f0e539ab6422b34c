// The whole job as a sysop runs it: `quarnel --harvest --profile …` as a process, from its
// start to its exit, beside the references a sysop would use instead, in the same run.
//
//   build/bench/harvest_bench [--case w1|w2|copies|examples|all] [--rounds N] [--data DIR]
//                             [--cores N[,N…]] [--make-msgbase PATH] [--program PATH]
//
//   w1       make_msgbase --seed 7 --size 1G (64 files, about 1.1 M origin lines and 20,000
//            distinct texts), an empty origin file, all pauses 0; references: cat of the
//            same files to /dev/null, and ripgrep only counting their origin lines
//            (rg -a -c ' \* Origin: '). Target: the harvest takes at most 1.5 x rg's count.
//   w2       make_msgbase --seed 7 --size 1G --origins 1000000 --origin-file 1000000 (many
//            distinct texts on top of 1,000,000 stored origins); references: cat, rg's count
//            and the pipeline
//              { tr '\r\032' '\n\n' < ORIGIN.TXT
//                cat FILES | tr '\r\032' '\n\n' | grep -a '^ \* Origin: '
//                  | sed -e 's/^ \* Origin: //' -e 's/[ \xff]*([^(]*$//'; } | sort -f -u
//            (LC_ALL=C throughout). Targets: at most 0.08 of the pipeline's time; peak memory
//            at most twice the bytes of the distinct texts held plus 32 MB.
//   copies   one message base with 10,000,000 copies of one 44-byte origin line (440 MB);
//            reference: cat. Target: peak memory under 64 MB.
//   examples the bundled examples (examples/, 50 KB) with --no-pause; references: cat and
//            rg's count of the same files. Target: at most 15 ms, start to exit.
//
// The corpora are generated into DIR (default: a temporary folder, removed at the end) and
// kept there for the next run when --data is given. The page cache is warmed first; then
// every round times each reference and the harvest one after the other. Each harvest starts
// from the same origin file. Prints the range (min-max) of every time, the ratio of the
// harvest's median to each reference's with the range of the per-round ratios, and the
// harvest's peak resident memory (wait4's ru_maxrss), next to the processor count the
// processes may use. --cores 8,2,1 runs every case once per count, each process bound to the
// first N processors this one may use (as taskset -c 0-(N-1) does); without it they use all
// of them. Exits 1 when a harvest fails or finds other figures than the generator's
// manifest; then no ratio is printed. Run it on an otherwise idle machine.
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
    std::vector<int> cores;  // --cores: one pass of the cases per count; empty: all processors
};

// One process run: its wall time from fork to exit, its exit status and its peak memory.
struct ProcessRun {
    double seconds = 0;
    int exit_code = -1;
    long peak_kib = 0;
};

// The processors this process may use, in order.
std::vector<int> AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Binds the calling process to the first cores of the allowed processors (0: leaves it as
// it is), as taskset does before it runs a program: set in the child between fork and exec,
// so no taskset process adds its own start to the time.
void BindToCores(int cores) {
    if (cores <= 0) return;
    const std::vector<int> allowed = AllowedProcessors();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < cores && i < static_cast<int>(allowed.size()); ++i) {
        CPU_SET(allowed[static_cast<std::size_t>(i)], &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

// Runs argv on cores processors (0: all) with stdout and stderr redirected to files (empty:
// /dev/null).
ProcessRun Spawn(const std::vector<std::string>& argv, int cores, const std::string& out = "",
                 const std::string& err = "") {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        BindToCores(cores);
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

// The processors a process of a pass may use.
int Cores(int bound) {
    const int allowed = static_cast<int>(AllowedProcessors().size());
    return bound > 0 ? std::min(bound, allowed) : allowed;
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

enum class Reference { kCat, kRipgrep, kPipeline };

const char* ReferenceName(Reference reference) {
    switch (reference) {
        case Reference::kCat:
            return "cat";
        case Reference::kRipgrep:
            return "rg -c";
        case Reference::kPipeline:
            return "pipeline";
    }
    return "";
}

struct Target {
    Reference against;      // the reference max_ratio refers to
    double max_ratio;       // 0: none
    double max_peak_mib;    // 0: none
    bool peak_by_distinct;  // max peak = 2 x distinct-text bytes + 32 MB
    double max_ms;          // the harvest's median, start to exit; 0: none
};

// What a harvest of the case is run with, and what it must print.
struct HarvestCall {
    std::vector<std::string> argv;
    std::string want;  // the beginning of its standard output
};

std::vector<std::string> ReferenceArgv(Reference reference, const Corpus& corpus) {
    std::vector<std::string> argv;
    switch (reference) {
        case Reference::kCat:
            argv = {"cat"};
            break;
        case Reference::kRipgrep:
            // Only counting: the least a search for the origin lines can do.
            argv = {"rg", "-a", "-c", " \\* Origin: "};
            break;
        case Reference::kPipeline: {
            std::string files;
            for (const std::string& file : corpus.files) files += " " + Quote(file);
            const std::string pipeline =
                "export LC_ALL=C; { tr '\\r\\032' '\\n\\n' < " +
                Quote((corpus.dir / "ORIGIN.TXT.start").string()) + "; cat" + files +
                " | tr '\\r\\032' '\\n\\n' | grep -a '^ \\* Origin: '"
                " | sed -e 's/^ \\* Origin: //' -e 's/[ \\xff]*([^(]*$//'; } | sort -f -u > " +
                Quote((corpus.dir / "PIPE.TXT").string());
            return {"bash", "-c", pipeline};
        }
    }
    argv.insert(argv.end(), corpus.files.begin(), corpus.files.end());
    return argv;
}

// Times rounds x (each reference, harvest) on cores processors (0: all). Returns false when
// a harvest or a reference failed.
bool Measure(int cores, const std::string& name, const Corpus& corpus,
             const std::vector<Reference>& references, const HarvestCall& harvest,
             const Target& target, int rounds) {
    const fs::path& dir = corpus.dir;
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), corpus.files.begin(), corpus.files.end());

    Spawn(cat, 0);  // the page cache
    std::vector<std::vector<double>> reference_s(references.size());
    std::vector<double> harvest_s;
    long peak_kib = 0;
    for (int round = 0; round < rounds; ++round) {
        fs::copy_file(dir / "ORIGIN.TXT.start", dir / "ORIGIN.TXT",
                      fs::copy_options::overwrite_existing);
        Spawn(cat, 0);
        for (std::size_t r = 0; r < references.size(); ++r) {
            const ProcessRun ref = Spawn(ReferenceArgv(references[r], corpus), cores);
            // rg's count exits 1 when a file holds no origin line.
            if (ref.exit_code != 0 &&
                !(references[r] == Reference::kRipgrep && ref.exit_code == 1)) {
                std::fprintf(stderr, "%s: the reference %s failed (exit %d)%s\n", name.c_str(),
                             ReferenceName(references[r]), ref.exit_code,
                             ref.exit_code == 127 ? ": not installed (Debian: ripgrep)" : "");
                return false;
            }
            reference_s[r].push_back(ref.seconds);
        }
        const ProcessRun run = Spawn(harvest.argv, cores, (dir / "harvest.out").string(),
                                     (dir / "harvest.err").string());
        const std::string out = ReadText(dir / "harvest.out");
        if (run.exit_code != 0 || out.find(harvest.want) != 0) {
            std::fprintf(stderr,
                         "%s: the harvest failed: exit %d, printed \"%s\" (expected \"%s …\"); "
                         "its standard error is in %s\n",
                         name.c_str(), run.exit_code, out.c_str(), harvest.want.c_str(),
                         (dir / "harvest.err").c_str());
            return false;
        }
        harvest_s.push_back(run.seconds);
        peak_kib = std::max(peak_kib, run.peak_kib);
    }

    const double harvest_median = Median(harvest_s);
    std::printf("%-8s %d cores | harvest %.4f s (%s)", name.c_str(), Cores(cores), harvest_median,
                Range(harvest_s, "%.4f-%.4f").c_str());
    if (target.max_ms > 0) {
        std::printf(" target <= %.0f ms %s", target.max_ms,
                    harvest_median * 1000 <= target.max_ms ? "met" : "MISSED");
    }
    std::printf("\n");
    for (std::size_t r = 0; r < references.size(); ++r) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(harvest_s[static_cast<std::size_t>(round)] /
                             reference_s[r][static_cast<std::size_t>(round)]);
        }
        const double ratio = harvest_median / Median(reference_s[r]);
        std::printf("%-8s   %-8s %.4f s (%s) | ratio %.2f (rounds %s)", "",
                    ReferenceName(references[r]), Median(reference_s[r]),
                    Range(reference_s[r], "%.4f-%.4f").c_str(), ratio,
                    Range(ratios, "%.2f-%.2f").c_str());
        if (target.max_ratio > 0 && references[r] == target.against) {
            std::printf(" target <= %.2f %s", target.max_ratio,
                        ratio <= target.max_ratio ? "met" : "MISSED");
        }
        std::printf("\n");
    }
    const double peak_mib = static_cast<double>(peak_kib) / 1024.0;
    std::printf("%-8s   peak %.1f MiB", "", peak_mib);
    double max_peak = target.max_peak_mib;
    if (target.peak_by_distinct) {
        const double distinct = DistinctTextMiB(dir / "ORIGIN.TXT");
        max_peak = 2 * distinct + 32;
        std::printf(" (distinct texts %.1f MiB)", distinct);
    }
    if (max_peak > 0) {
        std::printf(" target < %.1f MiB %s", max_peak, peak_mib <= max_peak ? "met" : "MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

HarvestCall HarvestOf(const Options& options, const Corpus& corpus) {
    return {
        {options.program.string(), "--harvest", "--profile", (corpus.dir / "bench.INI").string()},
        // The count leads the line in every language.
        corpus.new_origins < 0 ? "" : std::to_string(corpus.new_origins) + " "};
}

// The bundled examples, copied afresh into dir: their profile with its pauses, run with
// --no-pause, from the origin file they come with.
bool PrepareExamples(const fs::path& dir, Corpus* corpus) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples", dir, fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the examples to %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return false;
    }
    fs::copy_file(dir / "ORIGIN.TXT", dir / "ORIGIN.TXT.start", ec);
    corpus->dir = dir;
    for (const std::string& file : ListedFiles(dir / "ORIGL.CFG")) {
        corpus->files.push_back((dir / file).string());
    }
    return !ec;
}

// "8,2,1": the counts in their order; empty when one is not a number above 0.
std::vector<int> ParseCores(const std::string& text) {
    std::vector<int> cores;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const int n = std::atoi(text.substr(at, comma - at).c_str());
        if (n <= 0) return {};
        cores.push_back(n);
        at = comma + 1;
    }
    return cores;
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
        } else if (arg == "--cores" && has_value && !ParseCores(argv[i + 1]).empty()) {
            options.cores = ParseCores(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--case w1|w2|copies|examples|all] [--rounds N] [--data DIR] "
                         "[--cores N[,N...]] [--make-msgbase PATH] [--program PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    const bool all = options.which == "all";
    if (!all && options.which != "w1" && options.which != "w2" && options.which != "copies" &&
        options.which != "examples") {
        std::fprintf(stderr, "unknown case %s\n", options.which.c_str());
        return 2;
    }
    const auto wanted = [&options, all](const char* which) {
        return all || options.which == which;
    };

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

    std::printf(
        "program: %s\n%d processors allowed; %d rounds; times are whole processes, "
        "start to exit (median, then min-max)\n",
        options.program.c_str(), Cores(0), options.rounds);
    bool ok = true;
    if (ok && wanted("w1"))
        ok = Generate(options, options.data / "w1", "--seed 7 --size 1G", false);
    if (ok && wanted("w2")) {
        ok = Generate(options, options.data / "w2",
                      "--seed 7 --size 1G --origins 1000000 --origin-file 1000000", true);
    }
    if (ok && wanted("copies")) ok = GenerateCopies(options.data / "copies");
    Corpus examples;
    if (ok && wanted("examples")) ok = PrepareExamples(options.data / "examples", &examples);

    const std::vector<int> passes = options.cores.empty() ? std::vector<int>{0} : options.cores;
    for (const int cores : passes) {
        if (ok && wanted("w1")) {
            const Corpus corpus = Prepare(options.data / "w1");
            ok = Measure(cores, "W1", corpus, {Reference::kCat, Reference::kRipgrep},
                         HarvestOf(options, corpus), {Reference::kRipgrep, 1.5, 0, false, 0},
                         options.rounds);
        }
        if (ok && wanted("w2")) {
            const Corpus corpus = Prepare(options.data / "w2");
            ok = Measure(cores, "W2", corpus,
                         {Reference::kCat, Reference::kRipgrep, Reference::kPipeline},
                         HarvestOf(options, corpus), {Reference::kPipeline, 0.08, 0, true, 0},
                         options.rounds);
        }
        if (ok && wanted("copies")) {
            const Corpus corpus = Prepare(options.data / "copies");
            ok = Measure(cores, "copies", corpus, {Reference::kCat}, HarvestOf(options, corpus),
                         {Reference::kCat, 0, 64, false, 0}, options.rounds);
        }
        if (ok && wanted("examples")) {
            // A run of a few milliseconds: more rounds for a steady median.
            const HarvestCall harvest{{options.program.string(), "--harvest", "--no-pause",
                                       "--profile", (examples.dir / "quarnel.INI").string()},
                                      ""};
            ok = Measure(cores, "examples", examples, {Reference::kCat, Reference::kRipgrep},
                         harvest, {Reference::kCat, 0, 0, false, 15},
                         std::max(options.rounds * 10, 20));
        }
    }
    if (temporary && ok) {
        std::error_code ec;
        fs::remove_all(options.data, ec);
    } else if (temporary) {
        std::fprintf(stderr, "kept %s for a look\n", options.data.c_str());
    }
    return ok ? 0 : 1;
}
