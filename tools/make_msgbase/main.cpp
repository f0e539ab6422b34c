// make_msgbase: the synthetic corpus of message bases for the tests, the benchmarks and the
// window tools; `make_msgbase --help` and docs/make_msgbase.md tell what it writes.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgbase_generator.h"

int main(int argc, char** argv) {
    using namespace quarnel::make_msgbase;
    std::string error;
    const std::optional<CommandLine> command =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!command) {
        std::fprintf(stderr, "make_msgbase: %s\nTry 'make_msgbase --help'.\n", error.c_str());
        // Exit status 2 marks a command-line error, 1 a failure while writing, 0 success; the help
        // text also exits 0.
        return 2;
    }
    if (command->help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    Progress progress;
    // Progress stays empty unless output is wanted and standard error is a terminal, so redirected
    // runs get no carriage returns; Generate calls it only when set.
    if (!command->quiet && isatty(STDERR_FILENO) == 1) {
        progress = [](std::uint64_t done, std::uint64_t total) {
            std::fprintf(stderr, "\r%3d %%  %llu MiB", static_cast<int>(done * 100 / total),
                         static_cast<unsigned long long>(done >> 20));
            if (done == total) std::fputc('\n', stderr);
        };
    }
    const std::optional<Figures> figures =
        Generate(command->options, command->outdir, &error, progress);
    if (!figures) {
        std::fprintf(stderr, "make_msgbase: %s\n", error.c_str());
        return 1;
    }
    if (!command->quiet) std::fputs(ManifestText(*figures).c_str(), stdout);
    // Write errors on a pipe or full disk may surface only at the flush, so its result decides the
    // exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
