#include <cstddef>
#include <limits>

#include <gtest/gtest.h>

#include "platform/heap_tuning.hpp"

namespace quorv::platform {
namespace {

// Every byte of a block holds what was written to it, whether its pages were
// faulted in ahead (in ranges that may start or end mid-page, or run past
// its end) or as they were written.
TEST(FreshTextBlock, HoldsEveryByteWrittenWhateverWasFaultedInAhead) {
    struct Case {
        std::size_t bytes;
        std::size_t populate_begin;
        std::size_t populate_end;
    };
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {4097, 4095, 4097},
        {4097, 4097, 0},
        {megabyte, 3, megabyte + 4096},
        {3 * megabyte + 5, megabyte + 1, 2 * megabyte - 1},
    };
    for (const Case& c : cases) {
        const auto block = FreshTextBlock::reserve(c.bytes);
        ASSERT_NE(block, nullptr) << c.bytes;
        EXPECT_EQ(block->size(), c.bytes);
        block->populate(c.populate_begin, c.populate_end);
        for (std::size_t i = 0; i < c.bytes; ++i) block->data()[i] = static_cast<char>(i % 251);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.bytes; ++i) wrong += block->data()[i] != static_cast<char>(i % 251);
        EXPECT_EQ(wrong, 0U) << c.bytes;
    }
}

TEST(FreshTextBlock, NoBlockWhereNoAddressSpaceIsGranted) {
    EXPECT_EQ(FreshTextBlock::reserve(std::numeric_limits<std::size_t>::max()), nullptr);
    EXPECT_EQ(FreshTextBlock::reserve(std::numeric_limits<std::size_t>::max() / 2), nullptr);
}

}  // namespace
}  // namespace quorv::platform
