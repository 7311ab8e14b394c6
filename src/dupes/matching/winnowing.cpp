#include "dupes/matching/winnowing.hpp"

#include <algorithm>

#include <tbb/parallel_for.h>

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
    // Neighbouring runs mostly share their minimum: repeats are left out
    // before the sort.
    for (std::size_t start = 0; start + kWinnowWidth <= windows.size(); ++start) {
        const std::int64_t least = *std::min_element(windows.begin() + start, windows.begin() + start + kWinnowWidth);
        if (minima.empty() || minima.back() != least) minima.push_back(least);
    }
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

namespace {

struct Posting {
    std::int64_t fingerprint;
    std::uint32_t unit;
};

// Fingerprints are hash values, so their top bits spread the postings
// evenly over the buckets, which are then sorted independently.
constexpr int kBucketBits = 8;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

std::size_t bucket_of(std::int64_t fingerprint) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(fingerprint) >> (64 - kBucketBits));
}

// The inverted index: postings grouped by fingerprint, each group in
// ascending unit order, the groups laid out bucket after bucket.
struct InvertedIndex {
    std::vector<Posting> postings;
    std::vector<std::size_t> bucket_starts;  // kBuckets + 1 offsets
};

InvertedIndex build_inverted_index(const std::vector<std::vector<std::int64_t>>& fingerprints) {
    InvertedIndex index;
    index.bucket_starts.assign(kBuckets + 1, 0);
    for (const auto& set : fingerprints)
        for (std::int64_t fingerprint : set) ++index.bucket_starts[bucket_of(fingerprint) + 1];
    for (std::size_t b = 0; b < kBuckets; ++b) index.bucket_starts[b + 1] += index.bucket_starts[b];
    // Units in ascending order, so every bucket starts out ordered by unit.
    index.postings.resize(index.bucket_starts.back());
    std::vector<std::size_t> next(index.bucket_starts.begin(), index.bucket_starts.end() - 1);
    for (std::uint32_t unit = 0; unit < fingerprints.size(); ++unit)
        for (std::int64_t fingerprint : fingerprints[unit])
            index.postings[next[bucket_of(fingerprint)]++] = {fingerprint, unit};
    tbb::parallel_for(std::size_t{0}, kBuckets, [&](std::size_t b) {
        std::sort(index.postings.begin() + static_cast<std::ptrdiff_t>(index.bucket_starts[b]),
                  index.postings.begin() + static_cast<std::ptrdiff_t>(index.bucket_starts[b + 1]),
                  [](const Posting& x, const Posting& y) {
                      return x.fingerprint != y.fingerprint ? x.fingerprint < y.fingerprint : x.unit < y.unit;
                  });
    });
    return index;
}

// What the rare posting lists of one bucket contribute: a unit for each of
// its rare fingerprints, and every pair of units that shares one.
struct RarePostings {
    std::vector<std::uint32_t> units;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
};

RarePostings scan_bucket(std::span<const Posting> bucket) {
    RarePostings rare;
    for (std::size_t begin = 0; begin < bucket.size();) {
        std::size_t end = begin + 1;
        while (end < bucket.size() && bucket[end].fingerprint == bucket[begin].fingerprint) ++end;
        if (end - begin <= kMaxRarePosting) {
            for (std::size_t i = begin; i < end; ++i) {
                rare.units.push_back(bucket[i].unit);
                for (std::size_t j = i + 1; j < end; ++j) rare.pairs.emplace_back(bucket[i].unit, bucket[j].unit);
            }
        }
        begin = end;
    }
    return rare;
}

}  // namespace

std::vector<CandidatePair> find_near_miss_candidates(std::span<const DuplicateUnit> units) {
    const std::vector<std::vector<std::int64_t>> fingerprints = support::ordered_parallel_map(
        units, [](const DuplicateUnit& unit) { return winnow_fingerprints(unit.token_hashes); });
    const InvertedIndex index = build_inverted_index(fingerprints);
    std::vector<RarePostings> buckets(kBuckets);
    tbb::parallel_for(std::size_t{0}, kBuckets, [&](std::size_t b) {
        buckets[b] = scan_bucket(std::span<const Posting>(index.postings)
                                     .subspan(index.bucket_starts[b], index.bucket_starts[b + 1] - index.bucket_starts[b]));
    });

    // Rare counts, and the partners of every unit grouped under the smaller
    // unit of each pair, one occurrence per shared fingerprint.
    std::vector<std::uint64_t> rare_counts(units.size(), 0);
    std::vector<std::size_t> partner_starts(units.size() + 1, 0);
    for (const RarePostings& bucket : buckets) {
        for (std::uint32_t unit : bucket.units) ++rare_counts[unit];
        for (const auto& [a, b] : bucket.pairs) ++partner_starts[a + 1];
    }
    for (std::size_t a = 0; a < units.size(); ++a) partner_starts[a + 1] += partner_starts[a];
    std::vector<std::uint32_t> partners(partner_starts.back());
    std::vector<std::size_t> next(partner_starts.begin(), partner_starts.end() - 1);
    for (const RarePostings& bucket : buckets)
        for (const auto& [a, b] : bucket.pairs) partners[next[a]++] = b;

    // Each unit's partners sorted: a run of one partner is the shared count.
    return support::ordered_parallel_stretches<CandidatePair>(units.size(), [&](std::size_t first, std::size_t last) {
        std::vector<CandidatePair> kept;
        for (std::size_t a = first; a < last; ++a) {
            const auto begin = partners.begin() + static_cast<std::ptrdiff_t>(partner_starts[a]);
            const auto end = partners.begin() + static_cast<std::ptrdiff_t>(partner_starts[a + 1]);
            std::sort(begin, end);
            for (auto run = begin; run != end;) {
                const auto run_end = std::find_if(run, end, [&](std::uint32_t b) { return b != *run; });
                const auto unit_a = static_cast<std::uint32_t>(a);
                if (is_candidate_pair(units, rare_counts, unit_a, *run, static_cast<std::uint64_t>(run_end - run)))
                    kept.push_back({unit_a, *run});
                run = run_end;
            }
        }
        return kept;
    });
}

}  // namespace quorv::dupes
