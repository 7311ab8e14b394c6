#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/builtin_catalogue.hpp"
#include "python_rules/families/family_chain.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

namespace fs = std::filesystem;

// The dead-code rule runs ahead of the families for every unit.
const std::set<std::string> dead_code_codes{"QFL106", "QFL107", "QFL108"};

std::set<std::string> catalogue_python_implementations() {
    std::set<std::string> codes;
    auto rules = catalogue::rule_catalogue();
    EXPECT_TRUE(rules) << rules.error();
    if (!rules) return codes;
    for (const model::RuleMetadata& rule : **rules) {
        const bool python = std::ranges::find(rule.analyzers, model::Analyzer::Python) != rule.analyzers.end();
        if (python) codes.insert(model::implementation_identity(rule));
    }
    return codes;
}

// A family refuses a code it does not own before it reads a fact, so asking
// every family for every code over an empty module tells which owns which.
// A code no family answers would be dropped without a word; one that two
// answer runs only in the first.
TEST(PythonFamilyTable, EveryCatalogueImplementationHasExactlyOneFamily) {
    const fs::path root = fs::temp_directory_path() / "quorv-family-coverage";
    fs::create_directories(root);
    python::PythonModuleFactsHandle facts = testing::parse_python("");
    ASSERT_NE(facts, nullptr);
    NativeRuleContext context;
    context.unit_path = "src/app/module.py";
    context.repository_path = context.unit_path;
    context.path_components = {"src", "app", "module.py"};
    context.relative_parts = {"app", "module.py"};
    context.source_root_name = "src";
    context.file_name = "module.py";
    context.target_root = root.string();
    context.source_roots = {{configuration::RootKind::Runtime, "src"}};
    const NativeRuleInput input{*facts, context, {}, {}, {}};

    std::map<std::string, std::vector<std::string>> owners;
    for (const std::string& code : catalogue_python_implementations()) {
        if (dead_code_codes.contains(code)) continue;
        std::vector<std::string>& families = owners[code];
        for (const RuleFamilySlot& family : registered_rule_families())
            if (!is_not_mine(family.answer(input, code))) families.emplace_back(family.name);
    }
    fs::remove_all(root);

    ASSERT_FALSE(owners.empty());
    for (const auto& [code, families] : owners) EXPECT_EQ(families.size(), 1u) << code;
}

}  // namespace
}  // namespace quorv::python_rules
