#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dupes/matching/clustering.hpp"

namespace quorv::dupes {
namespace {

DuplicateUnit unit(std::string path, std::uint64_t tokens, std::uint64_t start_line = 1) {
    DuplicateUnit result;
    result.path = std::move(path);
    result.name = "f";
    result.token_ids.assign(tokens, 0);
    result.start_line = start_line;
    result.end_line = start_line + 5;
    return result;
}

std::vector<CloneCluster> cluster(const std::vector<DuplicateUnit>& units, const std::vector<DuplicateLink>& links,
                                  const std::unordered_set<std::uint64_t>& forced = {}) {
    const ClusteringContext context{units, forced, nullptr};
    return union_clusters(links, context);
}

TEST(Clustering, GroupsByUnionFindWithLinksInOrder) {
    std::vector<DuplicateUnit> units;
    for (int i = 0; i < 9; ++i) units.push_back(unit("m" + std::to_string(i) + ".py", 100 - i));
    const std::vector<DuplicateLink> links = {{1, 6, 1.0, CloneCategory::Exact},
                                              {4, 6, 1.0, CloneCategory::Exact},
                                              {4, 8, 1.0, CloneCategory::Exact},
                                              {2, 3, 1.0, CloneCategory::Exact}};
    const std::vector<CloneCluster> clusters = cluster(units, links);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].members.size(), 4u);
    EXPECT_EQ(clusters[0].members[0].path, "m1.py");
    EXPECT_EQ(clusters[0].links.size(), 3u);
    EXPECT_EQ(clusters[1].members.size(), 2u);
    EXPECT_TRUE(cluster(units, {}).empty());
}

TEST(Clustering, DuplicatedTokensAndCategories) {
    std::vector<DuplicateUnit> units = {unit("a.py", 70), unit("b.py", 80), unit("c.py", 90)};
    std::vector<CloneCluster> clusters = cluster(
        units,
        {{0, 1, 1.0, CloneCategory::Exact}, {0, 2, 1.0, CloneCategory::Exact}, {1, 2, 1.0, CloneCategory::Exact}});
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].duplicated_tokens, 150u);
    EXPECT_EQ(clusters[0].category, "exact");

    units = {unit("a.py", 90), unit("b.py", 100)};
    clusters = cluster(units, {{0, 1, 0.75, CloneCategory::NearMiss}});
    EXPECT_EQ(clusters[0].duplicated_tokens, 68u);  // 142.5 - 75 = 67.5, away from zero
    EXPECT_EQ(clusters[0].similarity_min, 0.75);
    EXPECT_EQ(clusters[0].similarity_max, 0.75);

    clusters = cluster(units, {{0, 1, 0.75, CloneCategory::NearMiss}}, {1});
    EXPECT_EQ(clusters[0].duplicated_tokens, 68u);  // the forced original adds and subtracts nothing
    EXPECT_EQ(clusters[0].members[1].path, "b.py");
    EXPECT_TRUE(clusters[0].members[1].forced);

    units = {unit("a.py", 100), unit("b.py", 100), unit("c.py", 100)};
    clusters = cluster(units, {{0, 1, 1.0, CloneCategory::Exact}, {1, 2, 0.85, CloneCategory::NearMiss}});
    EXPECT_EQ(clusters[0].category, "near-miss");
    EXPECT_EQ(clusters[0].similarity_min, 0.85);
    EXPECT_EQ(clusters[0].similarity_max, 1.0);
    EXPECT_EQ(clusters[0].duplicated_tokens, 185u);  // 100 + 100 + 85 - 100
}

TEST(Clustering, MemberAndClusterOrders) {
    // The forced member comes last though its path sorts first.
    std::vector<DuplicateUnit> units = {unit("a.py", 100), unit("z.py", 100), unit("m.py", 100, 9),
                                        unit("m.py", 100, 3)};
    std::vector<CloneCluster> clusters = cluster(
        units,
        {{0, 1, 1.0, CloneCategory::Exact}, {0, 2, 1.0, CloneCategory::Exact}, {0, 3, 1.0, CloneCategory::Exact}}, {0});
    std::vector<std::string> order;
    for (const CloneMember& member : clusters[0].members)
        order.push_back(member.path + ":" + std::to_string(member.start_line));
    EXPECT_EQ(order, (std::vector<std::string>{"m.py:3", "m.py:9", "z.py:1", "a.py:1"}));

    // Equal size and similarity: the first member's path decides.
    units = {unit("q.py", 100), unit("r.py", 100), unit("b.py", 100), unit("c.py", 100)};
    clusters = cluster(units, {{0, 1, 1.0, CloneCategory::Exact}, {2, 3, 1.0, CloneCategory::Exact}});
    EXPECT_EQ(clusters[0].members[0].path, "b.py");
}

TEST(Clustering, AllowlistNeedsOneEntryForBothPaths) {
    std::vector<DuplicateUnit> units = {unit("gen/a.py", 100), unit("gen/b.py", 100), unit("src/c.py", 100)};
    Allowlist allowlist;
    allowlist.push_back(*support::compile_path_globs({"gen/**"}));
    allowlist.push_back(*support::compile_path_globs({"src/**"}));
    const std::vector<DuplicateLink> links = {{0, 1, 1.0, CloneCategory::Exact}, {0, 2, 1.0, CloneCategory::Exact}};
    const std::vector<DuplicateLink> kept = filter_allowlisted_links(links, allowlist, units);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].unit_b, 2u);
}

}  // namespace
}  // namespace quorv::dupes
