#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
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
    for (const model::RuleMetadata& rule : *rules) {
        const bool python = std::ranges::find(rule.analyzers, model::Analyzer::Python) != rule.analyzers.end();
        if (python) codes.insert(model::implementation_identity(rule));
    }
    return codes;
}

// The codes a family answers for over an empty module; `codes` other than
// the families' own are refused before any fact is read.
class FamilyProbe {
public:
    FamilyProbe() : root_(fs::temp_directory_path() / "quorv-family-coverage"), facts_(testing::parse_python("")) {
        fs::create_directories(root_);
        context_.unit_path = "src/app/module.py";
        context_.repository_path = context_.unit_path;
        context_.path_components = {"src", "app", "module.py"};
        context_.relative_parts = {"app", "module.py"};
        context_.source_root_name = "src";
        context_.file_name = "module.py";
        context_.target_root = root_.string();
        context_.source_roots = {{configuration::RootKind::Runtime, "src"}};
    }
    ~FamilyProbe() { fs::remove_all(root_); }

    bool parsed() const { return facts_ != nullptr; }

    std::vector<std::string> owners(const std::string& code) const {
        const NativeRuleInput input{*facts_, context_, {}, {}, {}};
        std::vector<std::string> families;
        for (const RuleFamilySlot& family : registered_rule_families())
            if (!is_not_mine(family.answer(input, code))) families.emplace_back(family.name);
        return families;
    }

private:
    fs::path root_;
    python::PythonModuleFactsHandle facts_;
    NativeRuleContext context_;
};

// A family refuses a code it does not own before it reads a fact, so asking
// every family for every code over an empty module tells which owns which.
// A code no family answers would be dropped without a word; one that two
// answer runs only in the first.
TEST(PythonFamilyTable, EveryCatalogueImplementationHasExactlyOneFamily) {
    FamilyProbe probe;
    ASSERT_TRUE(probe.parsed());
    std::map<std::string, std::vector<std::string>> owners;
    for (const std::string& code : catalogue_python_implementations())
        if (!dead_code_codes.contains(code)) owners[code] = probe.owners(code);
    ASSERT_FALSE(owners.empty());
    for (const auto& [code, families] : owners) EXPECT_EQ(families.size(), 1u) << code;
}

// Every code the families could list has the catalogue's form (core QFx999,
// Dagster QPDG999); asking for each form's every code that the catalogue
// lacks finds a row the catalogue does not back.
TEST(PythonFamilyTable, NoFamilyAnswersACodeTheCatalogueLacks) {
    const std::set<std::string> catalogue = catalogue_python_implementations();
    const std::regex code_form("QF[A-Z][0-9]{3}|QPDG[0-9]{3}");
    for (const std::string& code : catalogue) EXPECT_TRUE(std::regex_match(code, code_form)) << code;
    std::vector<std::string> candidates;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        for (int number = 0; number < 1000; ++number) candidates.push_back(fmt::format("QF{}{:03}", letter, number));
    for (int number = 0; number < 1000; ++number) candidates.push_back(fmt::format("QPDG{:03}", number));

    FamilyProbe probe;
    ASSERT_TRUE(probe.parsed());
    for (const std::string& code : candidates) {
        if (catalogue.contains(code)) continue;
        EXPECT_EQ(probe.owners(code), std::vector<std::string>{}) << code;
    }
}

}  // namespace
}  // namespace quorv::python_rules
