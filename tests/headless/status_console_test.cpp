// The terminal's live line names the file as it is on disk, its middle left out where the
// terminal is too narrow.
#include "headless/status_console.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

struct ShortenCase {
    const char* name;
    std::string text;
    std::size_t columns;
    std::string shown;
};

const ShortenCase kShortenCases[] = {
    {"fits", "/srv/fido/Area.sqd", 18, "/srv/fido/Area.sqd"},
    {"one_too_long", "/srv/fido/Area.sqd", 17, "/srv/fid\u2026Area.sqd"},
    {"end_keeps_the_name", "/var/spool/fido/echomail/zone2/Linux_Users.SQD", 24,
     "/var/spool/\u2026ux_Users.SQD"},
    {"utf8_counts_as_one", "/m\u00fcll/\u00e4rger/\u00fcber.sqd", 10, "/m\u00fcl\u2026r.sqd"},
    // A Latin-1 byte is one column of its own and never loses a neighbour.
    {"latin1_bytes", "/mail/\xc4rea/\xe4\xe4\xe4.sqd", 10, "/mai\u2026\xe4.sqd"},
    {"cut_sequence_at_the_end", "/abc/\xe2\x82", 5, "/a\u2026/\xe2\x82"},
    {"one_column", "/srv/fido/Area.sqd", 1, "\u2026"},
    {"no_room", "/srv/fido/Area.sqd", 0, ""},
    {"empty", "", 0, ""},
};

TEST(ShortenMiddle, KeepsTheStartAndTheFileName) {
    for (const ShortenCase& c : kShortenCases)
        EXPECT_EQ(ShortenMiddle(c.text, c.columns), c.shown) << c.name;
}

}  // namespace
}  // namespace quarnel
