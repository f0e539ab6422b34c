// The message-base generator that the tests and benchmarks trust for their expected figures:
// the figures must be what the line-read and origin rules find in the files it wrote, and a
// seed must give the same bytes wherever it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "msgbase_generator.h"
#include "reference.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using make_msgbase::Figures;
using test::ReadFile;
using test::TempDir;

using TextSet = std::set<std::string, decltype(&reference::Less)>;

// FNV-1a over every file below dir but the list (which holds the folder's own path), in
// name order, names included: a fingerprint of a corpus.
std::uint64_t Fingerprint(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "ORIGL.CFG") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    // Starts from the 64-bit FNV-1a offset basis; each byte is XORed in and then multiplied by the
    // FNV prime, wrapping modulo 2^64.
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const fs::path& file : files) {
        // The path relative to dir is hashed before the contents. Renaming a file or moving bytes
        // between files therefore changes the fingerprint, while the temporary folder's own
        // location does not.
        for (const std::string& part : {fs::relative(file, dir).string(), ReadFile(file)}) {
            for (const char c : part) {
                // The cast makes bytes above 0x7F enter as 128..255 rather than as sign-extended
                // negative chars, which would flip the upper bits of h.
                h ^= static_cast<unsigned char>(c);
                h *= 0x100000001B3u;
            }
        }
    }
    return h;
}

// What the rules of reference.h find in a corpus on disk, counted as the manifest counts.
struct Found {
    Figures figures;
    std::vector<std::string> listed;
    std::string bases;  // all message-base bytes, in list order
};

// Recomputes every figure without the generator's help. It reads the list, then each listed base
// by the path written there. Each line that OriginText accepts counts as an origin line, and each
// non-empty result counts as a text. The set's Less comparator makes texts it treats as equivalent
// count once toward distinct_texts.
Found ReadCorpus(const fs::path& dir) {
    Found found;
    Figures& f = found.figures;
    found.listed = reference::Lines(ReadFile(dir / "ORIGL.CFG"));
    TextSet corpus(&reference::Less);
    for (const std::string& name : found.listed) {
        const std::string bytes = ReadFile(name);
        found.bases += bytes;
        ++f.files;
        f.bytes += bytes.size();
        for (const std::string& line : reference::Lines(bytes)) {
            const std::optional<std::string> text = reference::OriginText(line);
            if (!text) continue;
            ++f.origin_lines;
            // An origin line whose text is empty counts toward origin_lines only; it adds nothing
            // to origin_texts or the set.
            if (text->empty()) continue;
            ++f.origin_texts;
            corpus.insert(*text);
        }
    }
    f.distinct_texts = corpus.size();
    // merged_distinct starts at the bases' own distinct count and is raised only when an origin
    // file exists.
    f.merged_distinct = corpus.size();
    if (fs::exists(dir / "ORIGIN.TXT")) {
        const std::vector<std::string> prior = reference::Lines(ReadFile(dir / "ORIGIN.TXT"));
        f.prior_lines = prior.size();
        // Prior lines join the same set, so a prior text equivalent under Less to a harvested one
        // adds nothing to merged_distinct.
        corpus.insert(prior.begin(), prior.end());
        f.merged_distinct = corpus.size();
    }
    // For example, the pinned corpus has merged_distinct 108 and prior_lines 50, giving
    // new_origins 58.
    f.new_origins = f.merged_distinct - f.prior_lines;
    return found;
}

struct CorpusCase {
    const char* name;
    std::vector<std::string> args;  // the output folder is added
};

// Each case pushes one option to an edge: no base bytes beside an origin file, nine files in 1000
// bytes, overlap 0 and 1, and an odd share of 1.
const CorpusCase kCorpora[] = {
    {"defaults_small", {"--size", "300K"}},
    {"with_origin_file", {"--size", "1M", "--files", "7", "--origin-file", "400"}},
    {"only_hard_cases", {"--size", "512K", "--files", "3", "--odd", "1", "--origin-file", "60"}},
    {"all_in_other_case", {"--size", "256K", "--case-variants", "1", "--origins", "40"}},
    {"one_type", {"--size", "200K", "--files", "4", "--mix", "msg=1", "--seed", "9"}},
    {"every_prior_text_new", {"--size", "128K", "--origin-file", "90", "--origin-overlap", "0"}},
    {"prior_holds_all", {"--size", "128K", "--origin-file", "5000", "--origin-overlap", "1"}},
    {"more_files_than_fit", {"--size", "1000", "--files", "9"}},
    {"origin_file_alone", {"--size", "0", "--origin-file", "300"}},
};

TEST(MakeMsgbase, FiguresAreWhatTheLineRulesFindInTheFiles) {
    for (const CorpusCase& c : kCorpora) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back(dir.path().string());
        const Figures figures = test::MakeMsgbase(args);
        // HasFailure covers the whole test, so a generator failure in any earlier case also stops
        // the loop here rather than piling up follow-on mismatches.
        ASSERT_FALSE(HasFailure());

        const Found found = ReadCorpus(dir.path());
        const Figures& f = found.figures;
        EXPECT_EQ(figures.files, f.files);
        EXPECT_EQ(figures.bytes, f.bytes);
        EXPECT_EQ(figures.origin_lines, f.origin_lines);
        EXPECT_EQ(figures.origin_texts, f.origin_texts);
        EXPECT_EQ(figures.distinct_texts, f.distinct_texts);
        EXPECT_EQ(figures.prior_lines, f.prior_lines);
        EXPECT_EQ(figures.merged_distinct, f.merged_distinct);
        EXPECT_EQ(figures.new_origins, f.new_origins);
        EXPECT_EQ(ReadFile(dir / "MANIFEST.txt"), make_msgbase::ManifestText(figures));

        // The size asked for exactly, in files of the list's kinds, grouped as the setup
        // dialog files them, each named by its absolute path.
        std::string size_arg = "50M";
        // The last "--size" pair wins. A case without one keeps "50M", which kSizes lacks, so each
        // case here must name a size that the table below holds.
        for (std::size_t i = 0; i + 1 < c.args.size(); ++i) {
            if (c.args[i] == "--size") size_arg = c.args[i + 1];
        }
        // Sizes are binary multiples: "300K" is 300 × 1024 = 307200 bytes, and the bases together
        // must come to exactly that, even 1000 bytes over nine files.
        const std::map<std::string, std::uint64_t> kSizes = {
            {"300K", 300u << 10}, {"1M", 1u << 20},     {"512K", 512u << 10}, {"256K", 256u << 10},
            {"200K", 200u << 10}, {"128K", 128u << 10}, {"1000", 1000},       {"0", 0}};
        EXPECT_EQ(f.bytes, kSizes.at(size_arg));
        std::string groups;
        for (const std::string& name : found.listed) {
            EXPECT_TRUE(fs::path(name).is_absolute()) << name;
            EXPECT_EQ(fs::path(name).parent_path(), dir / "msgbase");
            const std::string type = fs::path(name).extension().string();
            // Extensions map to letters in the order the setup dialog files them. The next line
            // appends a letter only when the group changes, so ".JDT .JDT .BBS" gives "ac".
            // is_sorted then holds only if each kind forms one run in that order; ".SQD .BBS .SQD"
            // would give "bcb".
            const char group = type == ".JDT"   ? 'a'
                               : type == ".SQD" ? 'b'
                               : type == ".BBS" ? 'c'
                                                : 'd';
            if (groups.empty() || groups.back() != group) groups += group;
        }
        EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end())) << groups;
        // Equal counts of LF and CR stand for CR LF line ends in the list.
        const std::string list = ReadFile(dir / "ORIGL.CFG");
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'),
                  std::count(list.begin(), list.end(), '\r'));

        // The origin file as a run writes it: CR LF, strictly ascending, texts a run keeps.
        if (fs::exists(dir / "ORIGIN.TXT")) {
            // Splitting with Lines and appending CR LF to each line reproduces the file only if
            // every line, the last included, ends in CR LF.
            const std::string prior = ReadFile(dir / "ORIGIN.TXT");
            const std::vector<std::string> lines = reference::Lines(prior);
            std::string rewritten;
            for (const std::string& line : lines) rewritten += line + "\r\n";
            EXPECT_TRUE(rewritten == prior);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_LE(lines[i].size(), 79u) << lines[i];
                EXPECT_FALSE(lines[i].empty());
                if (i > 0) {
                    // A strict Less between neighbours means the lines are ascending and no two
                    // are equivalent.
                    EXPECT_TRUE(reference::Less(lines[i - 1], lines[i])) << lines[i];
                }
            }
        }
    }
}

// The shapes the readers must get right occur in a corpus of plain settings.
TEST(MakeMsgbase, CorpusHoldsTheHardCases) {
    TempDir dir;
    // An odd share of 0.2 must still yield each shape at least once somewhere in the concatenated
    // bases.
    test::MakeMsgbase({"--size", "2M", "--odd", "0.2", dir.path().string()});
    ASSERT_FALSE(HasFailure());
    const Found found = ReadCorpus(dir.path());
    const std::string& bytes = found.bases;
    for (const std::string& needle :
         {std::string(1, '\0'), std::string("\x1a"), std::string("\r\n"), std::string("\n\r"),
          std::string("\r * origin: "), std::string("\r\t * Origin: "),
          std::string("\r * Origin: \r"), std::string("\x84rger"), std::string("\x8Erger"),
          std::string("\xFF\xFF ("), std::string(">  * Origin: ")}) {
        EXPECT_NE(bytes.find(needle), std::string::npos) << testing::PrintToString(needle);
    }
    std::size_t cut_lines = 0;
    std::size_t long_origins = 0;
    std::size_t empty_texts = 0;
    for (const std::string& line : reference::Lines(bytes)) {
        // Lines of exactly 255 bytes, origin lines longer than 80 bytes, and origin lines with
        // empty text must each occur at least once.
        if (line.size() == 255) ++cut_lines;
        const std::optional<std::string> text = reference::OriginText(line);
        if (text && line.size() > 80) ++long_origins;
        if (text && text->empty()) ++empty_texts;
    }
    EXPECT_GT(cut_lines, 0u);
    EXPECT_GT(long_origins, 0u);
    EXPECT_GT(empty_texts, 0u);
    // Origin texts in several letter cases of one text.
    EXPECT_LT(found.figures.distinct_texts, found.figures.origin_texts);
}

TEST(MakeMsgbase, SameSeedSameBytesAndTheOriginFileLeavesTheBasesAlone) {
    // Folders a and b share seed 4, c uses seed 5, and d adds an origin file to seed 4.
    TempDir a, b, c, d;
    const std::vector<std::string> args = {"--size", "700K", "--files", "5", "--odd", "0.1"};
    const auto make = [&](const TempDir& dir, std::vector<std::string> extra) {
        std::vector<std::string> all = args;
        all.insert(all.end(), extra.begin(), extra.end());
        all.push_back(dir.path().string());
        test::MakeMsgbase(all);
    };
    make(a, {"--seed", "4"});
    make(b, {"--seed", "4"});
    make(c, {"--seed", "5"});
    make(d, {"--seed", "4", "--origin-file", "100"});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Fingerprint(a.path()), Fingerprint(b.path()));
    EXPECT_NE(Fingerprint(a.path()), Fingerprint(c.path()));
    // Only the msgbase subfolders are compared here, showing that asking for an origin file leaves
    // the bases' bytes unchanged.
    EXPECT_EQ(Fingerprint(a.path() / "msgbase"), Fingerprint(d.path() / "msgbase"));
    // A second run into the same folder replaces the bases and drops the origin file.
    make(d, {"--seed", "5"});
    // Fingerprint hashes file names too, so equality with c also shows that no file from d's
    // seed-4 run, ORIGIN.TXT included, survived the second run.
    EXPECT_EQ(Fingerprint(d.path()), Fingerprint(c.path()));
}

// The same seed gives the same bytes on every machine and build: pinned here, so that a
// change of the generator's output shows, and is made on purpose (docs/make_msgbase.md
// lists the figures of the corpora the tests and benchmarks use).
TEST(MakeMsgbase, PinnedCorpusIsTheSameOnEveryBuild) {
    TempDir dir;
    const Figures figures =
        test::MakeMsgbase({"--size", "256K", "--files", "5", "--origins", "300", "--odd", "0.1",
                           "--origin-file", "50", "--seed", "42", dir.path().string()});
    ASSERT_FALSE(HasFailure());
    // Any change in the generator's output shows here or in the fingerprint below. bytes=262144 is
    // the asked 256K, 256 × 1024.
    EXPECT_EQ(make_msgbase::ManifestText(figures),
              "seed=42\nfiles=5\nbytes=262144\nmessages=282\norigin_lines=273\n"
              "origin_texts=269\ndistinct_texts=108\nprior_lines=50\nmerged_distinct=108\n"
              "new_origins=58\n");
    EXPECT_EQ(Fingerprint(dir.path()), 1370593902353141952u);
}

TEST(MakeMsgbase, ArgumentsAreCheckedAndSizesRead) {
    // Each case pairs arguments with the expected start of the error message, or "" when accepted,
    // and the size that parsing must give.
    const struct {
        std::vector<std::string> args;
        std::string error;  // "" for accepted
        std::uint64_t size;
    } kCases[] = {
        {{"out"}, "", 50u << 20},
        {{"--size", "4096", "out"}, "", 4096},
        {{"--size=1.5K", "out"}, "", 1536},
        {{"--size", "2MiB", "out"}, "", 2u << 20},
        {{"--size", "1g", "out"}, "", 1u << 30},
        {{"--size", "0", "--files", "3", "out"}, "", 0},
        {{"--size", "12Q", "out"}, "--size 12Q: not a size", 0},
        {{"--size", "-1", "out"}, "--size -1: not a size", 0},
        {{"--odd", "1.5", "out"}, "--odd 1.5: not a share from 0 to 1", 0},
        {{"--files", "0", "--size", "1M", "out"}, "--files 0 writes no file", 0},
        {{"--files", "2.5", "out"}, "--files 2.5: not a number of files", 0},
        {{"--origins", "0", "out"}, "--origins 0: not a number from 1", 0},
        {{"--mix", "xyz=1", "out"}, "--mix xyz=1: not TYPE=WEIGHT", 0},
        {{"--mix", "sqd=0", "out"}, "--mix sqd=0: not TYPE=WEIGHT", 0},
        {{"--zipf", "1.2", "out"}, "unknown option --zipf", 0},
        {{"--seed"}, "--seed needs a value", 0},
        {{}, "no output folder given", 0},
        {{"a", "b"}, "more than one output folder: a, b", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const auto command = make_msgbase::ParseCommandLine(c.args, &error);
        if (c.error.empty()) {
            // ASSERT here ends the whole test at the first wrongly rejected case, since the next
            // line dereferences command.
            ASSERT_TRUE(command) << error;
            EXPECT_EQ(command->options.size, c.size);
        } else {
            EXPECT_FALSE(command);
            // Only the start of the message is compared; the parser may add more after it.
            EXPECT_TRUE(error.starts_with(c.error)) << error;
        }
    }
}

TEST(MakeMsgbase, CommandPrintsTheManifestOrOneLineOfWhatIsWrong) {
    TempDir dir;
    const fs::path out = dir / "corpus";
    const test::ChildResult made = test::RunChild(
        test::ChildOptions({QUARNEL_MAKE_MSGBASE, "--size", "64K", "--seed", "3", out.string()}));
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // Without -q, standard output is exactly the text of the manifest file the run wrote.
    EXPECT_EQ(made.out, ReadFile(out / "MANIFEST.txt"));

    // This runs again into the same folder with the default 50M size; -q must keep both streams
    // empty.
    const test::ChildResult quiet =
        test::RunChild(test::ChildOptions({QUARNEL_MAKE_MSGBASE, "-q", out.string()}));
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");

    const test::ChildResult bad =
        test::RunChild(test::ChildOptions({QUARNEL_MAKE_MSGBASE, "--odd", "2", out.string()}));
    // A usage error exits with status 2 and prints one line of what is wrong, then a hint to
    // --help.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "make_msgbase: --odd 2: not a share from 0 to 1\nTry 'make_msgbase --help'.\n");

    // A folder that cannot be made: exit 1 and the reason.
    test::WriteFile(dir / "file", "x");
    const test::ChildResult blocked = test::RunChild(
        test::ChildOptions({QUARNEL_MAKE_MSGBASE, "-q", (dir / "file" / "sub").string()}));
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("Not a directory"), std::string::npos) << blocked.err;
}

}  // namespace
}  // namespace quarnel
