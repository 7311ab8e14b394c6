/*
 * Checks that sort_faults orders by path, then line, column and code, and keeps faults that agree
 * on all four in their input order. A short list spells the order out, while two long ones check
 * ties and a single misplaced pair. The message takes no part in the order, so the tests use it to
 * tell equal faults apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/fault_order.hpp"

namespace quorv::model {
namespace {

Fault fault(std::string code, std::string path, std::optional<std::uint32_t> line = std::nullopt,
            std::optional<std::uint32_t> column = std::nullopt) {
    Fault fault;
    fault.code = std::move(code);
    fault.path = std::move(path);
    fault.line = line;
    fault.column = column;
    return fault;
}

TEST(FaultOrder, SortsByPathLineColumnAndCodeStably) {
    // Lines compare as numbers, so 3 comes before 10, and an absent column comes before a present
    // one.
    std::vector<Fault> faults{fault("QFA001", "b.py", 1, 0), fault("QFH002", "a.py", 3, 1), fault("QFA002", "a.py", 3),
                              fault("QFA001", "a.py", 3, 1), fault("QFA001", "a.py", 10, 0)};
    faults[3].message = "first";
    faults.push_back(faults[3]);
    faults.back().message = "second";
    sort_faults(faults);
    std::vector<std::string> order;
    for (const Fault& item : faults)
        order.push_back(fmt::format("{} {}:{}:{} {}", item.code, item.path, item.line.value_or(0),
                                    item.column ? std::to_string(*item.column) : "-", item.message));
    EXPECT_THAT(order, ::testing::ElementsAre("QFA002 a.py:3:- ", "QFA001 a.py:3:1 first", "QFA001 a.py:3:1 second",
                                              "QFH002 a.py:3:1 ", "QFA001 a.py:10:0 ", "QFA001 b.py:1:0 "));
}

// Large enough to sort on several workers: equal places keep their input
// order, whichever worker sorted them.
TEST(FaultOrder, ManyTiesKeepTheirInputOrder) {
    std::vector<Fault> faults;
    for (std::uint32_t index = 0; index < 20000; ++index) {
        // Two codes, two paths and five lines give only 20 distinct places for 20000 faults, so
        // each place holds hundreds of ties.
        faults.push_back(fault(index % 2 ? "QFA001" : "QFB002", index % 3 ? "a.py" : "b.py", index % 5, 0));
        // Padding to five digits makes text order equal to number order, up to 19999.
        faults.back().message = fmt::format("{:05}", index);
    }
    sort_faults(faults);
    for (std::size_t index = 1; index < faults.size(); ++index) {
        const Fault& left = faults[index - 1];
        const Fault& right = faults[index];
        ASSERT_FALSE(fault_before(right, left)) << index;
        // Neither fault precedes the other, so they tie and the earlier input must come first.
        if (!fault_before(left, right)) {
            ASSERT_LT(left.message, right.message) << index;
        }
    }
}

// A long list in order but for one neighbouring pair is checked in
// stretches: the pair is found wherever it falls, a stretch's first place
// included.
TEST(FaultOrder, OneOutOfPlacePairInALongListIsSorted) {
    for (std::size_t swapped : {std::size_t{1}, std::size_t{4096}, std::size_t{4097}, std::size_t{9999}}) {
        std::vector<Fault> faults;
        for (std::uint32_t index = 0; index < 10000; ++index) faults.push_back(fault("QFA001", "a.py", index + 1, 0));
        std::swap(faults[swapped - 1], faults[swapped]);
        sort_faults(faults);
        for (std::uint32_t index = 0; index < faults.size(); ++index)
            ASSERT_EQ(faults[index].line, index + 1) << "pair at " << swapped;
    }
}

}  // namespace
}  // namespace quorv::model
