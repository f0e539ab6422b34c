#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The project's generator of synthetic message bases for tests, benchmarks and tools: message-
// base files of an exact total size, the list file naming them, optionally an origin file of
// earlier runs, and the figures a correct harvest must reproduce. Every draw is integer
// arithmetic on a generator of its own, so a seed gives the same bytes on every machine and
// build. The figures rest on the plain rules of tests/reference.h, never on the engine.
namespace quarnel::make_msgbase {

// A share between 0 and 1 in millionths.
using Share = std::uint32_t;
inline constexpr Share kWhole = 1000000;

// The message-base types, in the order of Options::mix.
enum class BaseType { kSqd, kJdt, kBbs, kMsg };
inline constexpr std::size_t kBaseTypes = 4;

struct Options {
    std::uint64_t size = std::uint64_t{50} << 20;  // bytes of all message-base files together
    // Message-base files; nullopt: 64, or one per 64 KiB when that is fewer (0 for size 0).
    std::optional<std::uint64_t> files;
    // Weights of the types in millionths, SQD, JDT, BBS, MSG.
    std::array<std::uint64_t, kBaseTypes> mix{4 * kWhole, 3 * kWhole, 2 * kWhole, kWhole};
    std::uint32_t origins = 20000;  // distinct plain origin texts, drawn by 1/rank
    Share case_variants = 50000;    // plain origin lines written all lower or all upper case
    Share odd = 20000;              // messages with a hard case instead of a plain origin line
    std::optional<std::uint64_t> origin_file;  // lines of ORIGIN.TXT; nullopt: no ORIGIN.TXT
    Share origin_overlap = 500000;  // of the corpus's distinct texts, the share ORIGIN.TXT holds
    std::uint64_t seed = 1;
};

// What a correct harvest of the corpus (no exclusions) reproduces.
struct Figures {
    std::uint64_t seed = 0;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t messages = 0;
    std::uint64_t origin_lines = 0;     // lines that begin with " * Origin: "
    std::uint64_t origin_texts = 0;     // of those, the lines that yield a text
    std::uint64_t distinct_texts = 0;   // distinct texts, A-Z taken as a-z
    std::uint64_t prior_lines = 0;      // lines of ORIGIN.TXT
    std::uint64_t merged_distinct = 0;  // distinct texts of the corpus and ORIGIN.TXT together
    std::uint64_t new_origins = 0;      // merged_distinct - prior_lines: the harvest's count
};

// key=value lines, one per figure, as MANIFEST.txt holds them.
std::string ManifestText(const Figures& figures);

struct CommandLine {
    Options options;
    std::filesystem::path outdir;
    bool quiet = false;
    bool help = false;
};

// The command's arguments without the program's name; nullopt and the reason for bad input.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error);
std::string HelpText();

// Called after each message-base file with the bytes written so far and in all.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes the corpus into outdir (created if missing; a msgbase/ folder there is replaced, an
// ORIGIN.TXT removed unless options.origin_file asks for one). nullopt and the reason when a
// file cannot be written.
std::optional<Figures> Generate(const Options& options, const std::filesystem::path& outdir,
                                std::string* error, const Progress& progress = {});

}  // namespace quarnel::make_msgbase
