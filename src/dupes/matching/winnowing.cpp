#include "dupes/matching/winnowing.hpp"

#include <algorithm>

#include <tbb/parallel_sort.h>

#include "support/parallel.hpp"

namespace quorv::dupes {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
// The length 12 mixed into the start value, as the tuple hash does.
constexpr std::uint64_t kLengthMix = 0x27D4EB2F1663B4BAULL;

std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

}  // namespace

std::int64_t window_hash(std::span<const std::uint32_t, kWindowLength> token_hashes) {
    std::uint64_t acc = kPrime5;
    for (std::uint32_t t : token_hashes) {
        acc += static_cast<std::uint64_t>(t) * kPrime2;
        acc = rotate_left(acc, 31);
        acc *= kPrime1;
    }
    acc += kLengthMix;
    if (acc == ~std::uint64_t{0}) acc = 1546275796;
    return static_cast<std::int64_t>(acc);
}

std::vector<std::int64_t> winnow_fingerprints(std::span<const std::uint32_t> token_hashes) {
    const std::size_t n = token_hashes.size();
    if (n < kWindowLength) return {};
    std::vector<std::int64_t> windows(n - kWindowLength + 1);
    for (std::size_t i = 0; i < windows.size(); ++i)
        windows[i] = window_hash(token_hashes.subspan(i).first<kWindowLength>());
    std::vector<std::int64_t> minima;
    if (windows.size() <= kWinnowWidth) {
        minima.push_back(*std::min_element(windows.begin(), windows.end()));
        return minima;
    }
    minima.reserve(windows.size() - kWinnowWidth + 1);
    for (std::size_t start = 0; start + kWinnowWidth <= windows.size(); ++start)
        minima.push_back(*std::min_element(windows.begin() + start, windows.begin() + start + kWinnowWidth));
    std::sort(minima.begin(), minima.end());
    minima.erase(std::unique(minima.begin(), minima.end()), minima.end());
    return minima;
}

bool is_candidate_pair(std::span<const DuplicateUnit> units, std::span<const std::uint64_t> rare_counts,
                       std::uint32_t unit_a, std::uint32_t unit_b, std::uint64_t shared_count) {
    if (language_bucket(units[unit_a].language) != language_bucket(units[unit_b].language)) return false;
    const std::uint64_t ra = rare_counts[unit_a];
    const std::uint64_t rb = rare_counts[unit_b];
    if (std::min(ra, rb) < kMinRareFingerprints) return false;
    const double overlap = static_cast<double>(shared_count) / static_cast<double>(ra + rb - shared_count);
    return overlap >= kMinRareOverlap;
}

std::vector<CandidatePair> find_near_miss_candidates(std::span<const DuplicateUnit> units) {
    const std::vector<std::vector<std::int64_t>> fingerprints = support::ordered_parallel_map(
        units, [](const DuplicateUnit& unit) { return winnow_fingerprints(unit.token_hashes); });

    // The inverted index as (fingerprint, unit) entries sorted by both:
    // each run of one fingerprint is its ascending posting list.
    struct Posting {
        std::int64_t fingerprint;
        std::uint32_t unit;
    };
    std::vector<Posting> postings;
    std::size_t total = 0;
    for (const auto& set : fingerprints) total += set.size();
    postings.reserve(total);
    for (std::uint32_t unit = 0; unit < fingerprints.size(); ++unit)
        for (std::int64_t fingerprint : fingerprints[unit]) postings.push_back({fingerprint, unit});
    tbb::parallel_sort(postings.begin(), postings.end(), [](const Posting& x, const Posting& y) {
        return x.fingerprint != y.fingerprint ? x.fingerprint < y.fingerprint : x.unit < y.unit;
    });

    std::vector<std::uint64_t> rare_counts(units.size(), 0);
    std::vector<std::uint64_t> pair_keys;
    for (std::size_t begin = 0; begin < postings.size();) {
        std::size_t end = begin + 1;
        while (end < postings.size() && postings[end].fingerprint == postings[begin].fingerprint) ++end;
        const std::size_t size = end - begin;
        if (size <= kMaxRarePosting) {
            for (std::size_t i = begin; i < end; ++i) ++rare_counts[postings[i].unit];
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j)
                    pair_keys.push_back((static_cast<std::uint64_t>(postings[i].unit) << 32) | postings[j].unit);
        }
        begin = end;
    }
    tbb::parallel_sort(pair_keys.begin(), pair_keys.end());

    std::vector<CandidatePair> candidates;
    for (std::size_t begin = 0; begin < pair_keys.size();) {
        std::size_t end = begin + 1;
        while (end < pair_keys.size() && pair_keys[end] == pair_keys[begin]) ++end;
        const auto a = static_cast<std::uint32_t>(pair_keys[begin] >> 32);
        const auto b = static_cast<std::uint32_t>(pair_keys[begin] & 0xFFFFFFFFu);
        if (is_candidate_pair(units, rare_counts, a, b, end - begin)) candidates.push_back({a, b});
        begin = end;
    }
    return candidates;
}

}  // namespace quorv::dupes
