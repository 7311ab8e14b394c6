#include "dupes/matching/clustering.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace quorv::dupes {

namespace {

// Follows the parent map from `index` until an index that is its own root.
std::uint64_t find_root(const std::unordered_map<std::uint64_t, std::uint64_t>& parents, std::uint64_t index) {
    for (auto found = parents.find(index); found != parents.end() && found->second != index;
         found = parents.find(index))
        index = found->second;
    return index;
}

// Rounds halves away from zero, raises negatives to 0 and saturates.
std::uint64_t to_token_count(double value) {
    const double rounded = std::round(value);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

// A total order of doubles, as the float comparison of the cluster order.
bool float_total_greater(double x, double y) {
    auto key = [](double v) {
        std::int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(x) > key(y);
}

CloneMember build_clone_member(std::uint64_t index, const ClusteringContext& context) {
    const DuplicateUnit& unit = context.units[index];
    return CloneMember{std::string(language_name(unit.language)),
                       unit.path,
                       unit.name,
                       unit.start_line,
                       unit.end_line,
                       unit.token_ids.size(),
                       context.changed ? context.changed(unit) : false,
                       context.forced.contains(index)};
}

CloneCluster cluster_duplicate_units(const std::vector<const DuplicateLink*>& group, const ClusteringContext& context) {
    std::set<std::uint64_t> member_set;
    for (const DuplicateLink* link : group) {
        member_set.insert(link->unit_a);
        member_set.insert(link->unit_b);
    }
    std::vector<std::uint64_t> indices(member_set.begin(), member_set.end());
    std::vector<CloneMember> members;
    for (std::uint64_t index : indices) members.push_back(build_clone_member(index, context));
    std::vector<std::size_t> order(indices.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return member_order_less(members[x], members[y]); });

    CloneCluster cluster;
    std::unordered_map<std::uint64_t, std::uint64_t> positions;
    for (std::size_t position = 0; position < order.size(); ++position) {
        positions[indices[order[position]]] = position;
        cluster.members.push_back(std::move(members[order[position]]));
    }

    std::unordered_map<std::uint64_t, double> best;
    for (const DuplicateLink* link : group) {
        for (std::uint64_t unit : {link->unit_a, link->unit_b}) {
            auto [entry, added] = best.try_emplace(unit, 0.0);
            entry->second = std::max(entry->second, link->similarity);
        }
    }

    double total = -0.0;
    double largest = 0.0;
    bool any_forced = false;
    for (const CloneMember& member : cluster.members) any_forced = any_forced || member.forced;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const CloneMember& member = cluster.members[position];
        if (member.forced) continue;
        const double weight = static_cast<double>(member.tokens) * best.at(indices[order[position]]);
        total += weight;
        largest = std::max(largest, weight);
    }
    cluster.duplicated_tokens = to_token_count(any_forced ? total : total - largest);

    CloneCategory worst = CloneCategory::Exact;
    cluster.similarity_min = 1.0;
    cluster.similarity_max = 0.0;
    for (const DuplicateLink* link : group) {
        const std::uint64_t a = positions.at(link->unit_a);
        const std::uint64_t b = positions.at(link->unit_b);
        cluster.links.push_back(
            {std::min(a, b), std::max(a, b), link->similarity, std::string(category_text(link->category))});
        worst = std::max(worst, link->category);
        cluster.similarity_min = std::min(cluster.similarity_min, link->similarity);
        cluster.similarity_max = std::max(cluster.similarity_max, link->similarity);
    }
    std::stable_sort(cluster.links.begin(), cluster.links.end(), [](const ClusterLink& x, const ClusterLink& y) {
        return x.left != y.left ? x.left < y.left : x.right < y.right;
    });
    cluster.category = std::string(category_text(worst));
    return cluster;
}

}  // namespace

std::string_view category_text(CloneCategory category) {
    switch (category) {
        case CloneCategory::Exact: return "exact";
        case CloneCategory::Renamed: return "renamed";
        case CloneCategory::NearMiss: return "near-miss";
    }
    return "exact";
}

bool is_allowlisted_pair(const Allowlist& allowlist, std::span<const DuplicateUnit> units, const DuplicateLink& link) {
    const std::string& first = units[link.unit_a].path;
    const std::string& second = units[link.unit_b].path;
    return std::any_of(allowlist.begin(), allowlist.end(),
                       [&](const support::PathGlobs& entry) { return entry.matches(first) && entry.matches(second); });
}

std::vector<DuplicateLink> filter_allowlisted_links(std::span<const DuplicateLink> links, const Allowlist& allowlist,
                                                    std::span<const DuplicateUnit> units) {
    std::vector<DuplicateLink> kept;
    for (const DuplicateLink& link : links)
        if (allowlist.empty() || !is_allowlisted_pair(allowlist, units, link)) kept.push_back(link);
    return kept;
}

bool member_order_less(const CloneMember& x, const CloneMember& y) {
    if (x.forced != y.forced) return !x.forced;
    if (x.path != y.path) return x.path < y.path;
    if (x.start_line != y.start_line) return x.start_line < y.start_line;
    return x.name < y.name;
}

bool cluster_order_less(const CloneCluster& x, const CloneCluster& y) {
    if (x.duplicated_tokens != y.duplicated_tokens) return x.duplicated_tokens > y.duplicated_tokens;
    if (float_total_greater(x.similarity_max, y.similarity_max)) return true;
    if (float_total_greater(y.similarity_max, x.similarity_max)) return false;
    if (x.members.front().path != y.members.front().path) return x.members.front().path < y.members.front().path;
    return x.members.front().start_line < y.members.front().start_line;
}

std::vector<CloneCluster> union_clusters(std::span<const DuplicateLink> links, const ClusteringContext& context) {
    std::unordered_map<std::uint64_t, std::uint64_t> parents;
    for (const DuplicateLink& link : links) {
        const std::uint64_t ra = find_root(parents, link.unit_a);
        parents[link.unit_a] = ra;
        const std::uint64_t rb = find_root(parents, link.unit_b);
        parents[link.unit_b] = rb;
        if (ra != rb) parents[std::max(ra, rb)] = std::min(ra, rb);
    }
    std::map<std::uint64_t, std::vector<const DuplicateLink*>> groups;
    for (const DuplicateLink& link : links) {
        const std::uint64_t root = find_root(parents, link.unit_a);
        parents[link.unit_a] = root;
        groups[root].push_back(&link);
    }
    std::vector<CloneCluster> clusters;
    clusters.reserve(groups.size());
    for (const auto& [root, group] : groups) clusters.push_back(cluster_duplicate_units(group, context));
    std::stable_sort(clusters.begin(), clusters.end(), cluster_order_less);
    return clusters;
}

}  // namespace quorv::dupes
