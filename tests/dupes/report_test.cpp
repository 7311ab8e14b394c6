/*
 * Pins down how two clone members are compared line by line and how a finished report becomes text
 * or JSON. Most diff tests build numbered lines by hand; one starts from file contents and
 * clusters to cover trimming. The rendering tests fill in a DupesReport directly, with clusters
 * from cluster_of, so the expected wording, rounding and truncation don't depend on the search for
 * duplicates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dupes/member_diffs.hpp"
#include "dupes/report_rendering.hpp"

namespace quorv::dupes {
namespace {

// Numbers run on from first without gaps, so lines_of(40, {"x", "q", "z"}) puts "q" at 41. The
// list is taken by value because its strings are moved out.
MemberLines lines_of(std::uint64_t first, std::vector<std::string> texts) {
    MemberLines lines;
    for (std::string& text : texts) lines.emplace_back(first++, std::move(text));
    return lines;
}

// Leaves out the line number, so a test that cares about it has to look at diff.lines itself.
std::vector<std::string> rendered(const MemberDiff& diff) {
    std::vector<std::string> out;
    for (const DiffLine& line : diff.lines) out.push_back(std::to_string(line.member) + ":" + line.text);
    return out;
}

TEST(MemberDiffs, DifferingLinesInGapOrder) {
    MemberDiff diff = diff_member_lines(lines_of(1, {"x", "y", "z"}), lines_of(40, {"x", "q", "z"}));
    EXPECT_EQ(rendered(diff), (std::vector<std::string>{"0:y", "1:q"}));
    EXPECT_EQ(diff.lines[1].line, 41u);
    EXPECT_FALSE(diff.identical);

    // With no line in common, both sides form a single gap, and member 0's lines come before
    // member 1's.
    diff = diff_member_lines(lines_of(1, {"a", "b"}), lines_of(1, {"c", "d", "e"}));
    EXPECT_EQ(rendered(diff), (std::vector<std::string>{"0:a", "0:b", "1:c", "1:d", "1:e"}));

    diff = diff_member_lines(lines_of(1, {"a", "b"}), lines_of(7, {"a", "b"}));
    EXPECT_TRUE(diff.identical);
    EXPECT_TRUE(diff.lines.empty());
}

TEST(MemberDiffs, TwelveLinesAreKept) {
    std::vector<std::string> six{"1", "2", "3", "4", "5", "6"};
    std::vector<std::string> other{"a", "b", "c", "d", "e", "f"};
    MemberDiff diff = diff_member_lines(lines_of(1, six), lines_of(1, other));
    EXPECT_EQ(diff.lines.size(), 12u);
    EXPECT_EQ(diff.omitted_lines, 0u);
    // Six against seven unlike lines make 13 differing ones: twelve are kept and one is merely
    // counted.
    other.push_back("g");
    diff = diff_member_lines(lines_of(1, six), lines_of(1, other));
    EXPECT_EQ(diff.lines.size(), 12u);
    EXPECT_EQ(diff.omitted_lines, 1u);
}

TEST(MemberDiffs, TrimmedNonBlankLinesOfTheFile) {
    std::vector<DupesFile> files = {
        DupesFile{"a.py", "a.py", "def f():\n    x = 1\n\n    return x\n", Language::Python},
        DupesFile{"b.py", "b.py", "# head\ndef f():\r\n  x = 1\r\n  return x  \n", Language::Python},
    };
    CloneCluster cluster;
    cluster.members = {CloneMember{"python", "a.py", "f", 1, 4, 60, false, false},
                       CloneMember{"python", "b.py", "f", 2, 4, 60, false, false}};
    std::vector<CloneCluster> clusters{cluster, cluster};
    // The last argument limits how many clusters get a diff, counted from the front, so the
    // second, equal cluster stays without one.
    attach_member_diffs(clusters, files, 1);
    ASSERT_TRUE(clusters[0].diff);
    EXPECT_TRUE(clusters[0].diff->identical);
    EXPECT_FALSE(clusters[1].diff);
}

// Needs at least two members, since the one link joins indexes 0 and 1.
CloneCluster cluster_of(std::size_t members, double low, double high) {
    CloneCluster cluster;
    cluster.category = "near-miss";
    cluster.similarity_min = low;
    cluster.similarity_max = high;
    cluster.duplicated_tokens = 68;
    for (std::size_t i = 0; i < members; ++i)
        cluster.members.push_back(CloneMember{"python", "m" + std::to_string(i) + ".py", "f", 1, 9, 60, false, false});
    cluster.links.push_back({0, 1, low, "near-miss"});
    return cluster;
}

TEST(DupesReport, TextLines) {
    DupesReport report;
    // A language with no units is left out of the text's summary line, whereas the JSON keeps its
    // zero.
    report.unit_counts = {{"python", 0}, {"rust", 12}};
    EXPECT_EQ(render_dupes_text(report, 30),
              "quorv dupes: 0 duplicated-code clusters (advisory; duplicated-code findings to review, not quorv check "
              "failures)\nanalysed rust 12 units; 0 allowlisted pairs hidden; 0 contract-exempt members hidden\n"
              "no duplicated code found\n");

    report.since = "HEAD~1";
    // The 15 members show as m0 to m11 plus "3 more". A low and high of 0.875 print as a single
    // 0.88, and 0.999 and 1.0 both round to 1.00, so they too appear as one figure, not as a
    // range.
    report.clusters = {cluster_of(15, 0.8, 1.0), cluster_of(2, 0.875, 0.875), cluster_of(2, 0.999, 1.0)};
    report.clusters[1].members[0].forced = true;
    report.clusters[1].members[0].changed = true;
    report.clusters[1].diff = MemberDiff{0, 1, false, {{0, 3, "x = 1"}, {1, 4, "y = 2"}}, 2};
    report.clusters[2].diff = MemberDiff{};
    const std::string text = render_dupes_text(report, 3);
    EXPECT_NE(text.find(" changed since HEAD~1 (advisory"), std::string::npos);
    EXPECT_NE(text.find("  1. near-miss sim 0.80-1.00, ~68 duplicated tokens, 15 members\n"), std::string::npos);
    EXPECT_NE(text.find("     m11.py:1-9 f (60 tokens)\n     ... 3 more members (see --json)\n"), std::string::npos);
    EXPECT_NE(text.find("  2. near-miss sim 0.88, ~68"), std::string::npos);
    EXPECT_NE(text.find("     m0.py:1-9 f (60 tokens) [forced] [changed]\n"), std::string::npos);
    EXPECT_NE(text.find("     diff m0.py:1-9 vs m1.py:1-9\n       - 3: x = 1\n       + 4: y = 2\n"
                        "       ... 2 more differing lines\n"),
              std::string::npos);
    EXPECT_NE(text.find("  3. near-miss sim 1.00, ~68"), std::string::npos);
    EXPECT_NE(text.find("     diff m0.py:1-9 vs m1.py:1-9: no differing lines\n"), std::string::npos);
    // Three clusters fit the limit of 3 exactly, so no closing line about further ones may appear.
    EXPECT_EQ(text.find("more clusters"), std::string::npos);

    const std::string shortened = render_dupes_text(report, 1);
    EXPECT_TRUE(shortened.ends_with("... 2 more clusters (use --top)\n"));
}

TEST(DupesReport, JsonDocument) {
    DupesReport report;
    report.unit_counts = {{"python", 2}, {"svelte", 0}};
    // With a limit of 1 the second cluster is dropped from the array but still counted in
    // total_clusters.
    report.clusters = {cluster_of(2, 0.9063, 0.9063), cluster_of(2, 1.0, 1.0)};
    report.clusters[0].diff = MemberDiff{0, 1, true, {}, 0};
    auto json = render_dupes_json(report, 1);
    ASSERT_TRUE(json);
    const std::string expected = R"({
  "command": "dupes",
  "advisory": true,
  "since": null,
  "unit_counts": {
    "python": 2,
    "svelte": 0
  },
  "allowlisted_pairs": 0,
  "contract_exempt_members": 0,
  "total_clusters": 2,
  "clusters": [
    {
      "rank": 1,
      "category": "near-miss",
      "similarity_min": 0.9063,
      "similarity_max": 0.9063,
      "duplicated_tokens": 68,
      "members": [
        {
          "language": "python",
          "path": "m0.py",
          "name": "f",
          "start_line": 1,
          "end_line": 9,
          "tokens": 60,
          "changed": false,
          "forced": false
        },
        {
          "language": "python",
          "path": "m1.py",
          "name": "f",
          "start_line": 1,
          "end_line": 9,
          "tokens": 60,
          "changed": false,
          "forced": false
        }
      ],
      "links": [
        {
          "left": 0,
          "right": 1,
          "similarity": 0.9063,
          "category": "near-miss"
        }
      ],
      "diff": {
        "left": 0,
        "right": 1,
        "identical": true,
        "lines": [],
        "omitted_lines": 0
      }
    }
  ]
}
)";
    // The whole document is compared, so key order, indentation and the final newline matter too.
    EXPECT_EQ(*json, expected);
    report.clusters.clear();
    EXPECT_NE(render_dupes_json(report, 30)->find("\"clusters\": []\n}\n"), std::string::npos);
}

}  // namespace
}  // namespace quorv::dupes
