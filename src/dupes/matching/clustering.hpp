#pragma once

// Links between units, the allowlist filter and the clone clusters with
// their member, link and cluster orders.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dupes/unit_collection.hpp"
#include "support/path_pattern.hpp"

namespace quorv::dupes {

// Ordered from best to worst.
enum class CloneCategory : std::uint8_t { Exact = 0, Renamed = 1, NearMiss = 2 };

// "exact", "renamed" or "near-miss".
std::string_view category_text(CloneCategory category);

struct DuplicateLink {
    std::uint64_t unit_a = 0;
    std::uint64_t unit_b = 0;
    double similarity = 1.0;
    CloneCategory category = CloneCategory::Exact;
    friend bool operator==(const DuplicateLink&, const DuplicateLink&) = default;
};

struct CloneMember {
    std::string language;
    std::string path;
    std::string name;
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    std::uint64_t tokens = 0;
    bool changed = false;
    bool forced = false;
};

struct ClusterLink {
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    double similarity = 1.0;
    std::string category;
};

// Members of one group of exact and renamed copies that stay linked with
// similarity 1.0, without their pairs spelled out: n copies would give
// n × (n − 1) ÷ 2 links. Members of one kind (forced flag and matching
// allowlist entries) are interchangeable; two members are linked when
// their kinds are, and the link is exact when their raw fingerprints are
// equal. `members` holds unit indices before clustering and member
// positions in a cluster.
struct CopyLinks {
    std::vector<std::uint64_t> members;
    std::vector<std::uint32_t> kinds;
    std::vector<std::uint64_t> fingerprints;
    std::uint32_t kind_count = 0;
    std::vector<std::uint8_t> kind_links;  // kind_count × kind_count
    bool kinds_linked(std::uint32_t x, std::uint32_t y) const { return kind_links[x * kind_count + y] != 0; }
    // Renamed when any linked pair of members has different fingerprints.
    CloneCategory category() const;
};

struct DiffLine {
    std::uint64_t member = 0;
    std::uint64_t line = 0;
    std::string text;
};

struct MemberDiff {
    std::uint64_t left = 0;
    std::uint64_t right = 1;
    bool identical = true;
    std::vector<DiffLine> lines;
    std::uint64_t omitted_lines = 0;
};

struct CloneCluster {
    std::string category;
    double similarity_min = 1.0;
    double similarity_max = 0.0;
    std::uint64_t duplicated_tokens = 0;
    std::vector<CloneMember> members;
    // The links given one by one; `copy_links` holds the rest.
    std::vector<ClusterLink> links;
    std::vector<CopyLinks> copy_links;
    std::optional<MemberDiff> diff;
};

// Every link of a cluster, in link order: (`left`, `right`) ascending.
std::vector<ClusterLink> cluster_links(const CloneCluster& cluster);

struct ClusteringContext {
    std::span<const DuplicateUnit> units;
    const std::unordered_set<std::uint64_t>& forced;
    std::function<bool(const DuplicateUnit&)> changed;
};

// One compiled glob set per allowlist entry.
using Allowlist = std::vector<support::PathGlobs>;

bool is_allowlisted_pair(const Allowlist& allowlist, std::span<const DuplicateUnit> units, const DuplicateLink& link);

std::vector<DuplicateLink> filter_allowlisted_links(std::span<const DuplicateLink> links, const Allowlist& allowlist,
                                                    std::span<const DuplicateUnit> units);

// What is left of one group of copies (ascending unit indices, all linked
// to each other) once the pairs of two forced units and then the
// allowlisted pairs are dropped: the connected parts that keep a link.
struct FilteredCopyGroup {
    std::vector<CopyLinks> parts;
    std::uint64_t allowlisted_pairs = 0;
    // Some member is not forced, so every member keeps a link before the
    // allowlist filter.
    bool any_unforced = false;
};

FilteredCopyGroup filter_copy_group(std::span<const std::uint64_t> group,
                                    const std::unordered_set<std::uint64_t>& forced, const Allowlist& allowlist,
                                    std::span<const DuplicateUnit> units);

bool member_order_less(const CloneMember& x, const CloneMember& y);
bool cluster_order_less(const CloneCluster& x, const CloneCluster& y);

// Clusters of linked units, in cluster order: `links` one by one and the
// copy links of filtered copy groups.
std::vector<CloneCluster> union_clusters(std::span<const DuplicateLink> links, const ClusteringContext& context,
                                         std::span<const CopyLinks> copy_links = {});

}  // namespace quorv::dupes
