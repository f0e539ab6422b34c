// A text's placeholders are filled in one pass, whatever the values hold.
#include "engine/file_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

TEST(FillIn, FillsEachPlaceholderOnceWhateverTheValuesHold) {
    EXPECT_EQ(FillIn("Nur %1 von %2 gestartet", {"1", "4"}), "Nur 1 von 4 gestartet");
    EXPECT_EQ(FillIn("%2 vor %1", {"a", "b"}), "b vor a");
    // A value that looks like a placeholder stays as it is.
    EXPECT_EQ(FillIn("%1 und %2", {"%2", "x"}), "%2 und x");
    // A placeholder without a value, a lone or trailing percent sign stay.
    EXPECT_EQ(FillIn("%1 %3 100% %", {"a"}), "a %3 100% %");
    EXPECT_EQ(FillIn("%0%1", {"a"}), "%0a");
}

}  // namespace
}  // namespace quarnel
