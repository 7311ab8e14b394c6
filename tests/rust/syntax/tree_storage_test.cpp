#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rust/syntax/parse_tree.hpp"
#include "rust/syntax/tree_storage.hpp"

namespace quorv::rust::syntax {
namespace {

std::string functions(int count) {
    std::string out;
    for (int index = 0; index < count; ++index)
        out += fmt::format(
            "fn f{0}(a: u32) -> u32 {{ let b = a + {0}; if b > 3 {{ b * 2 }} else {{ g(b, [1, 2]) }} }}\n", index);
    return out;
}

// The same records reached from the root in the same order.
bool same_tree(const ParsedTree& a, const ParsedTree& b) {
    if (a.node_count() != b.node_count()) return false;
    std::vector<std::uint32_t> pending{a.root};
    if (a.root != b.root) return false;
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        const NodeRecord& x = a.node(id);
        const NodeRecord& y = b.node(id);
        if (a.kind(id) != b.kind(id) || x.start != y.start || x.end != y.end || x.parent != y.parent ||
            x.slot != y.slot || x.field != y.field || x.named != y.named || x.child_count != y.child_count)
            return false;
        for (std::uint32_t index = 0; index < x.child_count; ++index) {
            if (a.child(id, index) != b.child(id, index)) return false;
            pending.push_back(a.child(id, index));
        }
    }
    return true;
}

// Trees are carved from blocks shared by the trees a thread made: each must
// stay whole while others are made, refused and dropped around it, across
// blocks, for a tree larger than a block, and on other threads.
TEST(RustTreeStorage, TreesStayWholeWhileOthersComeAndGo) {
    const std::string small = functions(400);
    const std::string large = functions(16000);
    const std::string refused = functions(3) + "fn broken( {\n";
    const ParsedTree small_tree = *parse_rust_tree(small);
    const ParsedTree large_tree = *parse_rust_tree(large);
    std::vector<std::optional<ParsedTree>> kept;
    for (int round = 0; round < 44; ++round) {
        auto tree = parse_rust_tree(round == 20 ? large : small);
        ASSERT_TRUE(tree);
        EXPECT_FALSE(parse_rust_tree(refused));
        // Every other tree goes at once.
        if (round % 2 == 0) kept.push_back(std::move(*tree));
    }
    // Another thread drops the first trees and makes its own.
    std::vector<ParsedTree> theirs;
    std::thread other([&] {
        for (std::size_t index = 0; index < 5; ++index) kept[index].reset();
        for (int round = 0; round < 10; ++round) theirs.push_back(*parse_rust_tree(small));
    });
    other.join();
    for (int round = 0; round < 10; ++round) ASSERT_TRUE(parse_rust_tree(small));
    for (std::size_t index = 5; index < kept.size(); ++index)
        EXPECT_TRUE(same_tree(*kept[index], index == 10 ? large_tree : small_tree)) << index;
    for (const ParsedTree& tree : theirs) EXPECT_TRUE(same_tree(tree, small_tree));
}

// An array that outgrows the rest of its block moves whole, mid-way, to a
// fresh one, and a shrink followed by more records keeps the earlier ones;
// regions finished before stay as they were.
TEST(RustTreeStorage, ArraysMoveWholeWhenTheirBlockIsFull) {
    TreeArray<std::uint32_t> values;
    for (std::uint32_t value = 0; value < 1000; ++value) values.push_back(value);
    const TreeRegion first = values.finish();
    // Past a 32 MiB block, without reserving first.
    const std::uint32_t count = 12'000'000;
    for (std::uint32_t value = 0; value < count; ++value) values.push_back(value * 3);
    values.shrink_to(count / 2);
    for (std::uint32_t value = count / 2; value < count; ++value) values.push_back(value * 3);
    ASSERT_EQ(values.size(), count);
    const TreeRegion second = values.finish();
    const auto* a = static_cast<const std::uint32_t*>(first.data);
    const auto* b = static_cast<const std::uint32_t*>(second.data);
    for (std::uint32_t value = 0; value < 1000; ++value) ASSERT_EQ(a[value], value);
    for (std::uint32_t value = 0; value < count; ++value) ASSERT_EQ(b[value], value * 3) << value;
    EXPECT_NE(first.owner, second.owner);
}

}  // namespace
}  // namespace quorv::rust::syntax
