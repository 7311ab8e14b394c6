/*
 * Checks the two stages that find near-miss duplicates. Winnowing hashes windows of 12 tokens,
 * keeps the minima as fingerprints and proposes pairs that share enough rare ones; sequence
 * matching then finds the common blocks of a pair and scores it against a threshold. The faster
 * routines are compared with slow, direct versions written here, on inputs made from fixed seeds,
 * so a failure can be repeated. Further tests pin hash values, limits and rounding with small
 * hand-made cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "dupes/matching/sequence_matching.hpp"
#include "dupes/matching/winnowing.hpp"

namespace quorv::dupes {
namespace {

using Ids = std::vector<std::uint32_t>;

// The values are signed 64-bit numbers, as Python's hash is. The sign matters, because the minima
// taken from these hashes compare them as signed values.
TEST(Winnowing, WindowHashEqualsPythonsTupleHash) {
    std::array<std::uint32_t, 12> hashes{};
    EXPECT_EQ(window_hash(hashes), -4401024719635188201LL);
    std::iota(hashes.begin(), hashes.end(), 1u);
    EXPECT_EQ(window_hash(hashes), 8321287486536459339LL);
    std::iota(hashes.begin(), hashes.end(), 2u);
    EXPECT_EQ(window_hash(hashes), 6626199546460288035LL);
}

TEST(Winnowing, FingerprintCountsByLength) {
    auto run = [](std::uint32_t n) {
        Ids hashes(n);
        std::iota(hashes.begin(), hashes.end(), 100u);
        return winnow_fingerprints(hashes);
    };
    // Eleven tokens are one short of a window, so there is nothing to hash.
    EXPECT_TRUE(run(11).empty());
    Ids twelve(12);
    std::iota(twelve.begin(), twelve.end(), 100u);
    EXPECT_EQ(run(12), (std::vector<std::int64_t>{window_hash(std::span<const std::uint32_t, 12>(twelve.data(), 12))}));
    // Seventeen tokens give 17 - 12 + 1 = 6 windows, which still share one minimum. Eighteen give
    // 7, and the two minima may be the same value, hence an upper bound there.
    EXPECT_EQ(run(17).size(), 1u);
    EXPECT_LE(run(18).size(), 2u);
    const std::vector<std::int64_t> many = run(200);
    // The fingerprints come back sorted and without repeats. The direct count below relies on that
    // to put a unit at most once in a posting list.
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
    EXPECT_EQ(std::adjacent_find(many.begin(), many.end()), many.end());
}

// Every window of every length is hashed as window_hash hashes it alone,
// whichever way (eight or four at once, or one by one) it was reached.
TEST(Winnowing, FingerprintsAreTheMinimaOfEveryWindowHash) {
    std::mt19937 random(5);
    // Sizes 12 to 89 give 1 to 78 windows, so whole batches of eight and four occur with different
    // remainders.
    for (std::size_t size = 12; size < 90; ++size) {
        Ids hashes(size);
        for (std::uint32_t& hash : hashes) hash = static_cast<std::uint32_t>(random());
        std::vector<std::int64_t> windows;
        // The bound is written as a sum because size - 12 would be easy to get wrong with unsigned
        // arithmetic; the last window ends exactly at size.
        for (std::size_t i = 0; i + 12 <= size; ++i)
            windows.push_back(window_hash(std::span<const std::uint32_t, 12>(hashes.data() + i, 12)));
        std::vector<std::int64_t> expected;
        // With no more windows than the width, one minimum over all of them stands for the whole
        // unit. Otherwise the width slides by one window at a time.
        if (windows.size() <= kWinnowWidth) {
            expected.push_back(*std::min_element(windows.begin(), windows.end()));
        } else {
            for (std::size_t i = 0; i + kWinnowWidth <= windows.size(); ++i)
                expected.push_back(*std::min_element(windows.begin() + static_cast<std::ptrdiff_t>(i),
                                                     windows.begin() + static_cast<std::ptrdiff_t>(i + kWinnowWidth)));
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(winnow_fingerprints(hashes), expected) << size;
    }
}

DuplicateUnit unit_of(Language language) {
    DuplicateUnit unit;
    unit.language = language;
    return unit;
}

TEST(Winnowing, CandidateFilter) {
    const std::vector<DuplicateUnit> units = {unit_of(Language::Python), unit_of(Language::Python),
                                              unit_of(Language::Typescript), unit_of(Language::Svelte)};
    // The score is the shared count over the union, shared / (rare[a] + rare[b] - shared). For 10,
    // 8 and 3 that is 3 / 15, just enough. The third index pair would score 10 / 10 and is refused
    // for its languages alone.
    struct Case {
        std::uint32_t a, b;
        // Indexed by unit, not by position in the pair.
        std::vector<std::uint64_t> rare;
        std::uint64_t shared;
        bool kept;
    };
    const Case cases[] = {
        {0, 1, {10, 8, 0, 0}, 3, true},       // 3 / 15 = 0.2
        {0, 1, {10, 8, 0, 0}, 2, false},      // 2 / 16
        {0, 1, {5, 40, 0, 0}, 5, false},      // too few rare fingerprints
        {0, 2, {10, 10, 10, 10}, 10, false},  // python and web never pair
        {2, 3, {0, 0, 10, 10}, 10, true},     // typescript and svelte do
    };
    for (const Case& c : cases) EXPECT_EQ(is_candidate_pair(units, c.rare, c.a, c.b, c.shared), c.kept);
}

TEST(Winnowing, NearMissCandidatesShareRareFingerprints) {
    auto unit = [](Language language, std::uint32_t first, std::uint32_t count) {
        DuplicateUnit result = unit_of(language);
        for (std::uint32_t i = 0; i < count; ++i) result.token_hashes.push_back(first + i * 7919u);
        result.token_ids = result.token_hashes;
        return result;
    };
    // The second unit is a prefix of the first, so they share most windows. The third has the same
    // hashes in another language, and the fourth starts at a value that none of the others' steps
    // of 7919 reaches.
    std::vector<DuplicateUnit> units = {unit(Language::Python, 1, 120), unit(Language::Python, 1, 110),
                                        unit(Language::Rust, 1, 120), unit(Language::Python, 5000000, 120)};
    EXPECT_EQ(find_near_miss_candidates(units), (std::vector<CandidatePair>{{0, 1}}));

    // A fingerprint held by 26 units is not rare and pairs nobody.
    std::vector<DuplicateUnit> crowd(26, unit(Language::Python, 1, 12));
    EXPECT_TRUE(find_near_miss_candidates(crowd).empty());
}

TEST(Winnowing, TwentyFiveHoldersPairUpAndTwentySixDoNot) {
    DuplicateUnit copy = unit_of(Language::Python);
    // The product wraps at 32 bits, but the multiplier is odd, so the 60 hashes stay distinct.
    for (std::uint32_t i = 0; i < 60; ++i) copy.token_hashes.push_back(i * 2654435761u);
    copy.token_ids = copy.token_hashes;
    // Every fingerprint of 25 copies is rare and shared: all 300 pairs.
    std::vector<DuplicateUnit> units(25, copy);
    const std::vector<CandidatePair> pairs = find_near_miss_candidates(units);
    // 25 * 24 / 2 = 300, ordered by the first unit and then by the second.
    ASSERT_EQ(pairs.size(), 300u);
    EXPECT_EQ(pairs.front(), (CandidatePair{0, 1}));
    EXPECT_EQ(pairs.back(), (CandidatePair{23, 24}));
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const CandidatePair& x, const CandidatePair& y) {
        return x.unit_a != y.unit_a ? x.unit_a < y.unit_a : x.unit_b < y.unit_b;
    }));
    // One more copy lifts each fingerprint to 26 holders, so all of them stop being rare at once
    // and no pair is left.
    units.push_back(copy);
    EXPECT_TRUE(find_near_miss_candidates(units).empty());
}

// The candidate search spelled out: an ordered index, every pair of every
// rare posting list counted in a map, then the filter.
std::vector<CandidatePair> candidates_by_direct_count(std::span<const DuplicateUnit> units) {
    // Units are visited in index order, so each posting list ascends and the pairs formed below
    // have their smaller index first.
    std::map<std::int64_t, std::vector<std::uint32_t>> index;
    for (std::uint32_t u = 0; u < units.size(); ++u)
        for (std::int64_t fingerprint : winnow_fingerprints(units[u].token_hashes)) index[fingerprint].push_back(u);
    std::vector<std::uint64_t> rare(units.size(), 0);
    // The ordered map also yields the pairs in the order that find_near_miss_candidates returns,
    // so results can be compared without sorting.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> shared;
    for (const auto& [fingerprint, list] : index) {
        // The limit applies to the whole list, across languages. A list that is too long adds
        // neither to the shared counts nor to the rare counts.
        if (list.size() > 25) continue;
        for (std::size_t i = 0; i < list.size(); ++i) {
            ++rare[list[i]];
            for (std::size_t j = i + 1; j < list.size(); ++j) ++shared[{list[i], list[j]}];
        }
    }
    // The filter has to wait until the index is fully read, since it divides by rare counts that
    // are final only then.
    std::vector<CandidatePair> kept;
    for (const auto& [pair, count] : shared)
        if (is_candidate_pair(units, rare, pair.first, pair.second, count)) kept.push_back({pair.first, pair.second});
    return kept;
}

TEST(Winnowing, CandidatesEqualTheDirectCount) {
    // Units cut from a few shared texts with edits, over three buckets, so
    // that posting lists of every length from 1 to well past 25 occur.
    std::uint64_t state = 12345;
    // The high bits are used because the low bits of a generator that wraps at a power of two
    // repeat after short periods.
    auto next = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    std::vector<Ids> texts(6);
    for (Ids& text : texts)
        for (int i = 0; i < 400; ++i) text.push_back(static_cast<std::uint32_t>(next(50)));
    // A text that repeats itself gives units whose runs meet one window
    // hash again and again, far apart.
    for (int i = 0; i < 400; ++i) texts[5][i] = texts[5][i % 17];
    const Language languages[] = {Language::Python, Language::Rust, Language::Typescript, Language::Svelte};
    std::vector<DuplicateUnit> units;
    for (int u = 0; u < 300; ++u) {
        DuplicateUnit unit = unit_of(languages[next(4)]);
        const Ids& text = texts[next(texts.size())];
        // The start is at most 199 and the length at most 157, so a unit ends by 356 and stays
        // inside the 400 tokens. Lengths from 8 to 11 give units without a fingerprint.
        const std::size_t start = next(200);
        const std::size_t length = 8 + next(150);
        // About one token in twenty is replaced by a value from 1000 up, which cannot occur in a
        // text whose tokens are below 50.
        for (std::size_t i = start; i < start + length; ++i)
            unit.token_hashes.push_back(next(20) == 0 ? static_cast<std::uint32_t>(1000 + next(1000)) : text[i]);
        unit.token_ids = unit.token_hashes;
        units.push_back(std::move(unit));
    }
    const std::vector<CandidatePair> expected = candidates_by_direct_count(units);
    // Guards against a comparison of two nearly empty lists, which would prove little.
    EXPECT_GT(expected.size(), 50u);
    EXPECT_EQ(find_near_miss_candidates(units), expected);
}

TEST(Winnowing, AUnitThatRepeatsItselfCountsEachFingerprintOnce) {
    // Period 61: every window hash of the unit comes back every 61 tokens.
    auto periodic = [](std::uint32_t length, std::uint32_t changed_at) {
        DuplicateUnit unit = unit_of(Language::Python);
        // A change position of 1000 lies past the end and means no change. At 100, the value 999
        // is no multiple of 40503, so it breaks the windows that cover it and no others.
        for (std::uint32_t i = 0; i < length; ++i)
            unit.token_hashes.push_back(i == changed_at ? 999u : i % 61 * 40503u);
        unit.token_ids = unit.token_hashes;
        return unit;
    };
    const std::vector<DuplicateUnit> units = {periodic(200, 1000), periodic(230, 100), periodic(160, 1000)};
    // A unit of 200 tokens has 189 windows but at most 61 distinct hashes. Counting the repeats
    // would inflate both the shared and the rare counts.
    const std::vector<CandidatePair> expected = candidates_by_direct_count(units);
    EXPECT_EQ(expected, (std::vector<CandidatePair>{{0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(find_near_miss_candidates(units), expected);
}

TEST(MatchingBlocks, AsDifflibFindsThem) {
    struct Case {
        Ids a, b;
        std::vector<MatchingBlock> blocks;
    };
    // A block is the start in a, the start in b and the length. In the third case 4, 5 is lost: it
    // follows the chosen run in a but precedes it in b. In the last case two runs of length 3 tie,
    // and the one starting earlier in a wins. Empty input gives no blocks, not even the closing
    // zero-length block that difflib adds.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 9, 3, 4}, {{0, 0, 2}, {2, 3, 2}}},
        {{5, 6, 0, 5, 6}, {5, 6}, {{0, 0, 2}}},
        {{1, 2, 3, 4, 5}, {4, 5, 1, 2, 3}, {{0, 2, 3}}},
        {{7, 8, 9}, {7, 8, 9}, {{0, 0, 3}}},
        {{}, {}, {}},
        {{1, 1, 1}, {1, 1}, {{0, 0, 2}}},
        {{1, 2, 1, 2}, {2, 1, 2, 1}, {{0, 1, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(matching_blocks(c.a, c.b), c.blocks);
}

// difflib's find_longest_match without junk, by a full table per range:
// the longest run, the first by a then by b among equally long ones.
std::vector<MatchingBlock> blocks_by_full_tables(const Ids& a, const Ids& b) {
    std::vector<MatchingBlock> blocks;
    // A stack of ranges still to search, each half-open in a and in b, takes the place of
    // recursion.
    std::vector<std::array<std::size_t, 4>> ranges{{0, a.size(), 0, b.size()}};
    while (!ranges.empty()) {
        const auto [alo, ahi, blo, bhi] = ranges.back();
        ranges.pop_back();
        // The extra row and column stay zero, so the first row and column need no special case. A
        // new table for each range keeps a run from continuing one that began outside it.
        std::vector<std::vector<std::size_t>> run(ahi - alo + 1, std::vector<std::size_t>(bhi - blo + 1, 0));
        MatchingBlock best{alo, blo, 0};
        for (std::size_t i = alo; i < ahi; ++i) {
            for (std::size_t j = blo; j < bhi; ++j) {
                if (a[i] != b[j]) continue;
                // A run ending at i and j is one longer than the run ending just before both.
                const std::size_t k = run[i - alo][j - blo] + 1;
                run[i - alo + 1][j - blo + 1] = k;
                // The strict comparison keeps the first of equally long runs, and the loops meet
                // them by a and then by b.
                if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
            }
        }
        // Without a common token in this range there is nothing to split further.
        if (best.size == 0) continue;
        blocks.push_back(best);
        // A side is searched only if it has tokens left in both sequences; nothing can match
        // against an empty one.
        if (alo < best.a_start && blo < best.b_start) ranges.push_back({alo, best.a_start, blo, best.b_start});
        if (best.a_start + best.size < ahi && best.b_start + best.size < bhi)
            ranges.push_back({best.a_start + best.size, ahi, best.b_start + best.size, bhi});
    }
    // The stack takes the right-hand range first, so blocks are not found in order of position.
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock& x, const MatchingBlock& y) {
        return std::tie(x.a_start, x.b_start) < std::tie(y.a_start, y.b_start);
    });
    return blocks;
}

// Small alphabets make many equal runs and ties, and long sequences make
// many nested ranges whose runs must not continue each other's.
TEST(MatchingBlocks, EqualTheFullTablesOnRandomSequences) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        // The alphabet cycles through 2 to 6 symbols.
        const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 5);
        auto sequence = [&](std::size_t size) {
            Ids ids(size);
            for (std::uint32_t& id : ids) id = static_cast<std::uint32_t>(random() % alphabet);
            return ids;
        };
        // Lengths run from 0 to 119, so empty sequences can occur as well.
        const Ids a = sequence(random() % 120);
        Ids b = sequence(random() % 120);
        // Half the rounds share a stretch, as copies do.
        if (round % 2 == 0 && a.size() > 10)
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), a.begin() + 3, a.end() - 3);
        ASSERT_EQ(matching_blocks(a, b), blocks_by_full_tables(a, b)) << "round " << round;
    }
}

DuplicateUnit with_ids(Ids ids) {
    DuplicateUnit unit;
    unit.token_ids = std::move(ids);
    return unit;
}

Ids run_of(std::uint32_t count, std::uint32_t first = 0) {
    Ids ids(count);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

TEST(PairScore, ThresholdsBoundsAndRounding) {
    // 32 and 32 tokens with 29 in common: 0.90625 reaches the raised threshold 0.9.
    Ids a = run_of(32);
    Ids b = a;
    // Three isolated changes to values that a does not contain: 2 * 29 / 64 = 0.90625, reported
    // with four decimals as 0.9063.
    for (std::uint32_t i : {5u, 15u, 25u}) b[i] = 1000 + i;
    std::vector<DuplicateUnit> units = {with_ids(a), with_ids(b)};
    auto link = score_unit_pair(units, 0, 1, 0.8);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->similarity, 0.9063);
    EXPECT_EQ(link->category, CloneCategory::NearMiss);
    // The same pair falls below a stricter option, so raising the threshold for short units does
    // not replace the option.
    EXPECT_FALSE(score_unit_pair(units, 0, 1, 0.95));

    // 50 against 100 tokens: the bound 0.667 is below the threshold 0.9.
    units = {with_ids(run_of(50)), with_ids(run_of(100))};
    EXPECT_FALSE(score_unit_pair(units, 0, 1, 0.8));

    // 80 and 80 tokens: the threshold is the option itself.
    Ids c = run_of(80);
    Ids d = c;
    for (std::uint32_t i = 0; i < 12; ++i) d[i * 6] = 5000 + i;  // 68 of 80 in common: 0.85
    units = {with_ids(c), with_ids(d)};
    ASSERT_TRUE(score_unit_pair(units, 0, 1, 0.8));
    EXPECT_EQ(score_unit_pair(units, 0, 1, 0.8)->similarity, 0.85);

    // Two empty units would make the ratio 0 / 0; they count as equal instead.
    units = {with_ids({}), with_ids({})};
    ASSERT_TRUE(score_unit_pair(units, 0, 1, 0.8));
    EXPECT_EQ(score_unit_pair(units, 0, 1, 0.8)->similarity, 1.0);
}

TEST(PairScore, RatiosRightAtTheThreshold) {
    // 100 and 100 tokens: 80 in common is exactly 0.8, 79 falls short, 81
    // passes; the score agrees with the matching blocks in every case.
    struct Case {
        std::uint32_t changed;
        double min_similarity;
        std::optional<double> similarity;
    };
    // With 20 changes the ratio is 2 * 80 / 200 = 0.8, which must reach an option of 0.8 but not
    // one of 0.81. One change more gives 0.79.
    const Case cases[] = {
        {20, 0.8, 0.8}, {21, 0.8, std::nullopt}, {19, 0.8, 0.81}, {20, 0.81, std::nullopt}, {0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        Ids a = run_of(100);
        Ids b = a;
        // The changed positions are four apart and reach 82 at most, and the new values do not
        // occur in a, so each change costs exactly one matched token.
        for (std::uint32_t i = 0; i < c.changed; ++i) b[i * 4 + 2] = 7000 + i;
        std::vector<DuplicateUnit> units = {with_ids(a), with_ids(b)};
        std::uint64_t matched = 0;
        for (const MatchingBlock& block : matching_blocks(a, b)) matched += block.size;
        EXPECT_EQ(matched, 100u - c.changed);
        const auto link = score_unit_pair(units, 0, 1, c.min_similarity);
        // Presence is compared first, so the expected value is read only when there is one.
        ASSERT_EQ(link.has_value(), c.similarity.has_value()) << c.changed << " changed";
        if (link) {
            EXPECT_EQ(link->similarity, *c.similarity) << c.changed << " changed";
        }
    }
}

TEST(PairScore, TheUnroundedRatioMeetsTheThreshold) {
    // 16000 / 20001 would round to 0.8 but stays below it.
    EXPECT_EQ(round_similarity(16000.0 / 20001.0), 0.8);
    Ids a = run_of(10000);
    Ids b = run_of(10001);
    // The first 8000 tokens stay common and the other 2000 are moved out of b's range: 2 * 8000 /
    // 20001 is about 0.79996. Rounding before the comparison would let this pair through.
    for (std::uint32_t i = 8000; i < 10000; ++i) a[i] = 100000 + i;
    std::vector<DuplicateUnit> units = {with_ids(a), with_ids(b)};
    EXPECT_FALSE(score_unit_pair(units, 0, 1, 0.8));
}

}  // namespace
}  // namespace quorv::dupes
