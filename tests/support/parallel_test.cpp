#include "support/parallel.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

// Texts long enough to live on the heap, so a lost or doubled move shows.
std::string item(std::size_t part, std::size_t index) {
    return "part " + std::to_string(part) + " item " + std::to_string(index) + " of a joined list";
}

TEST(JoinInParallel, KeepsPartOrderAndEmptiesTheParts) {
    // Empty parts among them, and enough items to span many pages.
    const std::vector<std::size_t> sizes{0, 3, 0, 20000, 1, 0, 7000, 0};
    std::vector<std::vector<std::string>> parts(sizes.size());
    std::vector<std::string> expected;
    for (std::size_t part = 0; part < sizes.size(); ++part) {
        for (std::size_t index = 0; index < sizes[part]; ++index) {
            parts[part].push_back(item(part, index));
            expected.push_back(item(part, index));
        }
    }
    std::vector<std::vector<std::string>*> pointers;
    for (auto& part : parts) pointers.push_back(&part);
    EXPECT_EQ(join_in_parallel<std::string>(pointers), expected);
    for (const auto& part : parts) EXPECT_TRUE(part.empty());
}

TEST(JoinInParallel, JoinsNothing) {
    std::vector<std::vector<std::string>*> none;
    EXPECT_TRUE(join_in_parallel<std::string>(none).empty());
    std::vector<std::string> empty;
    std::vector<std::vector<std::string>*> only_empty{&empty, &empty};
    EXPECT_TRUE(join_in_parallel<std::string>(only_empty).empty());
}

TEST(OrderedParallelMapHeaviestFirst, EachResultStaysWithItsInputWhateverTheWeights) {
    // Ties, a heavy input last and more inputs than workers.
    std::vector<std::size_t> weights{5, 1, 5, 0, 9, 1, 1, 2};
    for (std::size_t i = 0; i < 300; ++i) weights.push_back(i % 7);
    weights.push_back(1000);
    std::vector<std::size_t> indices(weights.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    const std::vector<std::string> results = ordered_parallel_map_heaviest_first(
        std::span<const std::size_t>(indices), [&](std::size_t index) { return weights[index]; },
        [](std::size_t index) { return item(index, index); });
    ASSERT_EQ(results.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(results[i], item(i, i));
    EXPECT_TRUE(ordered_parallel_map_heaviest_first(
                    std::span<const std::size_t>(), [](std::size_t) { return std::size_t{0}; },
                    [](std::size_t index) { return item(index, index); })
                    .empty());
}

}  // namespace
}  // namespace quorv::support
