/*
 * Checks how the arguments, the loaded targets and the optional repository settings decide whether
 * the repository-level check applies, and how the named targets are divided between its two lists.
 * All inputs are built in memory by two helpers that set only the fields the tests vary. The first
 * test varies the settings and arguments with a fixed target; the second varies the targets.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/repository/repository_check.hpp"

namespace quorv::check {
namespace {

// Without a name the target is an unnamed one, which matters for the name lists of the plan.
configuration::LoadedConfiguration target(std::optional<std::string> name, model::Analyzer analyzer,
                                          std::vector<std::string> rule_paths = {}) {
    configuration::LoadedConfiguration loaded;
    loaded.configuration.target_name = std::move(name);
    loaded.configuration.analyzer = analyzer;
    loaded.configuration.rule_paths = std::move(rule_paths);
    return loaded;
}

configuration::RepositoryCheckSettings settings(std::vector<std::string> rule_paths, std::vector<std::string> select,
                                                std::vector<std::string> warn = {},
                                                std::vector<std::string> ignore = {}, bool custom_options = false) {
    configuration::RepositoryCheckSettings result;
    result.rule_paths = std::move(rule_paths);
    result.select = std::move(select);
    result.warn = std::move(warn);
    result.ignore = std::move(ignore);
    result.has_custom_rule_options = custom_options;
    return result;
}

TEST(RepositoryCheckPlanTest, RepositoryRulesRunOnlyWhenSourcesAndAnUncoveredSelectorMeet) {
    struct Case {
        const char* name;
        std::optional<configuration::RepositoryCheckSettings> settings;
        std::vector<std::string> arguments;
        bool active;
    };
    // Custom codes begin with X, so the selector QF alone activates nothing. An ignore entry
    // cancels a selector only if it is a prefix of it: X cancels X, but XAB leaves the rest of XA
    // active. Custom rule options activate the rules even without sources or selectors. The warn
    // list counts only with the exact argument --warn, so --warnings changes nothing.
    const std::vector<Case> cases{
        {"no table", std::nullopt, {}, false},
        {"selectors only", settings({}, {"X"}), {}, false},
        {"sources and X", settings({"rules"}, {"X"}), {}, true},
        {"X ignored", settings({"rules"}, {"X"}, {}, {"X"}), {}, false},
        {"X ignored, custom options", settings({"rules"}, {"X"}, {}, {"X"}, true), {}, true},
        {"options alone", settings({}, {}, {}, {}, true), {}, true},
        {"longer ignore covers nothing", settings({"rules"}, {"XA"}, {}, {"XAB"}), {}, true},
        {"warn without --warn", settings({"rules"}, {"QF"}, {"XABC001"}), {}, false},
        {"warn with --warn", settings({"rules"}, {"QF"}, {"XABC001"}), {"--warn"}, true},
        {"--warn as a path prefix", settings({"rules"}, {"QF"}, {"XABC001"}), {"--warnings"}, false},
    };
    // The target has no rule sources of its own, so applies() can only follow repository_rules in
    // this test.
    const std::vector<configuration::LoadedConfiguration> targets{target("app", model::Analyzer::Python)};
    for (const Case& c : cases) {
        const RepositoryCheckPlan plan = plan_repository_check(c.arguments, targets, c.settings);
        EXPECT_EQ(plan.repository_rules, c.active) << c.name;
        EXPECT_EQ(plan.applies(), c.active) << c.name;
    }
}

TEST(RepositoryCheckPlanTest, PythonCustomRulesSplitTheNamedTargets) {
    const std::vector<configuration::LoadedConfiguration> targets{
        target("web", model::Analyzer::Typescript, {"rules"}), target("app", model::Analyzer::Python, {"rules"}),
        target("lib", model::Analyzer::Python), target(std::nullopt, model::Analyzer::Python, {"rules"})};
    const RepositoryCheckPlan plan = plan_repository_check({}, targets, std::nullopt);
    EXPECT_TRUE(plan.python_custom_rules);
    EXPECT_FALSE(plan.repository_rules);
    // Once Python custom rules are present, lib is listed as well although it has none itself. The
    // unnamed target has rules but appears in neither list.
    EXPECT_EQ(plan.custom_check_names, (std::vector<std::string>{"app", "lib"}));
    EXPECT_EQ(plan.structured_names, (std::set<std::string>{"web"}));

    // Without Python custom rules every named target is structured, and a
    // web target's own rule sources do not make the check apply.
    const RepositoryCheckPlan without = plan_repository_check(
        {}, {target("web", model::Analyzer::Typescript, {"rules"}), target("lib", model::Analyzer::Python)},
        settings({"rules"}, {"XREPO"}));
    // The settings passed above have sources and an X selector, yet they do not affect how the
    // targets are divided.
    EXPECT_FALSE(without.python_custom_rules);
    EXPECT_EQ(without.structured_names, (std::set<std::string>{"lib", "web"}));
    EXPECT_FALSE(
        plan_repository_check({}, {target("web", model::Analyzer::Typescript, {"rules"})}, std::nullopt).applies());
}

}  // namespace
}  // namespace quorv::check
