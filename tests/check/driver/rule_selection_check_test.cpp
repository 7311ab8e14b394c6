/*
 * Checks which rule selections of a target analysis::select_target_rules accepts and which message
 * it gives for the ones it refuses. Each case builds a configuration from an analyzer, blocking
 * codes and warning codes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/rule_tiers.hpp"

namespace quorv::check {
namespace {

using ::testing::HasSubstr;

configuration::Configuration target(model::Analyzer analyzer, std::vector<std::string> select,
                                    std::vector<std::string> warn = {}) {
    configuration::Configuration configuration;
    configuration.analyzer = analyzer;
    configuration.select = std::move(select);
    configuration.warn = std::move(warn);
    return configuration;
}

TEST(TargetRuleSelectionCheck, AcceptsWhatCanBeResolved) {
    EXPECT_TRUE(analysis::select_target_rules(target(model::Analyzer::Python, {})));
    // A prefix may stand for a family of rules, and the two tiers may name different families.
    EXPECT_TRUE(analysis::select_target_rules(target(model::Analyzer::Python, {"QFL"}, {"QFA"})));
    // Custom codes of rule sources are left to the custom-rule path.
    configuration::Configuration custom = target(model::Analyzer::Typescript, {"XAB001"});
    // The rule path is what makes this code acceptable; the next test sends the same code without
    // one and expects a refusal.
    custom.rule_paths = {"rules"};
    EXPECT_TRUE(analysis::select_target_rules(custom));
}

TEST(TargetRuleSelectionCheck, ReportsTheFirstProblem) {
    auto pack = analysis::select_target_rules(target(model::Analyzer::Python, {"QPDG001"}));
    ASSERT_FALSE(pack);
    EXPECT_THAT(pack.error(), HasSubstr("matches no rules in the configured catalogue"));

    EXPECT_FALSE(analysis::select_target_rules(target(model::Analyzer::Typescript, {"XAB001"})));

    // The same code in both tiers is a conflict, even though it is valid in either one.
    auto tiers = analysis::select_target_rules(target(model::Analyzer::Python, {"QFL001"}, {"QFL001"}));
    ASSERT_FALSE(tiers);
    EXPECT_EQ(tiers.error(), "Rule QFL001 cannot be configured as both blocking and warning.");
}

}  // namespace
}  // namespace quorv::check
