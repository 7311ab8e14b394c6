#pragma once

// Matching blocks of two id sequences (the Ratcliff/Obershelp matching of
// Python's difflib with no junk and no popular-element heuristic) and the
// near-miss score of a candidate pair.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dupes/matching/clustering.hpp"
#include "dupes/matching/winnowing.hpp"

namespace quorv::dupes {

struct MatchingBlock {
    std::uint64_t a_start = 0;
    std::uint64_t b_start = 0;
    std::uint64_t size = 0;
    friend bool operator==(const MatchingBlock&, const MatchingBlock&) = default;
};

// Blocks of positive size, ascending in both sequences; no closing block.
std::vector<MatchingBlock> matching_blocks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

// A similarity rounded to four decimals, halves away from zero.
double round_similarity(double ratio);

std::optional<DuplicateLink> score_unit_pair(std::span<const DuplicateUnit> units, std::uint32_t unit_a,
                                             std::uint32_t unit_b, double min_similarity);

// The near-miss links in candidate order, scored on the worker pool.
std::vector<DuplicateLink> score_candidate_pairs(std::span<const CandidatePair> candidates,
                                                 std::span<const DuplicateUnit> units, double min_similarity);

}  // namespace quorv::dupes
