#include "engine/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace quarnel {
namespace {

// A block freed is the next one of its size, whichever size within its power of two is
// asked for; released, it is not handed out again.
TEST(LargeMemory, FreedBlocksComeBackForTheNextOfTheirSize) {
    ReleaseKeptBlocks();
    void* first = AllocateBlock(100 << 10);
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, 128 << 10);  // the whole power of two is there
    FreeBlock(first, 100 << 10);
    void* again = AllocateBlock(120 << 10);
    EXPECT_EQ(again, first);
    void* other_size = AllocateBlock(200 << 10);
    EXPECT_NE(other_size, first);
    FreeBlock(again, 120 << 10);
    FreeBlock(other_size, 200 << 10);
    ReleaseKeptBlocks();

    void* large = AllocateBlock(kLargeBlock + 1);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % kLargeBlock, 0u) << "whole pages";
    std::memset(large, 2, 2 * kLargeBlock);
    FreeBlock(large, kLargeBlock + 1);
}

// A vector whose storage moves from the heap to kept blocks to large blocks and back keeps
// its elements.
TEST(LargeMemory, VectorKeepsItsElementsAcrossTheSizes) {
    LargeVector<std::uint64_t> values;
    for (std::uint64_t i = 0; i < (std::uint64_t{3} << 20) / 8 * 2; ++i) values.push_back(i * 7);
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], i * 7) << i;
    values.resize(1000);
    values.shrink_to_fit();
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], i * 7) << i;
}

}  // namespace
}  // namespace quarnel
