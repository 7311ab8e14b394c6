#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "catalogue/builtin_catalogue.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::check {
namespace {

using GroupsPerCode = std::map<std::string, std::set<std::string_view>>;

// A group may run in more than one table (sources and tests); it counts once.
template <typename Group>
void add_codes(std::span<const Group> groups, GroupsPerCode& groups_per_code) {
    for (const Group& group : groups)
        for (std::string_view code : group.codes) groups_per_code[std::string(code)].insert(group.name);
}

// Codes more groups report, each over its own input: sources and tests,
// crate layout and test bodies; the loading problems, the workspace
// dependency table, the repository policy and crate manifests.
const std::map<std::string, std::size_t> shared_codes{{"RSH001", 2}, {"RSH010", 2}, {"RST401", 2}, {"RSH901", 2},
                                                      {"RSL901", 2}, {"RSL304", 3}, {"RSL305", 3}, {"RSL306", 3}};

// Every Rust implementation code of the catalogue is reported by a group,
// by one only unless it is shared; no group names a code the catalogue
// lacks.
TEST(RustGroupTables, CoverTheCatalogueImplementationCodes) {
    auto rules = catalogue::rule_catalogue();
    ASSERT_TRUE(rules) << rules.error();
    std::set<std::string> catalogue_codes;
    for (const model::RuleMetadata& rule : *rules) {
        const bool rust = std::ranges::find(rule.analyzers, model::Analyzer::Rust) != rule.analyzers.end();
        if (rust && rule.pack && rule.implementation_code) catalogue_codes.insert(*rule.implementation_code);
    }
    GroupsPerCode groups_per_code;
    add_codes(rust_rules::workspace_groups(), groups_per_code);
    add_codes(rust_rules::source_text_groups(), groups_per_code);
    add_codes(rust_rules::source_tree_groups(), groups_per_code);
    add_codes(rust_rules::test_text_groups(), groups_per_code);
    add_codes(rust_rules::test_tree_groups(), groups_per_code);
    add_codes(rust_rules::crate_structure_groups(), groups_per_code);
    add_codes(rust_rules::crate_closing_groups(), groups_per_code);
    std::set<std::string> table_codes;
    for (const auto& [code, groups] : groups_per_code) {
        const auto shared = shared_codes.find(code);
        EXPECT_EQ(groups.size(), shared == shared_codes.end() ? 1u : shared->second) << code;
        table_codes.insert(code);
    }
    EXPECT_EQ(table_codes, catalogue_codes);
}

}  // namespace
}  // namespace quorv::check
