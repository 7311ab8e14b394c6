#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "dupes/matching/sequence_matching.hpp"
#include "dupes/matching/winnowing.hpp"

namespace quorv::dupes {
namespace {

using Ids = std::vector<std::uint32_t>;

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
    EXPECT_TRUE(run(11).empty());
    Ids twelve(12);
    std::iota(twelve.begin(), twelve.end(), 100u);
    EXPECT_EQ(run(12), (std::vector<std::int64_t>{window_hash(std::span<const std::uint32_t, 12>(twelve.data(), 12))}));
    EXPECT_EQ(run(17).size(), 1u);
    EXPECT_LE(run(18).size(), 2u);
    const std::vector<std::int64_t> many = run(200);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
    EXPECT_EQ(std::adjacent_find(many.begin(), many.end()), many.end());
}

DuplicateUnit unit_of(Language language) {
    DuplicateUnit unit;
    unit.language = language;
    return unit;
}

TEST(Winnowing, CandidateFilter) {
    const std::vector<DuplicateUnit> units = {unit_of(Language::Python), unit_of(Language::Python),
                                              unit_of(Language::Typescript), unit_of(Language::Svelte)};
    struct Case {
        std::uint32_t a, b;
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
    std::vector<DuplicateUnit> units = {unit(Language::Python, 1, 120), unit(Language::Python, 1, 110),
                                        unit(Language::Rust, 1, 120), unit(Language::Python, 5000000, 120)};
    EXPECT_EQ(find_near_miss_candidates(units), (std::vector<CandidatePair>{{0, 1}}));

    // A fingerprint held by 26 units is not rare and pairs nobody.
    std::vector<DuplicateUnit> crowd(26, unit(Language::Python, 1, 12));
    EXPECT_TRUE(find_near_miss_candidates(crowd).empty());
}

TEST(MatchingBlocks, AsDifflibFindsThem) {
    struct Case {
        Ids a, b;
        std::vector<MatchingBlock> blocks;
    };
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
    for (std::uint32_t i : {5u, 15u, 25u}) b[i] = 1000 + i;
    std::vector<DuplicateUnit> units = {with_ids(a), with_ids(b)};
    auto link = score_unit_pair(units, 0, 1, 0.8);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->similarity, 0.9063);
    EXPECT_EQ(link->category, CloneCategory::NearMiss);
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

    units = {with_ids({}), with_ids({})};
    ASSERT_TRUE(score_unit_pair(units, 0, 1, 0.8));
    EXPECT_EQ(score_unit_pair(units, 0, 1, 0.8)->similarity, 1.0);
}

TEST(PairScore, TheUnroundedRatioMeetsTheThreshold) {
    // 16000 / 20001 would round to 0.8 but stays below it.
    EXPECT_EQ(round_similarity(16000.0 / 20001.0), 0.8);
    Ids a = run_of(10000);
    Ids b = run_of(10001);
    for (std::uint32_t i = 8000; i < 10000; ++i) a[i] = 100000 + i;
    std::vector<DuplicateUnit> units = {with_ids(a), with_ids(b)};
    EXPECT_FALSE(score_unit_pair(units, 0, 1, 0.8));
}

}  // namespace
}  // namespace quorv::dupes
