/*
 * Tests LineViews, which splits the bytes of a ByteSource into lines, against reference::Lines.
 * Random byte streams with every kind of line end are fed through ChunkedSource at read sizes from
 * one byte to over a megabyte. A source that fails part way must give only the whole lines read
 * before the failure, plus the error text.
 */
#include "engine/read_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_source.h"
#include "reference.h"

namespace quarnel {
namespace {

using scan_test::ChunkedSource;
using Texts = std::vector<std::string>;

// Lines of every shape: all line ends, LF then CR, runs past 255 bytes (the next byte lost),
// NUL and high bytes, a last line with or without its end.
std::string RandomLines(std::mt19937& random, std::size_t size) {
    static const char* const kEnds[] = {"\r", "\n", "\r\n", "\x1a", "\n\r", ""};
    std::string bytes;
    while (bytes.size() < size) {
        // About one line in six runs 200 to 599 bytes, past the 255-byte limit; the rest stay
        // under 60.
        const std::size_t length = random() % 6 == 0 ? 200 + random() % 400 : random() % 60;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>(random() % 3 == 0 ? random() : 'a' + random() % 26);
        }
        // The empty end lets two runs join into one line, and "\n\r" checks LF followed by CR.
        bytes += kEnds[random() % 6];
    }
    return bytes;
}

// Drains the reader into owned strings; the error text stays empty unless the read failed.
Texts ReadViews(ByteSource& source, std::string* error) {
    LineViews lines(source);
    Texts texts;
    std::string_view line;
    while (lines.Next(&line)) texts.emplace_back(line);
    *error = lines.Failed() ? lines.Error() : "";
    return texts;
}

TEST(LineViews, SplitsByTheLineRuleAtAnyReadSize) {
    std::mt19937 random(12);
    for (int round = 0; round < 8; ++round) {
        // The first four rounds use 3000 bytes, the last four 3 << 20 = 3145728 bytes.
        const std::string bytes = RandomLines(random, round < 4 ? 3000 : 3 << 20);
        const Texts expected = reference::Lines(bytes);
        for (std::size_t chunk : {1u, 7u, 256u, 4096u, (1u << 20) + 3}) {
            // The 3 MiB rounds skip the 1- and 7-byte reads.
            if (chunk < 256 && bytes.size() > 100000) continue;
            ChunkedSource source(bytes, chunk);
            std::string error;
            EXPECT_TRUE(ReadViews(source, &error) == expected)
                << "round " << round << " chunk " << chunk;
            EXPECT_EQ(error, "");
        }
    }
}

TEST(LineViews, ReadErrorKeepsTheWholeLinesBeforeIt) {
    const std::string bytes = "first\r\nsecond\rthird is cut";
    // "first\r\n" is 7 bytes and "second\r" ends at 14, so 6 stops between CR and LF, 7 right
    // after the line end, and 15 and 20 inside the third line.
    for (std::size_t fail_after : {0u, 6u, 7u, 15u, 20u}) {
        for (std::size_t chunk : {1u, 4096u}) {
            ChunkedSource source(bytes, chunk, fail_after);
            std::string error;
            const Texts lines = ReadViews(source, &error);
            Texts expected;
            for (const std::string& line : reference::Lines(bytes.substr(0, fail_after))) {
                expected.push_back(line);
            }
            // A line the error cut short does not count.
            const std::string read = bytes.substr(0, fail_after);
            // For fail_after 15 the read is "first\r\nsecond\rt": the reference gives first,
            // second and t, and t is dropped.
            if (!read.empty() && read.back() != '\r' && read.back() != '\n') expected.pop_back();
            EXPECT_EQ(lines, expected) << "fail after " << fail_after << " chunk " << chunk;
            EXPECT_EQ(error, "Input/output error");
        }
    }
}

}  // namespace
}  // namespace quarnel
