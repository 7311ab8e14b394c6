#include "dupes/matching/winnowing.hpp"

#include <algorithm>
#include <array>
#include <utility>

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

// One round of the tuple hash with the token's lane (hash times kPrime2).
std::uint64_t hash_round(std::uint64_t acc, std::uint64_t lane) { return rotate_left(acc + lane, 31) * kPrime1; }

std::int64_t finish_window(std::uint64_t acc) {
    acc += kLengthMix;
    if (acc == ~std::uint64_t{0}) acc = 1546275796;
    return static_cast<std::int64_t>(acc);
}

// Every window hash of a unit. Each token's lane is computed once for the
// twelve windows that hold it, and four windows are hashed side by side so
// that their rounds overlap.
std::vector<std::int64_t> window_hashes(std::span<const std::uint32_t> token_hashes) {
    std::vector<std::uint64_t> lanes(token_hashes.size());
    for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k] = static_cast<std::uint64_t>(token_hashes[k]) * kPrime2;
    std::vector<std::int64_t> windows(lanes.size() - kWindowLength + 1);
    std::size_t i = 0;
    for (; i + 4 <= windows.size(); i += 4) {
        std::uint64_t a0 = kPrime5, a1 = kPrime5, a2 = kPrime5, a3 = kPrime5;
        for (std::size_t k = 0; k < kWindowLength; ++k) {
            a0 = hash_round(a0, lanes[i + k]);
            a1 = hash_round(a1, lanes[i + k + 1]);
            a2 = hash_round(a2, lanes[i + k + 2]);
            a3 = hash_round(a3, lanes[i + k + 3]);
        }
        windows[i] = finish_window(a0);
        windows[i + 1] = finish_window(a1);
        windows[i + 2] = finish_window(a2);
        windows[i + 3] = finish_window(a3);
    }
    for (; i < windows.size(); ++i) {
        std::uint64_t acc = kPrime5;
        for (std::size_t k = 0; k < kWindowLength; ++k) acc = hash_round(acc, lanes[i + k]);
        windows[i] = finish_window(acc);
    }
    return windows;
}

}  // namespace

std::int64_t window_hash(std::span<const std::uint32_t, kWindowLength> token_hashes) {
    std::uint64_t acc = kPrime5;
    for (std::uint32_t t : token_hashes) acc = hash_round(acc, static_cast<std::uint64_t>(t) * kPrime2);
    return finish_window(acc);
}

namespace {

// The minimum of every run of six window hashes (or of all of them when
// there are at most six), in run order with immediate repeats left out:
// the fingerprint set, not yet sorted nor free of later repeats.
std::vector<std::int64_t> winnowed_minima(std::span<const std::uint32_t> token_hashes) {
    if (token_hashes.size() < kWindowLength) return {};
    std::vector<std::int64_t> windows = window_hashes(token_hashes);
    if (windows.size() <= kWinnowWidth) return {*std::min_element(windows.begin(), windows.end())};
    // Minima of two, of four and then of six neighbours, without branches.
    const std::size_t runs = windows.size() - kWinnowWidth + 1;
    std::vector<std::int64_t> pairs(windows.size() - 1);
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = std::min(windows[i], windows[i + 1]);
    std::vector<std::int64_t> minima;
    minima.reserve(runs / 2 + 1);
    for (std::size_t start = 0; start < runs; ++start) {
        const std::int64_t least = std::min(std::min(pairs[start], pairs[start + 2]), pairs[start + 4]);
        if (minima.empty() || minima.back() != least) minima.push_back(least);
    }
    return minima;
}

}  // namespace

std::vector<std::int64_t> winnow_fingerprints(std::span<const std::uint32_t> token_hashes) {
    std::vector<std::int64_t> minima = winnowed_minima(token_hashes);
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
// evenly: a counting sort on the top eight bits makes the buckets, one on
// the next eight bits splits each bucket into slots of a handful of
// postings, and an insertion sort finishes each slot. Both counting sorts
// are stable, so the units of one fingerprint stay in ascending order.
constexpr std::size_t kBuckets = 256;
constexpr std::size_t kSlotsPerBucket = 256;

std::size_t bucket_of(std::int64_t fingerprint) { return static_cast<std::uint64_t>(fingerprint) >> 56; }
std::size_t slot_in_bucket(std::int64_t fingerprint) { return (static_cast<std::uint64_t>(fingerprint) >> 48) & 0xFF; }

// Stable, so equal fingerprints keep their units in ascending order. Slots
// hold a handful of postings unless the tree is huge.
void sort_by_fingerprint(std::span<Posting> postings) {
    if (postings.size() > 32) {
        std::stable_sort(postings.begin(), postings.end(),
                         [](const Posting& x, const Posting& y) { return x.fingerprint < y.fingerprint; });
        return;
    }
    for (std::size_t i = 1; i < postings.size(); ++i) {
        const Posting moved = postings[i];
        std::size_t j = i;
        for (; j > 0 && postings[j - 1].fingerprint > moved.fingerprint; --j) postings[j] = postings[j - 1];
        postings[j] = moved;
    }
}

// The inverted index: postings grouped by fingerprint, each group in
// ascending unit order (a unit may repeat within its group), the groups
// laid out bucket after bucket.
struct InvertedIndex {
    std::vector<Posting> postings;
    std::vector<std::size_t> bucket_starts;  // kBuckets + 1 offsets
};

// Splits a bucket into its slots and sorts each slot.
void sort_bucket(std::span<Posting> bucket, std::vector<Posting>& scratch) {
    std::array<std::size_t, kSlotsPerBucket + 1> starts{};
    for (const Posting& posting : bucket) ++starts[slot_in_bucket(posting.fingerprint) + 1];
    for (std::size_t s = 0; s < kSlotsPerBucket; ++s) starts[s + 1] += starts[s];
    scratch.resize(bucket.size());
    std::array<std::size_t, kSlotsPerBucket> next{};
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (const Posting& posting : bucket) scratch[next[slot_in_bucket(posting.fingerprint)]++] = posting;
    std::copy(scratch.begin(), scratch.end(), bucket.begin());
    for (std::size_t s = 0; s < kSlotsPerBucket; ++s)
        sort_by_fingerprint(bucket.subspan(starts[s], starts[s + 1] - starts[s]));
}

InvertedIndex build_inverted_index(const std::vector<std::vector<std::int64_t>>& fingerprints) {
    // The units in contiguous chunks: each chunk counts its postings per
    // bucket, then writes them where its share of every bucket begins, so
    // a bucket holds its postings in unit order.
    const std::size_t unit_count = fingerprints.size();
    const std::size_t chunks = std::clamp<std::size_t>(unit_count / 256, 1, 64);
    auto chunk_begin = [&](std::size_t c) { return c * unit_count / chunks; };
    std::vector<std::array<std::size_t, kBuckets>> offsets(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        offsets[c].fill(0);
        for (std::size_t unit = chunk_begin(c); unit < chunk_begin(c + 1); ++unit)
            for (std::int64_t fingerprint : fingerprints[unit]) ++offsets[c][bucket_of(fingerprint)];
    });
    InvertedIndex index;
    std::size_t total = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        index.bucket_starts.push_back(total);
        for (std::size_t c = 0; c < chunks; ++c) total += std::exchange(offsets[c][b], total);
    }
    index.bucket_starts.push_back(total);
    index.postings.resize(total);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        for (std::size_t unit = chunk_begin(c); unit < chunk_begin(c + 1); ++unit)
            for (std::int64_t fingerprint : fingerprints[unit])
                index.postings[offsets[c][bucket_of(fingerprint)]++] = {fingerprint, static_cast<std::uint32_t>(unit)};
    });
    std::span<Posting> postings(index.postings);
    tbb::parallel_for(std::size_t{0}, kBuckets, [&](std::size_t b) {
        std::vector<Posting> scratch;
        sort_bucket(postings.subspan(index.bucket_starts[b], index.bucket_starts[b + 1] - index.bucket_starts[b]),
                    scratch);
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
    std::vector<std::uint32_t> list;
    for (std::size_t begin = 0; begin < bucket.size();) {
        // One fingerprint's postings: a unit whose minima repeat it is listed once.
        list.clear();
        std::size_t end = begin;
        for (; end < bucket.size() && bucket[end].fingerprint == bucket[begin].fingerprint; ++end)
            if (list.empty() || list.back() != bucket[end].unit) list.push_back(bucket[end].unit);
        if (list.size() <= kMaxRarePosting) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                rare.units.push_back(list[i]);
                for (std::size_t j = i + 1; j < list.size(); ++j) rare.pairs.emplace_back(list[i], list[j]);
            }
        }
        begin = end;
    }
    return rare;
}

}  // namespace

std::vector<CandidatePair> find_near_miss_candidates(std::span<const DuplicateUnit> units) {
    const std::vector<std::vector<std::int64_t>> fingerprints = support::ordered_parallel_map(
        units, [](const DuplicateUnit& unit) { return winnowed_minima(unit.token_hashes); });
    const InvertedIndex index = build_inverted_index(fingerprints);
    std::vector<RarePostings> buckets(kBuckets);
    tbb::parallel_for(std::size_t{0}, kBuckets, [&](std::size_t b) {
        buckets[b] =
            scan_bucket(std::span<const Posting>(index.postings)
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
