#include "engine/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

// Every byte goes to its character and back, whichever way the lookup takes.
TEST(Cp437Test, EveryByteComesBackFromItsCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        EXPECT_EQ(Cp437ByteOf(Cp437ToUnicode(c)), byte) << byte;
        std::string back;
        ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(std::string(1, static_cast<char>(c))), &back));
        EXPECT_EQ(back, std::string(1, static_cast<char>(c))) << byte;
    }
}

// Characters the code page lacks, at the edges of the ranges it maps: the control
// characters and DEL stand for symbols there, so their own code points have no byte.
TEST(Cp437Test, CharactersWithoutAByteAreRefused) {
    for (const char32_t c :
         {U'\x01', U'\x1F', U'\x7F', U'\x80', U'\u00C0', U'\u2301', U'\uFFFF', U'\U00010000'}) {
        EXPECT_EQ(Cp437ByteOf(c), -1) << static_cast<unsigned>(c);
    }
    std::string bytes;
    EXPECT_FALSE(Utf8ToCp437("a\x7F", &bytes));
}

}  // namespace
}  // namespace quarnel
