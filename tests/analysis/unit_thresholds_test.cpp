/*
 * Checks how the limits for one source unit are resolved. The configuration's thresholds come
 * first, a role's values replace them, and the most specific matching override replaces both.
 * Tests build a configuration and a unit, pass them through resolve, and read two results: the
 * final threshold map and the list of uses, which records the override that won. Role values leave
 * no use behind. Overrides are weighed only for thresholds that the selected rule codes consult.
 */
#include "analysis/unit_thresholds.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::analysis {
namespace {

using configuration::Configuration;
using configuration::ThresholdOverride;

// QFS001 consults max_statements; QFA001 consults none.
const std::vector<std::string> statement_rule{"QFS001"};

// Holds the texts a subject views.
struct Unit {
    std::string path;
    std::string repository_path;
    // The subject views this unit's strings, so the unit must outlive it. A temporary passed
    // straight into a call lasts until the full expression ends, which is long enough here.
    operator ThresholdSubject() const { return {path, repository_path, configuration::RootKind::Runtime}; }
};

// The two paths differ so that a test can tell which one is used: patterns are matched against
// app/a.py, while a use reports web/app/a.py.
Unit unit_at(std::string path) { return {path, "web/" + path}; }

Configuration configuration_with(std::vector<ThresholdOverride> overrides) {
    Configuration configuration;
    configuration.thresholds = {{"max_statements", 40}, {"max_locals", 20}};
    configuration.threshold_overrides = std::move(overrides);
    return configuration;
}

UnitThresholds resolve(const ThresholdSubject& unit, const Configuration& configuration,
                       const std::vector<std::string>& codes = statement_rule) {
    auto resolved = resolve_unit_thresholds(unit, configuration, codes);
    EXPECT_TRUE(resolved.has_value()) << resolved.error();
    // After a failure the empty result makes a later at() throw, so the test still fails instead
    // of reading invented limits.
    return resolved.value_or(UnitThresholds{});
}

TEST(UnitThresholds, OverridesAreConsultedOnlyForThresholdsOfSelectedRules) {
    // One override sets two thresholds, so the test can show that each name is filtered by itself:
    // QFS001 lets max_statements through as 90 while max_locals keeps the configured 20.
    auto configuration = configuration_with({{{"app/**"}, {{"max_statements", 90}, {"max_locals", 5}}, "legacy"}});
    auto without = resolve(unit_at("app/a.py"), configuration, {"QFA001"});
    EXPECT_TRUE(without.uses.empty());
    EXPECT_EQ(without.thresholds.at("max_statements"), 40u);

    auto with = resolve(unit_at("app/a.py"), configuration);
    EXPECT_EQ(with.thresholds.at("max_statements"), 90u);
    EXPECT_EQ(with.thresholds.at("max_locals"), 20u);
    ASSERT_EQ(with.uses.size(), 1u);
    // The fields are the repository path, the threshold, the override's index in the
    // configuration, the matching pattern, the reason and the value.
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

TEST(UnitThresholds, BraceAlternativeReportsThePatternAsWritten) {
    // The second brace alternative matches, yet the use must quote the configured text and not the
    // expanded app/a.py.
    auto configuration = configuration_with({{{"{lib,app}/a.py"}, {{"max_statements", 70}}, "braces"}});
    auto resolved = resolve(unit_at("app/a.py"), configuration);
    ASSERT_EQ(resolved.uses.size(), 1u);
    EXPECT_EQ(resolved.uses[0].matched_pattern, "{lib,app}/a.py");
}

TEST(UnitThresholds, RoleValueAppliesAndAnOverrideReplacesIt) {
    auto configuration = configuration_with({{{"app/main/**"}, {{"max_statements", 99}}, "entry"}});
    // The role is taken from the main directory in the path. Its max_locals applies although
    // QFS001 does not consult that threshold: the filter by rule holds for overrides, not for
    // roles.
    configuration.roles["main"] = {{"max_statements", 10}, {"max_locals", 3}};
    auto in_role = resolve(unit_at("app/main/run.py"), configuration);
    EXPECT_EQ(in_role.thresholds.at("max_statements"), 99u);
    EXPECT_EQ(in_role.thresholds.at("max_locals"), 3u);
    ASSERT_EQ(in_role.uses.size(), 1u);
    EXPECT_EQ(in_role.uses[0].effective_value, 99u);

    // Without the override the role's 10 shows through, and a unit outside main falls back to the
    // configured 40.
    configuration.threshold_overrides.clear();
    EXPECT_EQ(resolve(unit_at("app/main/run.py"), configuration).thresholds.at("max_statements"), 10u);
    EXPECT_EQ(resolve(unit_at("app/run.py"), configuration).thresholds.at("max_statements"), 40u);
}

// The changes alone, laid over the configuration's thresholds, are the
// unit's thresholds: nothing the role or an override sets is lost, and a
// unit neither touches carries no values of its own.
TEST(UnitThresholds, ChangesOverTheConfigurationAreTheWholeResolution) {
    auto configuration = configuration_with(
        {{{"app/main/**"}, {{"max_statements", 99}}, "entry"}, {{"app/lib/*.py"}, {{"max_statements", 7}}, "small"}});
    // max_branches is absent from the configuration's thresholds, so laying the changes over them
    // must be able to add a name as well as replace a value.
    configuration.roles["main"] = {{"max_statements", 10}, {"max_locals", 3}, {"max_branches", 4}};
    const std::set<std::string> names = {"max_statements"};
    // The overrides are compiled once and shared by all the units below.
    const CompiledThresholdOverrides compiled = compile_threshold_overrides(configuration.threshold_overrides);
    const struct {
        const char* path;
        configuration::ThresholdMap changes;
    } cases[] = {
        {"app/main/run.py", {{"max_statements", 99}, {"max_locals", 3}, {"max_branches", 4}}},
        {"app/lib/a.py", {{"max_statements", 7}}},
        {"app/other.py", {}},
    };
    for (const auto& item : cases) {
        auto changes = resolve_unit_threshold_changes(unit_at(item.path), configuration, names, compiled);
        ASSERT_TRUE(changes.has_value()) << item.path;
        EXPECT_EQ(changes->thresholds, item.changes) << item.path;
        UnitThresholds whole = resolve(unit_at(item.path), configuration);
        configuration::ThresholdMap laid = configuration.thresholds;
        for (const auto& [name, value] : changes->thresholds) laid.insert_or_assign(name, value);
        EXPECT_EQ(laid, whole.thresholds) << item.path;
        EXPECT_EQ(changes->uses, whole.uses) << item.path;
    }
}

TEST(UnitThresholds, MalformedPatternFailsOnlyWhenItsThresholdIsUsed) {
    // The unclosed brace goes unreported while its override sets only max_locals, and becomes an
    // error once the same override sets the consulted max_statements.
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
    // With equal literal counts, fewer wildcards rank higher.
    EXPECT_GT((ThresholdSpecificity{1, 3, 0, 0}), (ThresholdSpecificity{1, 3, 1, 0}));
    EXPECT_GT((ThresholdSpecificity{1, 3, 0, 1}), (ThresholdSpecificity{1, 3, 0, 2}));
}

}  // namespace
}  // namespace quorv::analysis
