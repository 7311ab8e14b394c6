/*
 * Pins how the numeric limits for one unit are settled. Configured values come first, the values
 * of the unit's role replace them, and the most specific matching path override replaces both,
 * provided a selected rule consults that threshold. Each override applied is also recorded as a
 * use with its position, pattern and value. The final test pins the specificity counts by which
 * competing patterns are ranked.
 */
#include "python_rules/engine/unit_thresholds.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::python_rules {
namespace {

using configuration::Configuration;
using configuration::ThresholdOverride;

// QFS001 consults max_statements; QFA001 consults none.
const std::vector<std::string> statement_rule{"QFS001"};

// Patterns are matched against path, while uses report repository_path. The split parts stay
// empty, so a role such as that of app/main/run.py has to come from path itself.
NativeUnitSource unit_at(std::string path) {
    NativeUnitSource unit;
    unit.path = path;
    unit.repository_path = "web/" + path;
    unit.scope = configuration::RootKind::Runtime;
    return unit;
}

// The base limits, 40 statements and 20 locals, are what a test sees when neither a role nor an
// override applies.
Configuration configuration_with(std::vector<ThresholdOverride> overrides) {
    Configuration configuration;
    configuration.thresholds = {{"max_statements", 40}, {"max_locals", 20}};
    configuration.threshold_overrides = std::move(overrides);
    return configuration;
}

// A failure is recorded and replaced by empty thresholds, so tests that expect an error call
// resolve_unit_thresholds directly.
UnitThresholds resolve(const NativeUnitSource& unit, const Configuration& configuration,
                       const std::vector<std::string>& codes = statement_rule) {
    auto resolved = resolve_unit_thresholds(unit, configuration, codes);
    EXPECT_TRUE(resolved.has_value()) << resolved.error();
    return resolved.value_or(UnitThresholds{});
}

TEST(UnitThresholds, OverridesAreConsultedOnlyForThresholdsOfSelectedRules) {
    auto configuration = configuration_with({{{"app/**"}, {{"max_statements", 90}, {"max_locals", 5}}, "legacy"}});
    auto without = resolve(unit_at("app/a.py"), configuration, {"QFA001"});
    EXPECT_TRUE(without.uses.empty());
    EXPECT_EQ(without.thresholds.at("max_statements"), 40u);

    auto with = resolve(unit_at("app/a.py"), configuration);
    EXPECT_EQ(with.thresholds.at("max_statements"), 90u);
    // The override matches and offers 5 for this threshold too, but QFS001 does not consult it, so
    // the base value stays and no use is recorded.
    EXPECT_EQ(with.thresholds.at("max_locals"), 20u);
    ASSERT_EQ(with.uses.size(), 1u);
    EXPECT_EQ(with.uses[0], (model::ThresholdUse{"web/app/a.py", "max_statements", 0, "app/**", "legacy", 90}));
}

TEST(UnitThresholds, MoreLiteralSegmentsWinOverConfigurationOrder) {
    auto configuration = configuration_with({
        {{"app/**"}, {{"max_statements", 50}}, "broad"},
        {{"app/billing/*.py"}, {{"max_statements", 60}}, "narrow"},
        {{"app/**"}, {{"max_locals", 1}}, "other threshold"},
    });
    auto resolved = resolve(unit_at("app/billing/tax.py"), configuration);
    EXPECT_EQ(resolved.thresholds.at("max_statements"), 60u);
    ASSERT_EQ(resolved.uses.size(), 1u);
    EXPECT_EQ(resolved.uses[0].override_order, 1u);
    EXPECT_EQ(resolved.uses[0].matched_pattern, "app/billing/*.py");
}

TEST(UnitThresholds, LaterOfEquallySpecificPatternsWins) {
    auto configuration = configuration_with({
        {{"app/*.py", "app/a*"}, {{"max_statements", 50}}, "first"},
        {{"app/*.py"}, {{"max_statements", 60}}, "second"},
        {{"lib/*.py"}, {{"max_statements", 70}}, "elsewhere"},
    });
    auto resolved = resolve(unit_at("app/a.py"), configuration);
    ASSERT_EQ(resolved.uses.size(), 1u);
    EXPECT_EQ(resolved.uses[0].override_order, 1u);
    EXPECT_EQ(resolved.uses[0].effective_value, 60u);

    // Within one override the later pattern wins a tie too.
    auto same = configuration_with({{{"app/a*.py", "app/*a.py"}, {{"max_statements", 50}}, "one"}});
    auto tied = resolve(unit_at("app/a.py"), same);
    ASSERT_EQ(tied.uses.size(), 1u);
    EXPECT_EQ(tied.uses[0].matched_pattern, "app/*a.py");
}

// Only the app alternative matches, but the use shows the whole brace pattern, so it can be found
// again in the configuration.
TEST(UnitThresholds, BraceAlternativeReportsThePatternAsWritten) {
    auto configuration = configuration_with({{{"{lib,app}/a.py"}, {{"max_statements", 70}}, "braces"}});
    auto resolved = resolve(unit_at("app/a.py"), configuration);
    ASSERT_EQ(resolved.uses.size(), 1u);
    EXPECT_EQ(resolved.uses[0].matched_pattern, "{lib,app}/a.py");
}

// The role lowers the limits to 10 and 3. The override raises the first to 99 and leaves the
// second alone. There is a single use because role values are not recorded as uses.
TEST(UnitThresholds, RoleValueAppliesAndAnOverrideReplacesIt) {
    auto configuration = configuration_with({{{"app/main/**"}, {{"max_statements", 99}}, "entry"}});
    configuration.roles["main"] = {{"max_statements", 10}, {"max_locals", 3}};
    auto in_role = resolve(unit_at("app/main/run.py"), configuration);
    EXPECT_EQ(in_role.thresholds.at("max_statements"), 99u);
    EXPECT_EQ(in_role.thresholds.at("max_locals"), 3u);
    ASSERT_EQ(in_role.uses.size(), 1u);
    EXPECT_EQ(in_role.uses[0].effective_value, 99u);

    // Without overrides the role value shows through; app/run.py has no role and falls back to 40.
    configuration.threshold_overrides.clear();
    EXPECT_EQ(resolve(unit_at("app/main/run.py"), configuration).thresholds.at("max_statements"), 10u);
    EXPECT_EQ(resolve(unit_at("app/run.py"), configuration).thresholds.at("max_statements"), 40u);
}

// A pattern is not examined while no selected rule consults its thresholds, so a broken one can
// lie unnoticed until the rule selection changes.
TEST(UnitThresholds, MalformedPatternFailsOnlyWhenItsThresholdIsUsed) {
    auto configuration = configuration_with({{{"app/{a"}, {{"max_locals", 5}}, "broken"}});
    EXPECT_TRUE(resolve_unit_thresholds(unit_at("app/a.py"), configuration, statement_rule).has_value());

    configuration.threshold_overrides[0].thresholds = {{"max_statements", 5}};
    auto failed = resolve_unit_thresholds(unit_at("app/a.py"), configuration, statement_rule);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Path glob contains an unmatched opening brace: app/{a.");
}

TEST(UnitThresholds, SpecificityCountsOfOneMatchingPattern) {
    struct Case {
        std::string pattern;
        ThresholdSpecificity expected;
    };
    const std::vector<Case> cases{
        {"app/**", {1, 3, 1, 0}},
        {"app/billing/*.py", {2, 13, 0, 1}},
        {"app/b*/t*.py", {1, 8, 0, 2}},
        {"app/é.py", {2, 7, 0, 0}},
    };
    for (const Case& test : cases) {
        std::string path = test.pattern == "app/é.py" ? "app/é.py" : "app/billing/tax.py";
        auto specificity = compile_threshold_path_patterns(path, test.pattern);
        ASSERT_TRUE(specificity.has_value()) << test.pattern;
        EXPECT_EQ(*specificity, test.expected) << test.pattern;
    }
    EXPECT_FALSE(compile_threshold_path_patterns("lib/a.py", "app/**").has_value());
    // The first two counts rank higher when larger, the two wildcard counts when smaller.
    EXPECT_GT((ThresholdSpecificity{1, 3, 0, 0}), (ThresholdSpecificity{1, 3, 1, 0}));
    EXPECT_GT((ThresholdSpecificity{1, 3, 0, 1}), (ThresholdSpecificity{1, 3, 0, 2}));
}

}  // namespace
}  // namespace quorv::python_rules
