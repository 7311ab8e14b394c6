#pragma once

// Where the first two members of a reported cluster differ, line by line
// on trimmed texts, at most 12 lines kept.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dupes/dupes_run.hpp"
#include "dupes/matching/clustering.hpp"

namespace quorv::dupes {

inline constexpr std::size_t kMaxDiffLines = 12;

// (line number, trimmed text) of the member's non-blank lines.
using MemberLines = std::vector<std::pair<std::uint64_t, std::string>>;

MemberDiff diff_member_lines(const MemberLines& left, const MemberLines& right);

// Fills the diff of the first `top` clusters.
void attach_member_diffs(std::vector<CloneCluster>& clusters, std::span<const DupesFile> files, std::uint64_t top);

}  // namespace quorv::dupes
