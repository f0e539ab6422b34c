// Whole headless harvest against the shell pipeline a sysop would use instead.
//
//   build/bench/harvest_bench [--size 1G] [--origins 1000000] [--keep DIR]
//
// Generates a corpus with ../shared/tools/make-msgbase (message bases of --size plus an
// origin file of --origins earlier texts) in a temporary folder, warms the page cache, then
// times in one run:
//   pipeline: LC_ALL=C tr '\r\032' '\n\n' < files | grep -a '^ \* Origin: ' |
//             sed 's/ *([^(]*$//' | sort -f -u
//   quarnel:  one headless harvest with all four pauses 0 (stderr discarded)
// and prints both times, their ratio and the harvest's peak memory. Target: the harvest
// takes at most a quarter of the pipeline's time; its memory does not grow with the size
// of the message bases.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless/command_line.h"
#include "headless/run_command.h"

namespace {

namespace fs = std::filesystem;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ListedFiles(const fs::path& list) {
    std::ifstream in(list, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    std::string size = "1G";
    std::string origins = "1000000";
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--size") size = argv[i + 1];
        if (arg == "--origins") origins = argv[i + 1];
        if (arg == "--keep") keep = argv[i + 1];
    }
    fs::path dir = keep.empty()
                       ? fs::temp_directory_path() / ("quarnel-bench-" + std::to_string(getpid()))
                       : fs::path(keep);
    fs::create_directories(dir);
    const fs::path tool = fs::path(QUARNEL_SOURCE_DIR) / ".." / "shared" / "tools" / "make-msgbase";
    if (!fs::exists(dir / "ORIGL.CFG")) {
        std::printf("generating %s of message bases and %s stored origins in %s\n", size.c_str(),
                    origins.c_str(), dir.c_str());
        if (Shell("'" + tool.string() + "' -q --size " + size + " --origin-file " + origins + " '" +
                  dir.string() + "'") != 0) {
            std::fprintf(stderr, "make-msgbase failed\n");
            return 1;
        }
    }
    const fs::path stored = dir / "ORIGIN.TXT.stored";
    if (!fs::exists(stored)) fs::copy_file(dir / "ORIGIN.TXT", stored);

    std::string files;
    for (const std::string& name : ListedFiles(dir / "ORIGL.CFG")) files += " '" + name + "'";
    Shell("cat" + files + " '" + stored.string() + "' >/dev/null");

    const std::string pipeline = "cat" + files +
                                 " | LC_ALL=C tr '\\r\\032' '\\n\\n' | LC_ALL=C grep -a '^ \\* "
                                 "Origin: ' | sed 's/ *([^(]*$//' | LC_ALL=C sort -f -u >/dev/null";
    auto start = std::chrono::steady_clock::now();
    Shell(pipeline);
    const double pipeline_s = Seconds(std::chrono::steady_clock::now() - start);

    const fs::path profile = dir / "bench.INI";
    {
        std::ofstream ini(profile);
        ini << "[FileNames]\nOrigSave=" << (dir / "ORIGIN.TXT").string()
            << "\nConfName=" << (dir / "ORIGL.CFG").string()
            << "\nExcludeName=" << (dir / "NONE.EXC").string()
            << "\n[PRIOR]\nPRI=3\nMain=0\nRead=0\nQuarn=0\nEvent=0\n";
    }
    fs::copy_file(stored, dir / "ORIGIN.TXT", fs::copy_options::overwrite_existing);

    // A namespace of its own for the semaphore names, so a harvest running elsewhere on
    // this machine does not refuse the benchmark's.
    const fs::path sem_dir = dir / "sem";
    fs::create_directories(sem_dir);
    setenv("QUARNEL_SEM_DIR", sem_dir.c_str(), 1);

    std::fflush(nullptr);
    start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        (void)std::freopen("/dev/null", "w", stderr);
        (void)std::freopen((dir / "harvest.out").c_str(), "w", stdout);
        const int status = quarnel::RunCommand(
            quarnel::ParseCommandLine({"--harvest", "--profile", profile.string()}), "bench");
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double harvest_s = Seconds(std::chrono::steady_clock::now() - start);

    std::ifstream out(dir / "harvest.out");
    const std::string result{std::istreambuf_iterator<char>(out), {}};
    std::printf("corpus:   %s of message bases, %s stored origins\n", size.c_str(),
                origins.c_str());
    std::printf("pipeline: %.2f s\n", pipeline_s);
    std::printf("quarnel:  %.2f s (exit %d, peak memory %ld MiB) %s", harvest_s,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss / 1024,
                result.c_str());
    std::printf("ratio:    %.2f of the pipeline's time (target: at most 0.25)\n",
                harvest_s / pipeline_s);
    if (keep.empty()) fs::remove_all(dir);
    return 0;
}
