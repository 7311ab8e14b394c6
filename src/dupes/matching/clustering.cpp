/*
 * Turns links between units into ordered clone clusters. filter_copy_group reduces a group of
 * copies to parts whose links are stored per kind, and filter_allowlisted_links thins out the
 * links given one by one. union_clusters joins both sorts into connected groups, builds one
 * cluster from each and sorts the result. Units go by their index in the units span until a
 * cluster is built; from then on links and copy links hold positions in its member list, which is
 * what cluster_links expects when it spells out the pairs.
 */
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

// Rounds halves away from zero, raises negatives to 0 and saturates.
std::uint64_t to_token_count(double value) {
    const double rounded = std::round(value);
    // Written as a negated comparison so that NaN also ends at 0.
    if (!(rounded > 0.0)) return 0;
    // As a double this limit is 2^64, and converting a value that large to 64 bits would be
    // undefined, so it has to be caught before the cast.
    if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

// Links with the same two ends compare equal, so the stable sorts that use this keep them in
// insertion order.
bool link_order_less(const ClusterLink& x, const ClusterLink& y) {
    return x.left != y.left ? x.left < y.left : x.right < y.right;
}

// A total order of doubles, as the float comparison of the cluster order.
bool float_total_greater(double x, double y) {
    auto key = [](double v) {
        std::int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Flips the lower 63 bits of negative values only, so that comparing the keys as signed
        // integers follows numeric order. 0.0 gets key 0 and -0.0 gets key -1, which puts -0.0
        // just below 0.0.
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(x) > key(y);
}

// The index must lie within context.units. Without a changed callback the member counts as
// unchanged.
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

// What one connected group of linked units is made of.
struct LinkGroup {
    // Both lists point into the spans passed to union_clusters and own nothing.
    std::vector<const DuplicateLink*> links;
    std::vector<const CopyLinks*> copies;
};

// The copy links of a cluster over member positions instead of units.
CopyLinks at_positions(const CopyLinks& copies, const std::unordered_map<std::uint64_t, std::uint64_t>& positions) {
    CopyLinks placed = copies;
    // at() throws for an unknown unit; the caller has put every copy member into the map before.
    for (std::uint64_t& member : placed.members) member = positions.at(member);
    return placed;
}

CloneCluster cluster_duplicate_units(const LinkGroup& group, const ClusteringContext& context) {
    // The set drops units that occur in several links and yields ascending indices, so members
    // that tie in member order stay in unit order.
    std::set<std::uint64_t> member_set;
    for (const DuplicateLink* link : group.links) {
        member_set.insert(link->unit_a);
        member_set.insert(link->unit_b);
    }
    for (const CopyLinks* copies : group.copies) member_set.insert(copies->members.begin(), copies->members.end());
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
        // order[position] is the old slot of the member that now stands at position, so
        // indices[order[position]] is its unit index. The weights below use the same lookup.
        positions[indices[order[position]]] = position;
        cluster.members.push_back(std::move(members[order[position]]));
    }

    // Every member of copy links is linked with similarity 1.0, the most a
    // link can have.
    std::unordered_map<std::uint64_t, double> best;
    // Runs before the single links, whose try_emplace leaves an existing entry alone and whose max
    // cannot lower it.
    for (const CopyLinks* copies : group.copies)
        for (std::uint64_t unit : copies->members) best[unit] = 1.0;
    for (const DuplicateLink* link : group.links) {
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
        // A member weighs its tokens times its best similarity: 100 tokens with links of 0.9 and
        // 0.95 weigh 95.
        const double weight = static_cast<double>(member.tokens) * best.at(indices[order[position]]);
        total += weight;
        largest = std::max(largest, weight);
    }
    // Without a forced member the heaviest copy is left out, as one copy has to stay. Members
    // weighing 100, 80 and 60 give 240 - 100 = 140. If the one of 100 is forced, it was skipped
    // above and the other two count in full, again 140.
    cluster.duplicated_tokens = to_token_count(any_forced ? total : total - largest);

    CloneCategory worst = CloneCategory::Exact;
    cluster.similarity_min = 1.0;
    // Copy links start the maximum at 1.0; otherwise 0.0 lets the first single link set it. The
    // minimum can start at 1.0 in both cases.
    cluster.similarity_max = group.copies.empty() ? 0.0 : 1.0;
    for (const CopyLinks* copies : group.copies) {
        // The max relies on the enum values rising from best to worst.
        worst = std::max(worst, copies->category());
        cluster.copy_links.push_back(at_positions(*copies, positions));
    }
    for (const DuplicateLink* link : group.links) {
        const std::uint64_t a = positions.at(link->unit_a);
        const std::uint64_t b = positions.at(link->unit_b);
        // Member order can reverse unit order, so the two positions are sorted again to keep left
        // below right.
        cluster.links.push_back(
            {std::min(a, b), std::max(a, b), link->similarity, std::string(category_text(link->category))});
        worst = std::max(worst, link->category);
        cluster.similarity_min = std::min(cluster.similarity_min, link->similarity);
        cluster.similarity_max = std::max(cluster.similarity_max, link->similarity);
    }
    std::stable_sort(cluster.links.begin(), cluster.links.end(), link_order_less);
    cluster.category = std::string(category_text(worst));
    return cluster;
}

// The kind of a copy: its forced flag, then one flag per allowlist entry
// that matches its path.
std::vector<bool> copy_kind(std::uint64_t unit, const std::unordered_set<std::uint64_t>& forced,
                            const Allowlist& allowlist, std::span<const DuplicateUnit> units) {
    // The braces make a vector with one flag; the allowlist entry at index e therefore lands at
    // index e + 1.
    std::vector<bool> kind{forced.contains(unit)};
    for (const support::PathGlobs& entry : allowlist) kind.push_back(entry.matches(units[unit].path));
    return kind;
}

bool share_an_entry(const std::vector<bool>& x, const std::vector<bool>& y) {
    // Starts at 1 because slot 0 is the forced flag. Both kinds must come from the same allowlist,
    // so that their lengths agree.
    for (std::size_t entry = 1; entry < x.size(); ++entry)
        if (x[entry] && y[entry]) return true;
    return false;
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

// A single entry has to match both paths; a pair matched by two different entries, one per side,
// is not allowlisted.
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

// Decides per pair of kinds instead of per pair of copies, so the work after sorting members into
// kinds grows with the number of kinds squared, not with the group size squared.
FilteredCopyGroup filter_copy_group(std::span<const std::uint64_t> group,
                                    const std::unordered_set<std::uint64_t>& forced, const Allowlist& allowlist,
                                    std::span<const DuplicateUnit> units) {
    CopyLinks whole;
    std::map<std::vector<bool>, std::uint32_t> kind_ids;
    std::vector<std::vector<bool>> kind_keys;
    std::vector<std::uint64_t> kind_sizes;
    FilteredCopyGroup filtered;
    for (std::uint64_t unit : group) {
        std::vector<bool> key = copy_kind(unit, forced, allowlist, units);
        filtered.any_unforced = filtered.any_unforced || !key.front();
        // Kinds are numbered in order of first appearance. The map stores its own copy of the key,
        // which leaves this one free to be moved below.
        auto [entry, added] = kind_ids.try_emplace(key, static_cast<std::uint32_t>(kind_keys.size()));
        if (added) {
            kind_keys.push_back(std::move(key));
            kind_sizes.push_back(0);
        }
        ++kind_sizes[entry->second];
        whole.members.push_back(unit);
        whole.kinds.push_back(entry->second);
        whole.fingerprints.push_back(units[unit].raw_fingerprint);
    }
    const std::uint32_t kinds = static_cast<std::uint32_t>(kind_keys.size());
    whole.kind_count = kinds;
    whole.kind_links.assign(static_cast<std::size_t>(kinds) * kinds, 0);

    // Pairs of two forced copies are dropped first and not counted; of the
    // rest, those that one allowlist entry matches on both sides.
    std::vector<std::uint32_t> parts(kinds);
    for (std::uint32_t k = 0; k < kinds; ++k) parts[k] = k;
    auto part_of = [&](std::uint32_t k) {
        while (parts[k] != k) k = parts[k] = parts[parts[k]];
        return k;
    };
    std::vector<bool> active(kinds, false);
    for (std::uint32_t x = 0; x < kinds; ++x) {
        for (std::uint32_t y = x; y < kinds; ++y) {
            // Kinds of 3 and 2 members have 3 and 1 pairs inside and 6 across, together the 10
            // pairs of 5 copies. A kind with a single member has none inside and gets no link to
            // itself.
            const std::uint64_t pairs =
                x == y ? kind_sizes[x] * (kind_sizes[x] - 1) / 2 : kind_sizes[x] * kind_sizes[y];
            if (pairs == 0 || (kind_keys[x].front() && kind_keys[y].front())) continue;
            if (share_an_entry(kind_keys[x], kind_keys[y])) {
                filtered.allowlisted_pairs += pairs;
                continue;
            }
            // Set in both directions, since kinds_linked is asked with the kinds in either order.
            whole.kind_links[x * kinds + y] = whole.kind_links[y * kinds + x] = 1;
            active[x] = active[y] = true;
            const std::uint32_t px = part_of(x);
            const std::uint32_t py = part_of(y);
            // Keeps the smaller kind as root; when both are already in one part this changes
            // nothing.
            parts[std::max(px, py)] = std::min(px, py);
        }
    }

    // One part per connected set of kinds that keeps a link, in the order
    // of their first members.
    std::map<std::uint32_t, std::size_t> part_index;
    for (std::size_t i = 0; i < whole.members.size(); ++i) {
        const std::uint32_t kind = whole.kinds[i];
        // A kind that kept no link drops out with all its members.
        if (!active[kind]) continue;
        auto [entry, added] = part_index.try_emplace(part_of(kind), filtered.parts.size());
        // Each part keeps the kind numbers and the link table of the whole group, so some kinds
        // may have no members in it. Two kinds of one part need not be linked either: two forced
        // kinds can be connected only through an unforced one.
        if (added) filtered.parts.push_back(CopyLinks{{}, {}, {}, kinds, whole.kind_links});
        CopyLinks& part = filtered.parts[entry->second];
        part.members.push_back(whole.members[i]);
        part.kinds.push_back(kind);
        part.fingerprints.push_back(whole.fingerprints[i]);
    }
    return filtered;
}

// Finds the answer from one summary per kind, without visiting the pairs of members.
CloneCategory CopyLinks::category() const {
    // Per kind: how many members, the first one's fingerprint and whether
    // another differs from it.
    std::vector<std::uint64_t> sizes(kind_count, 0);
    std::vector<std::uint64_t> first(kind_count, 0);
    std::vector<bool> mixed(kind_count, false);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (sizes[kinds[i]]++ == 0)
            first[kinds[i]] = fingerprints[i];
        else if (fingerprints[i] != first[kinds[i]])
            mixed[kinds[i]] = true;
    }
    for (std::uint32_t x = 0; x < kind_count; ++x) {
        for (std::uint32_t y = x; y < kind_count; ++y) {
            // Kinds that belong to other parts have size 0 here and must not count.
            if (sizes[x] == 0 || sizes[y] == 0 || !kinds_linked(x, y)) continue;
            // Within a kind, fingerprints 7, 7, 9 are mixed, so some pair differs. Across two
            // kinds one mixed side is enough, because a fingerprint of the other side can equal at
            // most one of its two different values.
            const bool renamed = x == y ? sizes[x] > 1 && mixed[x] : mixed[x] || mixed[y] || first[x] != first[y];
            if (renamed) return CloneCategory::Renamed;
        }
    }
    return CloneCategory::Exact;
}

// Writes out each linked pair of the copy links, so the result can grow with the square of the
// number of copies.
std::vector<ClusterLink> cluster_links(const CloneCluster& cluster) {
    std::vector<ClusterLink> links = cluster.links;
    if (cluster.copy_links.empty()) return links;
    for (const CopyLinks& copies : cluster.copy_links) {
        for (std::size_t i = 0; i < copies.members.size(); ++i) {
            for (std::size_t j = i + 1; j < copies.members.size(); ++j) {
                if (!copies.kinds_linked(copies.kinds[i], copies.kinds[j])) continue;
                const CloneCategory category =
                    copies.fingerprints[i] == copies.fingerprints[j] ? CloneCategory::Exact : CloneCategory::Renamed;
                // The copies were listed by unit index, so their positions may be in any order
                // here.
                links.push_back({std::min(copies.members[i], copies.members[j]),
                                 std::max(copies.members[i], copies.members[j]), 1.0,
                                 std::string(category_text(category))});
            }
        }
    }
    std::stable_sort(links.begin(), links.end(), link_order_less);
    return links;
}

// Unforced members come first, then path, start line and name decide.
bool member_order_less(const CloneMember& x, const CloneMember& y) {
    if (x.forced != y.forced) return !x.forced;
    if (x.path != y.path) return x.path < y.path;
    if (x.start_line != y.start_line) return x.start_line < y.start_line;
    return x.name < y.name;
}

// Puts the most duplicated tokens first, then the higher top similarity, then the first member's
// path and start line. Both clusters need at least one member.
bool cluster_order_less(const CloneCluster& x, const CloneCluster& y) {
    if (x.duplicated_tokens != y.duplicated_tokens) return x.duplicated_tokens > y.duplicated_tokens;
    if (float_total_greater(x.similarity_max, y.similarity_max)) return true;
    if (float_total_greater(y.similarity_max, x.similarity_max)) return false;
    if (x.members.front().path != y.members.front().path) return x.members.front().path < y.members.front().path;
    return x.members.front().start_line < y.members.front().start_line;
}

std::vector<CloneCluster> union_clusters(std::span<const DuplicateLink> links, const ClusteringContext& context,
                                         std::span<const CopyLinks> copy_links) {
    // The larger root always goes below the smaller, so a group's root is
    // its smallest unit index.
    std::vector<std::uint64_t> parents(context.units.size());
    // Each unit starts as its own root.
    for (std::uint64_t i = 0; i < parents.size(); ++i) parents[i] = i;
    auto root = [&](std::uint64_t index) {
        while (parents[index] != index) index = parents[index] = parents[parents[index]];
        return index;
    };
    auto join = [&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t ra = root(a);
        const std::uint64_t rb = root(b);
        parents[std::max(ra, rb)] = std::min(ra, rb);
    };
    for (const DuplicateLink& link : links) join(link.unit_a, link.unit_b);
    for (const CopyLinks& copies : copy_links)
        for (std::uint64_t unit : copies.members) join(copies.members.front(), unit);
    // Filled only after all joins, when the roots are final. The map runs through groups by
    // smallest unit index, and the stable sort below keeps that order for ties.
    std::map<std::uint64_t, LinkGroup> groups;
    for (const DuplicateLink& link : links) groups[root(link.unit_a)].links.push_back(&link);
    for (const CopyLinks& copies : copy_links) groups[root(copies.members.front())].copies.push_back(&copies);
    std::vector<CloneCluster> clusters;
    clusters.reserve(groups.size());
    for (const auto& [group_root, group] : groups) clusters.push_back(cluster_duplicate_units(group, context));
    std::stable_sort(clusters.begin(), clusters.end(), cluster_order_less);
    return clusters;
}

}  // namespace quorv::dupes
