#include "rust/rust_finding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorv::rust {
namespace {

// Enough findings that the sort is split between workers, with many equal
// keys whose messages tell them apart, runs of one path, and one path
// spelled in ways that name the same components.
std::vector<RustFinding> shuffled_findings() {
    const std::vector<std::string> separators{"/", "//", "/./"};
    std::vector<RustFinding> findings;
    for (int index = 0; index < 5000; ++index) {
        const int spread = (index * 7919) % 97;
        std::optional<std::uint64_t> line;
        if (spread % 5 != 0) line = static_cast<std::uint64_t>(spread % 13);
        const std::string& separator = separators[static_cast<std::size_t>(index / 7 % 3)];
        findings.push_back(
            new_rust_finding(line, "finding " + std::to_string(index), spread % 2 == 0 ? "RSL103" : "RSH001",
                             "crates/c" + std::to_string(index / 3 % 11) + separator + "src/lib.rs", "fix it"));
    }
    return findings;
}

TEST(RustFindingOrder, SortIsStableByPathLineAndCode) {
    std::vector<RustFinding> findings = shuffled_findings();
    std::vector<RustFinding> expected = findings;
    std::stable_sort(expected.begin(), expected.end(), [](const RustFinding& a, const RustFinding& b) {
        return finding_sort_key(a) < finding_sort_key(b);
    });
    sort_findings(findings);
    EXPECT_EQ(findings, expected);
}

TEST(RustFindingOrder, PartsJoinInTheirOrderThenSortAndAreEmptied) {
    const std::vector<RustFinding> all = shuffled_findings();
    std::vector<RustFinding> expected = all;
    sort_findings(expected);
    std::vector<std::vector<RustFinding>> parts(4);
    parts[0].assign(all.begin(), all.begin() + 1200);
    parts[2].assign(all.begin() + 1200, all.begin() + 1201);
    parts[3].assign(all.begin() + 1201, all.end());
    std::vector<std::vector<RustFinding>*> handles;
    for (std::vector<RustFinding>& part : parts) handles.push_back(&part);
    EXPECT_EQ(join_sorted_findings(handles), expected);
    for (const std::vector<RustFinding>& part : parts) EXPECT_TRUE(part.empty());
}

TEST(RustFindingOrder, SortOfNoneOrOneKeepsThem) {
    std::vector<RustFinding> none;
    sort_findings(none);
    EXPECT_TRUE(none.empty());
    std::vector<RustFinding> one{new_rust_finding(3, "one", "RSL103", "src/lib.rs", "fix it")};
    const std::vector<RustFinding> kept = one;
    sort_findings(one);
    EXPECT_EQ(one, kept);
}

// Runs of alike paths are numbered from 0 in order, a path met again after
// another starting a run of its own; long lists are split between workers
// without a run breaking at the seams.
TEST(RustFindingOrder, RunsOfAlikePathsAreNumberedInOrder) {
    const struct {
        std::vector<std::string> paths;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {{}, {}},
        {{"a"}, {0}},
        {{"a", "a", "b", "a", "a/b", "a/b"}, {0, 0, 1, 2, 3, 3}},
        {{"", "", "x"}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        const auto path_at = [&](std::size_t index) -> const std::string& { return c.paths[index]; };
        EXPECT_EQ(path_run_numbers(c.paths.size(), path_at), c.expected);
    }
    std::vector<std::string> paths;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t index = 0; index < 20000; ++index) {
        paths.push_back("crates/c" + std::to_string(index / 7) + "/src/lib.rs");
        expected.push_back(index / 7);
    }
    EXPECT_EQ(path_run_numbers(paths.size(), [&](std::size_t index) -> const std::string& { return paths[index]; }),
              expected);
}

}  // namespace
}  // namespace quorv::rust
