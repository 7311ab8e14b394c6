#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "catalogue/builtin_catalogue.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::check {
namespace {

template <typename Group>
void add_codes(std::span<const Group> groups, std::set<std::string>& codes) {
    for (const Group& group : groups)
        for (std::string_view code : group.codes) codes.insert(std::string(code));
}

// Every Rust implementation code of the catalogue is reported by a group row,
// but the workspace lint levels (the loader's); no row names a code the
// catalogue lacks.
TEST(RustGroupTables, CoverTheCatalogueImplementationCodes) {
    auto rules = catalogue::rule_catalogue();
    ASSERT_TRUE(rules) << rules.error();
    std::set<std::string> catalogue_codes;
    for (const model::RuleMetadata& rule : **rules) {
        const bool rust = std::ranges::find(rule.analyzers, model::Analyzer::Rust) != rule.analyzers.end();
        if (rust && rule.pack && rule.implementation_code) catalogue_codes.insert(*rule.implementation_code);
    }
    std::set<std::string> table_codes{"RSL303"};
    add_codes(rust_rules::workspace_groups(), table_codes);
    add_codes(rust_rules::source_text_groups(), table_codes);
    add_codes(rust_rules::source_tree_groups(), table_codes);
    add_codes(rust_rules::test_text_groups(), table_codes);
    add_codes(rust_rules::test_tree_groups(), table_codes);
    add_codes(rust_rules::crate_structure_groups(), table_codes);
    add_codes(rust_rules::crate_closing_groups(), table_codes);
    EXPECT_EQ(table_codes, catalogue_codes);
}

}  // namespace
}  // namespace quorv::check
