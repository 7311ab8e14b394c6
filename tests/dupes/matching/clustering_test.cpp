/*
 * Checks how links between duplicate units become clusters, with their members, order, category
 * and duplicated token count. Links are first filtered by the allowlist and then joined by
 * union-find. Groups of copies can take a second path that keeps a whole group as one record
 * instead of listing its pairs; the later tests require both paths to give the same clusters and
 * the same hidden counts. Forced units stay in clusters but are counted and ordered differently,
 * and a pair of two forced units is no link.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dupes/matching/clustering.hpp"

namespace quorv::dupes {
namespace {

// The token ids are all zero because just their number matters here: clustering takes the links as
// given and does not compare the tokens.
DuplicateUnit unit(std::string path, std::uint64_t tokens, std::uint64_t start_line = 1) {
    DuplicateUnit result;
    result.path = std::move(path);
    result.name = "f";
    result.token_ids.assign(tokens, 0);
    result.start_line = start_line;
    result.end_line = start_line + 5;
    return result;
}

// A default argument for forced lives until the end of the calling expression, which is long
// enough because the context does not outlast this call.
std::vector<CloneCluster> cluster(const std::vector<DuplicateUnit>& units, const std::vector<DuplicateLink>& links,
                                  const std::unordered_set<std::uint64_t>& forced = {}) {
    const ClusteringContext context{units, forced, nullptr};
    return union_clusters(links, context);
}

TEST(Clustering, GroupsByUnionFindWithLinksInOrder) {
    std::vector<DuplicateUnit> units;
    for (int i = 0; i < 9; ++i) units.push_back(unit("m" + std::to_string(i) + ".py", 100 - i));
    // Units 1 and 8 have no link of their own but meet through 6 and 4, which gives the cluster 1,
    // 4, 6, 8. Units 0, 5 and 7 have no link and so appear in no cluster.
    const std::vector<DuplicateLink> links = {{1, 6, 1.0, CloneCategory::Exact},
                                              {4, 6, 1.0, CloneCategory::Exact},
                                              {4, 8, 1.0, CloneCategory::Exact},
                                              {2, 3, 1.0, CloneCategory::Exact}};
    const std::vector<CloneCluster> clusters = cluster(units, links);
    ASSERT_EQ(clusters.size(), 2u);
    // The larger cluster comes first.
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
    // One member is taken as the original and its tokens are not counted as duplicated: 70 + 80 +
    // 90 - 90 = 150.
    EXPECT_EQ(clusters[0].duplicated_tokens, 150u);
    EXPECT_EQ(clusters[0].category, "exact");

    // Each member weighs its tokens times the similarity of its best link, here 90 * 0.75 = 67.5
    // and 100 * 0.75 = 75.
    units = {unit("a.py", 90), unit("b.py", 100)};
    clusters = cluster(units, {{0, 1, 0.75, CloneCategory::NearMiss}});
    EXPECT_EQ(clusters[0].duplicated_tokens, 68u);  // 142.5 - 75 = 67.5, away from zero
    EXPECT_EQ(clusters[0].similarity_min, 0.75);
    EXPECT_EQ(clusters[0].similarity_max, 0.75);

    // The set holds unit indices, so it is b.py that is forced, the longer of the two.
    clusters = cluster(units, {{0, 1, 0.75, CloneCategory::NearMiss}}, {1});
    EXPECT_EQ(clusters[0].duplicated_tokens, 68u);  // the forced original adds and subtracts nothing
    EXPECT_EQ(clusters[0].members[1].path, "b.py");
    EXPECT_TRUE(clusters[0].members[1].forced);

    units = {unit("a.py", 100), unit("b.py", 100), unit("c.py", 100)};
    // The middle unit has links of 1.0 and 0.85 and counts with the better one. A single near miss
    // is enough to name the whole cluster near-miss.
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
    // The link between b.py and c.py is listed second, so input order alone would put q.py first.
    clusters = cluster(units, {{0, 1, 1.0, CloneCategory::Exact}, {2, 3, 1.0, CloneCategory::Exact}});
    EXPECT_EQ(clusters[0].members[0].path, "b.py");
}

TEST(Clustering, AllowlistNeedsOneEntryForBothPaths) {
    std::vector<DuplicateUnit> units = {unit("gen/a.py", 100), unit("gen/b.py", 100), unit("src/c.py", 100)};
    Allowlist allowlist;
    // Each push adds one separate entry. Both gen paths match the first, so link 0-1 is hidden;
    // gen/a.py and src/c.py match different entries, so link 0-2 stays.
    allowlist.push_back(*support::compile_path_globs({"gen/**"}));
    allowlist.push_back(*support::compile_path_globs({"src/**"}));
    const std::vector<DuplicateLink> links = {{0, 1, 1.0, CloneCategory::Exact}, {0, 2, 1.0, CloneCategory::Exact}};
    const std::vector<DuplicateLink> kept = filter_allowlisted_links(links, allowlist, units);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].unit_b, 2u);
}

// A copy group's pairs spelled out as links must give the clusters and the
// hidden counts that the group itself gives.
struct Copy {
    std::string path;
    std::uint64_t fingerprint = 0;  // equal: exact copies; different: renamed
    bool forced = false;
};

struct CopyGroupCase {
    std::string name;
    std::vector<Copy> units;
    std::vector<std::uint64_t> group;  // ascending indices of the copies
    // Each inner list is one allowlist entry, and a pair is hidden only if a single entry matches
    // both of its paths.
    std::vector<std::vector<std::string>> allowlist;
    std::vector<DuplicateLink> near_misses;  // ascending, never inside the group
};

// Writes clusters as text with their links expanded by cluster_links, so pairs stored in a group
// and pairs stored singly must come out alike, in the same order. A mismatch then shows as a
// readable difference.
std::string describe(const std::vector<CloneCluster>& clusters, std::uint64_t allowlisted) {
    std::string out = fmt::format("allowlisted {}\n", allowlisted);
    for (const CloneCluster& c : clusters) {
        out += fmt::format("{} {}-{} ~{}:", c.category, c.similarity_min, c.similarity_max, c.duplicated_tokens);
        for (const CloneMember& m : c.members) out += " " + m.path + (m.forced ? "*" : "");
        out += "\n ";
        for (const ClusterLink& l : cluster_links(c))
            out += fmt::format(" {}-{}:{}:{}", l.left, l.right, l.similarity, l.category);
        out += "\n";
    }
    return out;
}

TEST(Clustering, CopyGroupsGiveWhatTheirPairsGive) {
    // The forced list may be shorter than the paths; units past its end are unforced.
    auto copies = [](std::vector<std::string> paths, std::vector<std::uint64_t> fingerprints,
                     std::vector<bool> forced = {}) {
        std::vector<Copy> units;
        for (std::size_t i = 0; i < paths.size(); ++i)
            units.push_back({paths[i], fingerprints[i], i < forced.size() && forced[i]});
        return units;
    };
    const std::vector<std::string> five = {"a.py", "b.py", "gen/c.py", "gen/d.py", "lib/e.py"};
    // In the split case, a-c is dropped because both are forced, and a-d, b-c and b-d are each
    // hidden by one entry. That leaves a-b and c-d, so one group yields two parts and three hidden
    // pairs.
    const std::vector<CopyGroupCase> cases = {
        {"exact and renamed", copies(five, {1, 1, 2, 1, 2}), {0, 1, 2, 3, 4}, {}, {}},
        {"all exact", copies(five, {7, 7, 7, 7, 7}), {0, 1, 2, 3, 4}, {}, {}},
        {"some forced", copies(five, {1, 1, 2, 1, 2}, {true, false, true, true, false}), {0, 1, 2, 3, 4}, {}, {}},
        {"one unforced", copies(five, {1, 1, 1, 1, 2}, {true, true, false, true, true}), {0, 1, 2, 3, 4}, {}, {}},
        {"all forced", copies(five, {1, 1, 1, 1, 1}, {true, true, true, true, true}), {0, 1, 2, 3, 4}, {}, {}},
        {"allowlisted part", copies(five, {1, 2, 3, 4, 5}), {0, 1, 2, 3, 4}, {{"gen/**"}}, {}},
        {"allowlisted whole", copies(five, {1, 2, 3, 4, 5}), {0, 1, 2, 3, 4}, {{"**"}}, {}},
        {"overlapping entries",
         copies(five, {1, 1, 2, 2, 3}, {false, true}),
         {0, 1, 2, 3, 4},
         {{"gen/**", "a.py"}, {"lib/**", "gen/d.py"}},
         {}},
        {"forced and allowlisted",
         copies(five, {1, 1, 1, 2, 2}, {false, false, true, true, false}),
         {0, 1, 2, 3, 4},
         {{"gen/**"}},
         {}},
        // Two parts: a and b are linked, c and d are linked, nothing across.
        {"split in two",
         copies({"a.py", "b.py", "c.py", "d.py"}, {1, 2, 3, 4}, {true, false, true, false}),
         {0, 1, 2, 3},
         {{"a.py", "d.py"}, {"b.py", "c.py"}, {"b.py", "d.py"}},
         {}},
        {"with near misses",
         copies({"x.py", "a.py", "b.py", "c.py", "y.py", "z.py"}, {9, 1, 1, 2, 8, 7}),
         {1, 2, 3},
         {},
         {{0, 2, 0.85, CloneCategory::NearMiss}, {4, 5, 0.9, CloneCategory::NearMiss}}},
        {"near misses of forced copies",
         copies({"x.py", "a.py", "b.py", "c.py"}, {9, 1, 1, 2}, {true, true, true}),
         {1, 2, 3},
         {{"c.py"}},
         {{0, 1, 0.85, CloneCategory::NearMiss}}},
    };
    for (const CopyGroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DuplicateUnit> units;
        std::unordered_set<std::uint64_t> forced;
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            // The token counts differ from unit to unit (60, 70, 80 and so on), so choosing a
            // different original changes the duplicated count and shows up in the comparison.
            units.push_back(unit(c.units[i].path, 60 + 10 * i, 1 + i));
            units.back().raw_fingerprint = c.units[i].fingerprint;
            if (c.units[i].forced) forced.insert(i);
        }
        Allowlist allowlist;
        for (const std::vector<std::string>& entry : c.allowlist)
            allowlist.push_back(*support::compile_path_globs(entry));
        const ClusteringContext context{units, forced, nullptr};
        // This runs before the allowlist filter on both paths. A pair of two forced units must
        // vanish without being counted as hidden by the allowlist.
        auto unforced = [&](std::vector<DuplicateLink> links) {
            std::erase_if(
                links, [&](const DuplicateLink& l) { return forced.contains(l.unit_a) && forced.contains(l.unit_b); });
            return links;
        };

        // The reference path starts here: the near misses plus each pair of the group, classed as
        // exact or renamed by comparing fingerprints.
        std::vector<DuplicateLink> pairs = c.near_misses;
        for (std::size_t i = 0; i < c.group.size(); ++i)
            for (std::size_t j = i + 1; j < c.group.size(); ++j)
                pairs.push_back({c.group[i], c.group[j], 1.0,
                                 units[c.group[i]].raw_fingerprint == units[c.group[j]].raw_fingerprint
                                     ? CloneCategory::Exact
                                     : CloneCategory::Renamed});
        // The near misses were put in first and have to be merged into index order. With a near
        // miss 0-2 and the group 1, 2, 3, the order becomes 0-2, 1-2, 1-3, 2-3.
        std::sort(pairs.begin(), pairs.end(), [](const DuplicateLink& x, const DuplicateLink& y) {
            return std::pair(x.unit_a, x.unit_b) < std::pair(y.unit_a, y.unit_b);
        });
        pairs = unforced(pairs);
        const std::vector<DuplicateLink> kept_pairs = filter_allowlisted_links(pairs, allowlist, units);
        // The hidden count is the difference made by the allowlist alone, since the forced pairs
        // are already gone.
        const std::string expected = describe(union_clusters(kept_pairs, context), pairs.size() - kept_pairs.size());

        // The group path: near misses go through the same two filters as single links, while the
        // copies go through filter_copy_group as indices.
        const std::vector<DuplicateLink> near_misses = unforced(c.near_misses);
        const std::vector<DuplicateLink> kept = filter_allowlisted_links(near_misses, allowlist, units);
        const FilteredCopyGroup filtered = filter_copy_group(c.group, forced, allowlist, units);
        const std::vector<CloneCluster> clusters = union_clusters(kept, context, filtered.parts);
        // The hidden pairs now come from two sources, the near misses and the group, and their sum
        // must equal the count from the pairs.
        EXPECT_EQ(describe(clusters, near_misses.size() - kept.size() + filtered.allowlisted_pairs), expected);
        // Only near misses may be stored as single links. A copy pair that also landed there would
        // make this sum too large.
        std::size_t listed = 0;
        for (const CloneCluster& cluster : clusters) listed += cluster.links.size();
        EXPECT_EQ(listed, kept.size());
        // The flag depends on the forced set alone, so it stays true even when the allowlist hides
        // the whole group.
        EXPECT_EQ(filtered.any_unforced,
                  std::any_of(c.group.begin(), c.group.end(), [&](std::uint64_t u) { return !forced.contains(u); }));
    }
}

// Thousands of copies stay one record: their pairs are never listed.
TEST(Clustering, ManyCopiesKeepTheirPairsUnlisted) {
    // Written out, these copies would make 20000 * 19999 / 2 = 199,990,000 pairs.
    constexpr std::uint64_t kCopies = 20000;
    std::vector<DuplicateUnit> units;
    std::vector<std::uint64_t> group;
    for (std::uint64_t i = 0; i < kCopies; ++i) {
        // Five padded digits make path order equal index order.
        units.push_back(unit(fmt::format("m{:05}.py", i), 60));
        // Two alternating fingerprints mix exact and renamed pairs, so the cluster as a whole must
        // be called renamed.
        units.back().raw_fingerprint = i % 2;
        group.push_back(i);
    }
    const std::unordered_set<std::uint64_t> forced;
    const FilteredCopyGroup filtered = filter_copy_group(group, forced, {}, units);
    const std::vector<CloneCluster> clusters =
        union_clusters({}, ClusteringContext{units, forced, nullptr}, filtered.parts);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].members.size(), kCopies);
    EXPECT_EQ(clusters[0].category, "renamed");
    // One of the equally long copies is the original: 19999 * 60 = 1,199,940.
    EXPECT_EQ(clusters[0].duplicated_tokens, (kCopies - 1) * 60);
    EXPECT_TRUE(clusters[0].links.empty());
    ASSERT_EQ(clusters[0].copy_links.size(), 1u);
    EXPECT_EQ(clusters[0].copy_links[0].members.size(), kCopies);
}

}  // namespace
}  // namespace quorv::dupes
