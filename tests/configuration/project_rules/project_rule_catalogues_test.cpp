/*
 * Loads rule lists for pairs of targets through one ProjectRuleCatalogues object and checks when
 * the two loads hand out the same object. A pair starts from one Dagster configuration, mostly
 * with a change applied to one side, and is loaded under two directories. The lists point at
 * built-in rule records unless a configured option forces a copy, so the tests compare addresses
 * as well as contents. With custom rules a host callback supplies the extra metadata, and the last
 * test tracks how often it is asked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/builtin_catalogue.hpp"
#include "configuration/project_rules/project_rule_catalogue.hpp"

namespace quorv::configuration {
namespace {

using Value = model::SettingValue;

// Returns a fresh value on each call, so a change made for one case cannot leak into the next.
Configuration dagster_target() {
    Configuration configuration;
    configuration.rule_packs = {"dagster"};
    configuration.select = {"QF", "QPDG"};
    return configuration;
}

// Each list's codes with the configured option values, to compare lists.
std::vector<std::string> summary(const catalogue::ProjectRuleCatalogue& project) {
    std::vector<std::string> lines;
    for (const auto* list : {&project.catalogue, &project.blocking, &project.warnings, &project.ignored}) {
        // The marker keeps the four lists apart: a rule that moves from blocking to warnings
        // changes the summary even though the same codes occur in it.
        lines.emplace_back("--");
        for (const model::RuleMetadata& rule : *list) {
            std::string line = rule.code;
            for (const model::RuleOptionMetadata& option : rule.options)
                if (option.default_value != option.current_value) line += " " + option.name;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

TEST(ProjectRuleCatalogues, TargetsShareACatalogueOnlyWhenTheirRuleSettingsAgree) {
    struct Case {
        const char* name;
        std::function<void(Configuration&)> change;
        bool shared;
    };
    // Sharing survives a change of target name, roots or thresholds. It ends with a change to
    // select, warn, ignore, the rule packs or a rule option, since these decide which rules land
    // in which list or what a rule record holds.
    const std::vector<Case> cases{
        {"alike, in another directory under another name", [](Configuration& c) { c.target_name = "other"; }, true},
        {"other thresholds and roots", [](Configuration& c) { c.roots = {"lib"}, c.thresholds["max_nesting"] = 9; },
         true},
        {"a narrower select", [](Configuration& c) { c.select = {"QF"}; }, false},
        {"the pack warned", [](Configuration& c) { c.select = {"QF"}, c.warn = {"QPDG"}; }, false},
        {"an ignored rule", [](Configuration& c) { c.ignore = {"QPDGA001"}; }, false},
        {"no pack", [](Configuration& c) { c.rule_packs.clear(), c.select = {"QF"}; }, false},
        {"a rule option",
         [](Configuration& c) {
             // The nesting is rule code, then option name, then value, here a list with one
             // string.
             c.rule_options = {
                 {"QPDG022", {Value::Table{{"approved_loader_boundaries", {Value::Array{{"loaders"}}}}}}}};
         },
         false},
    };
    for (const Case& c : cases) {
        Configuration changed = dagster_target();
        c.change(changed);
        // A new object per case means the two loads below can share only with each other.
        ProjectRuleCatalogues catalogues;
        auto first = catalogues.load(dagster_target(), "/repo/a", {});
        auto second = catalogues.load(changed, "/repo/b", {});
        ASSERT_TRUE(first && second) << c.name << ": " << (second ? "" : second.error());
        // Both results hold a handle that is dereferenced once more to reach the lists, so this
        // compares identity: the same object, not lists that happen to be equal.
        EXPECT_EQ(*first == *second, c.shared) << c.name;
        // Shared or not, each target gets exactly the lists it gets alone.
        auto alone = load_custom_rule_metadata(changed, "/repo/b", {});
        ASSERT_TRUE(alone.has_value()) << c.name;
        EXPECT_EQ(summary(**second), summary(*alone)) << c.name;
    }
}

// The lists refer to the built-in records instead of copying them; a
// configured option value goes to a copy of its own, never into the
// built-in record, which every other target reads too.
TEST(ProjectRuleCatalogues, ConfiguredOptionsChangeOnlyTheirTargetsCopy) {
    const model::RuleMetadata* builtin = *catalogue::find_catalogue_rule("QPDG022");
    ASSERT_NE(builtin, nullptr);
    // Taken by value before the first load, so the final check compares the record with its
    // untouched state.
    const model::RuleOptionValue builtin_value = builtin->options.front().current_value;
    Configuration configured = dagster_target();
    configured.rule_options = {
        {"QPDG022", {Value::Table{{builtin->options.front().name, {Value::Array{{"loaders"}}}}}}}};

    ProjectRuleCatalogues catalogues;
    // The configured target loads first. Had it written into the built-in record, the plain load
    // after it would pick up the changed value.
    auto with_option = catalogues.load(configured, "/repo/a", {});
    auto plain = catalogues.load(dagster_target(), "/repo/b", {});
    ASSERT_TRUE(with_option && plain);
    // Returns the address of the element itself, which lets the checks tell the built-in record
    // from a copy with the same code.
    auto in = [](const catalogue::RuleList& list) -> const model::RuleMetadata* {
        auto found = std::ranges::find(list, std::string("QPDG022"), &model::RuleMetadata::code);
        return found == list.end() ? nullptr : &*found;
    };
    for (const auto* list : {&(*plain)->catalogue, &(*plain)->blocking}) EXPECT_EQ(in(*list), builtin);
    // Both lists holding the rule must carry the configured copy; a list still pointing at the
    // built-in record would show the old option value.
    for (const auto* list : {&(*with_option)->catalogue, &(*with_option)->blocking}) {
        ASSERT_NE(in(*list), nullptr);
        EXPECT_NE(in(*list), builtin);
        EXPECT_EQ(in(*list)->options.front().current_value,
                  model::RuleOptionValue(model::RuleOptionList{std::string("loaders")}));
    }
    EXPECT_EQ(builtin->options.front().current_value, builtin_value);
}

TEST(ProjectRuleCatalogues, EveryTargetWithCustomRulesAsksTheHost) {
    Configuration configuration = dagster_target();
    configuration.select = {"QF", "X"};
    configuration.rule_paths = {"rules"};
    std::vector<std::string> asked;
    const catalogue::CustomRuleMetadataHost host = [&asked](const catalogue::CustomRuleMetadataRequest& request) {
        asked.push_back(request.project_directory.string());
        catalogue::ProjectRuleCatalogue reply;
        // The size is read after the push, so the first call replies with X1 and the second with
        // X2. The code thus tells which call produced a list.
        reply.catalogue.emplace_back().code = "X" + std::to_string(asked.size());
        return support::Result<catalogue::ProjectRuleCatalogue>(std::move(reply));
    };
    ProjectRuleCatalogues catalogues;
    auto first = catalogues.load(configuration, "/repo/a", host);
    auto second = catalogues.load(configuration, "/repo/b", host);
    ASSERT_TRUE(first && second);
    // The two loads use the same configuration and differ only in directory. Sharing by rule
    // settings alone would leave one entry here and give the second target the rules found for the
    // first.
    EXPECT_EQ(asked, (std::vector<std::string>{"/repo/a", "/repo/b"}));
    EXPECT_EQ((*first)->catalogue.back().code, "X1");
    EXPECT_EQ((*second)->catalogue.back().code, "X2");
    // The custom codes differ, X1 against X2, so just the number of lines can agree.
    EXPECT_EQ(summary(**first).size(), summary(**second).size());
}

}  // namespace
}  // namespace quorv::configuration
