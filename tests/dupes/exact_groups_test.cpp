/*
 * Checks that units are grouped by bucket and token ids, with the hashes serving as a shortcut
 * that must not change the result. The same nine units are grouped under three sets of hashes and
 * must give the same groups each time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dupes/pipeline.hpp"

namespace quorv::dupes {
namespace {

DuplicateUnit unit_of(Language language, std::vector<std::uint32_t> ids) {
    DuplicateUnit unit;
    unit.language = language;
    unit.token_ids = std::move(ids);
    return unit;
}

using Groups = std::vector<std::vector<std::uint32_t>>;

TEST(ExactUnitGroups, EqualKeysGroupInIndexOrderWhateverTheHashes) {
    // Unit 8 extends the ids of unit 0 by one token. It has no equal, and a group needs at least
    // two units, so it appears nowhere in the expected result.
    const std::vector<DuplicateUnit> units = {
        unit_of(Language::Python, {1, 2, 3}),     unit_of(Language::Rust, {1, 2, 3}),
        unit_of(Language::Python, {1, 2}),        unit_of(Language::Python, {1, 2, 3}),
        unit_of(Language::Typescript, {1, 2, 3}), unit_of(Language::Svelte, {1, 2, 3}),
        unit_of(Language::Rust, {1, 2, 3}),       unit_of(Language::Python, {1, 2}),
        unit_of(Language::Python, {1, 2, 3, 4}),
    };
    // Python and Rust never meet; TypeScript and Svelte share the web bucket.
    const Groups expected = {{0, 3}, {1, 6}, {2, 7}, {4, 5}};
    struct Case {
        const char* label;
        std::vector<std::uint64_t> hashes;
    };
    // Units with equal keys must get equal hashes, as in each row here. The reverse need not hold:
    // with all hashes 7, the keys themselves must be compared.
    const Case cases[] = {
        {"distinct hashes per key", {10, 20, 30, 10, 40, 40, 20, 30, 50}},
        {"every hash collides", std::vector<std::uint64_t>(units.size(), 7)},
        {"descending hashes", {9, 8, 7, 9, 6, 6, 8, 7, 5}},
    };
    for (const Case& c : cases) {
        Groups groups = exact_unit_groups(units, c.hashes);
        // The order of the groups is left open, but inside a group the indices must already
        // ascend.
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, expected) << c.label;
    }
}

}  // namespace
}  // namespace quorv::dupes
