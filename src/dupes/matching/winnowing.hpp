#pragma once

// Near-miss candidates: each unit is reduced to the winnowed minima of
// hashes of 12-token windows, and pairs of one language bucket that share
// enough rare fingerprints go on to scoring.

#include <cstdint>
#include <span>
#include <vector>

#include "dupes/unit_collection.hpp"

namespace quorv::dupes {

inline constexpr std::size_t kWindowLength = 12;
inline constexpr std::size_t kWinnowWidth = 6;
// A fingerprint held by at most this many units is rare.
inline constexpr std::size_t kMaxRarePosting = 25;
inline constexpr std::uint64_t kMinRareFingerprints = 6;
inline constexpr double kMinRareOverlap = 0.2;

struct CandidatePair {
    std::uint32_t unit_a = 0;
    std::uint32_t unit_b = 0;
    friend bool operator==(const CandidatePair&, const CandidatePair&) = default;
};

// The tuple hash of twelve token hashes, as Python computes it on 64-bit builds.
std::int64_t window_hash(std::span<const std::uint32_t, kWindowLength> token_hashes);

// The distinct winnowed window hashes, ascending.
std::vector<std::int64_t> winnow_fingerprints(std::span<const std::uint32_t> token_hashes);

bool is_candidate_pair(std::span<const DuplicateUnit> units, std::span<const std::uint64_t> rare_counts,
                       std::uint32_t unit_a, std::uint32_t unit_b, std::uint64_t shared_count);

// Ascending by (unit_a, unit_b).
std::vector<CandidatePair> find_near_miss_candidates(std::span<const DuplicateUnit> units);

}  // namespace quorv::dupes
