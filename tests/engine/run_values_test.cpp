#include "engine/run_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel {
namespace {

// A run over two million missing bases must not keep two million texts: the first
// kMaxKeptWarnings stay, the rest are counted in one line that comes last; the run's error
// is kept whatever the number.
TEST(OutcomeRecord, KeepsTheFirstWarningsTheErrorAndALineForTheRest) {
    struct Case {
        const char* name;
        std::size_t warnings;
        std::string omitted_line;  // the last of the outcome's warnings, if any
    };
    const Case cases[] = {
        {"within_the_bound", kMaxKeptWarnings, ""},
        {"one_beyond", kMaxKeptWarnings + 1, "… und 1 weitere Warnung"},
        {"far_beyond", 2000000, "… und 1999000 weitere Warnungen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeRecord record;
        for (std::size_t i = 0; i < c.warnings; ++i) {
            if (i == 10) record.SetError("Fehler");
            record.AddWarning("w" + std::to_string(i));
        }
        // An error after the bound is kept too.
        record.SetError("Fehler am Ende");
        const RunOutcome outcome = record.Get();
        const std::size_t omitted = c.warnings - kMaxKeptWarnings;
        EXPECT_EQ(outcome.omitted_warnings, omitted);
        ASSERT_EQ(outcome.warnings.size(), kMaxKeptWarnings + 2 + (omitted > 0 ? 1 : 0));
        EXPECT_EQ(outcome.warnings[9], "w9");
        EXPECT_EQ(outcome.warnings[10], "Fehler");
        EXPECT_EQ(outcome.warnings[kMaxKeptWarnings], "w999");
        EXPECT_EQ(outcome.warnings[kMaxKeptWarnings + 1], "Fehler am Ende");
        if (omitted > 0) {
            EXPECT_EQ(outcome.warnings.back(), c.omitted_line);
        }
        EXPECT_EQ(outcome.error, "Fehler am Ende");

        record.Reset();
        record.AddWarning("after reset");
        EXPECT_EQ(record.Get().warnings, std::vector<std::string>{"after reset"});
    }
}

}  // namespace
}  // namespace quarnel
