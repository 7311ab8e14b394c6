/*
 * Runs two tables through the same 300-key fill twice, one keyed by numbers that all collide and
 * one by string views, and clears both after each round so that the second shows they can be
 * reused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/syntax/flat_table.hpp"

namespace {

using quorv::web::syntax::FlatTable;

// Keys that all land in one slot: every look-up probes past the others.
struct SameSlot {
    std::size_t operator()(std::uint32_t) const { return 7; }
};

TEST(WebFlatTable, KeepsEveryEntryThroughGrowthAndEmptiesForReuse) {
    FlatTable<std::uint32_t, std::uint32_t, SameSlot> colliding;
    FlatTable<std::string_view, std::uint16_t, std::hash<std::string_view>> names;
    std::vector<std::string> texts;
    // The keys of `names` are views into these strings, so the vector is filled before any view is
    // taken and outlives its use.
    for (std::uint32_t k = 0; k < 300; ++k) texts.push_back("name" + std::to_string(k));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(colliding.find(5), nullptr);
        EXPECT_FALSE(names.contains("name5"));
        for (std::uint32_t k = 0; k < 300; ++k) {
            colliding[k * 3] = k + 1;
            // The result is right only if a new entry starts at zero: in round 1, key 1 must give
            // 2, where a leftover 1 would give 3.
            names[texts[k]] |= static_cast<std::uint16_t>(k + round);
        }
        colliding[0] = 99;  // an existing key is overwritten, not added
        for (std::uint32_t k = 0; k < 300; ++k) {
            ASSERT_NE(colliding.find(k * 3), nullptr) << k;
            EXPECT_EQ(*colliding.find(k * 3), k == 0 ? 99 : k + 1);
            EXPECT_EQ(colliding.find(k * 3 + 1), nullptr);
            ASSERT_TRUE(names.contains(texts[k])) << k;
            EXPECT_EQ(*names.find(texts[k]), static_cast<std::uint16_t>(k + round));
        }
        colliding.clear();
        names.clear();
    }
}

}  // namespace
