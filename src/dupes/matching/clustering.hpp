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
    std::vector<ClusterLink> links;
    std::optional<MemberDiff> diff;
};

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

bool member_order_less(const CloneMember& x, const CloneMember& y);
bool cluster_order_less(const CloneCluster& x, const CloneCluster& y);

// Clusters of linked units, in cluster order.
std::vector<CloneCluster> union_clusters(std::span<const DuplicateLink> links, const ClusteringContext& context);

}  // namespace quorv::dupes
