// Origin scan of message bases against plain reading of the same files.
//
//   build/bench/scan_bench DIR [--repeat N] [--block BYTES] [--kernel NAME]
//   build/bench/scan_bench --generate SIZE [--repeat N] [--block BYTES] [--kernel NAME]
//
// DIR holds message bases: those listed in DIR/ORIGL.CFG when it exists, else every regular
// file below DIR. --generate writes a corpus of SIZE (e.g. 1G) with the project's
// make_msgbase into a temporary folder and removes it afterwards. Build
// with optimisation (-DCMAKE_BUILD_TYPE=Release) on an idle machine.
//
// Warms the page cache, then times, best of N rounds (default 3):
//   read: read() of every file into a page-aligned buffer of --block bytes (default 128K,
//         as cat > /dev/null reads)
//   scan: ReadMsgBase of every file with QuarnDelay 0, the resource mutex and a status
//         sink that drops every text
// and prints both throughputs, their ratio (target: scan at most 2 x read), what the pause
// after every batch (DosSleep(0), a yield) costs of the scan, the origin texts found
// (checked against MANIFEST.txt when there is one) and the peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.h"
#include "engine/block_scan.h"
#include "engine/origin_extraction.h"
#include "engine/run_values.h"
#include "engine/string_list.h"
#include "engine/test_seams.h"
#include "platform/semaphores.h"
#include "platform/thread.h"

namespace {

namespace fs = std::filesystem;
using quarnel::bench::ListedFiles;
using quarnel::bench::ManifestValue;
using Clock = std::chrono::steady_clock;

// Drops every text but counts the batches ("Suche Origin" once per batch).
class CountingSink : public quarnel::StatusSink {
public:
    void Show(std::string text) override {
        if (text == "Suche Origin") ++batches;
    }
    std::size_t batches = 0;
};

// A folder of this run, removed with everything in it when the object goes.
struct TempFolder {
    fs::path path;
    TempFolder() = default;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of this process so far (user and system), in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> MessageBases(const fs::path& dir) {
    std::vector<std::string> files;
    const fs::path list = dir / "ORIGL.CFG";
    if (fs::exists(list)) return ListedFiles(list);
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Reads every file whole, as cat > /dev/null does. Returns the bytes read.
std::int64_t ReadAll(const std::vector<std::string>& files, std::size_t block) {
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, block) != 0) return -1;
    char* buffer = static_cast<char*>(memory);
    std::int64_t total = 0;
    for (const std::string& file : files) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t got = 0;
        while ((got = read(fd, buffer, block)) > 0) total += got;
        close(fd);
    }
    std::free(memory);
    return total;
}

std::size_t ScanAll(const std::vector<std::string>& files) {
    std::size_t origins = 0;
    for (const std::string& file : files) {
        quarnel::StringList list;
        quarnel::ReadMsgBase(file, list);
        origins += list.Count();
    }
    return origins;
}

std::size_t ParseSize(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    switch (*end) {
        case 'K':
            value *= 1024;
            break;
        case 'M':
            value *= 1024 * 1024;
            break;
        case 'G':
            value *= 1024 * 1024 * 1024;
            break;
        default:
            break;
    }
    return static_cast<std::size_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    std::string generate;
    int repeat = 3;
    std::size_t block = 128 << 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--generate" && i + 1 < argc) {
            generate = argv[++i];
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--kernel" && i + 1 < argc) {
            if (!quarnel::TestSeams::ForceScanKernel(argv[++i])) {
                std::fprintf(stderr, "this processor does not run kernel %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--block" && i + 1 < argc) {
            block = ParseSize(argv[++i]);
        } else {
            dir = arg;
        }
    }
    if (dir.empty() == generate.empty()) {
        std::fprintf(stderr,
                     "usage: %s DIR | --generate SIZE [--repeat N] [--block BYTES] "
                     "[--kernel plain|sse2|avx2|avx512bw]\n",
                     argv[0]);
        return 2;
    }

    TempFolder generated;
    if (!generate.empty()) {
        dir = fs::temp_directory_path() / ("quarnel-scan-bench-" + std::to_string(getpid()));
        generated.path = dir;
        const fs::path tool = QUARNEL_MAKE_MSGBASE;
        std::printf("generating %s of message bases in %s\n", generate.c_str(), dir.c_str());
        const std::string command =
            "'" + tool.string() + "' -q --size " + generate + " '" + dir.string() + "'";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "make_msgbase failed\n");
            return 1;
        }
    }

    const std::vector<std::string> files = MessageBases(dir);
    if (files.empty()) {
        std::fprintf(stderr, "no message bases in %s\n", dir.c_str());
        return 1;
    }

    // Semaphore names of our own, so a harvest running beside the benchmark cannot clash.
    TempFolder sem_dir;
    sem_dir.path =
        fs::temp_directory_path() / ("quarnel-scan-bench-sem-" + std::to_string(getpid()));
    fs::create_directories(sem_dir.path);
    setenv("QUARNEL_SEM_DIR", sem_dir.path.c_str(), 1);

    CountingSink sink;
    quarnel::Quarn.InfoHandle2 = std::make_unique<quarnel::TInfoHandle>(sink);
    quarnel::platform::HMTX mutex = 0;
    if (quarnel::platform::DosCreateMutexSem(quarnel::kResourceMutexName, &mutex, 0, false) != 0) {
        std::fprintf(stderr, "cannot create the resource mutex\n");
        return 1;
    }
    quarnel::Quarn.QuarnDelay = 0;

    const std::int64_t bytes = ReadAll(files, block);  // warms the page cache
    std::size_t origins = ScanAll(files);
    double read_best = 1e30;
    double scan_best = 1e30;
    double read_cpu = 1e30;
    double scan_cpu = 1e30;
    for (int round = 0; round < repeat; ++round) {
        auto start = Clock::now();
        double cpu = CpuSeconds();
        ReadAll(files, block);
        read_best = std::min(read_best, Seconds(Clock::now() - start));
        read_cpu = std::min(read_cpu, CpuSeconds() - cpu);
        start = Clock::now();
        cpu = CpuSeconds();
        origins = ScanAll(files);
        scan_best = std::min(scan_best, Seconds(Clock::now() - start));
        scan_cpu = std::min(scan_cpu, CpuSeconds() - cpu);
    }

    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("files:   %zu, %.1f MiB\n", files.size(), mib);
    std::printf("read:    %.3f s  %8.0f MiB/s  (processor %.3f s; block %zu bytes)\n", read_best,
                mib / read_best, read_cpu, block);
    std::printf("scan:    %.3f s  %8.0f MiB/s  (processor %.3f s; kernel %s)\n", scan_best,
                mib / scan_best, scan_cpu,
                std::string(quarnel::block_scan::SelectedKernel().name).c_str());
    std::printf("ratio:   scan / read = %.2f (target <= 2)\n", scan_best / read_best);
    // The pause after every batch is part of the scan; with QuarnDelay 0 it yields the
    // processor, which costs a system call each time.
    constexpr int kSleeps = 20000;
    const auto sleep_start = Clock::now();
    for (int i = 0; i < kSleeps; ++i) static_cast<void>(quarnel::platform::DosSleep(0));
    const double sleep_each = Seconds(Clock::now() - sleep_start) / kSleeps;
    const std::size_t batches = sink.batches / static_cast<std::size_t>(repeat + 1);
    const double pauses = sleep_each * static_cast<double>(batches);
    std::printf(
        "pauses:  %zu batches x DosSleep(0) of %.2f us = %.3f s of the scan;"
        " without them scan / read = %.2f\n",
        batches, sleep_each * 1e6, pauses, (scan_best - pauses) / read_best);
    std::printf("origins: %zu texts", origins);
    const long expected = ManifestValue(dir, "origin_texts");
    if (expected >= 0) {
        std::printf(" (manifest origin_texts=%ld: %s)", expected,
                    static_cast<long>(origins) == expected ? "match" : "MISMATCH");
    }
    std::printf("\n");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("memory:  peak %ld KiB resident\n", usage.ru_maxrss);

    static_cast<void>(quarnel::platform::DosCloseMutexSem(mutex));
    quarnel::Quarn.InfoHandle2.reset();
    return expected >= 0 && static_cast<long>(origins) != expected ? 1 : 0;
}
