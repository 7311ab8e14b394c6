/*
 * Builds complete Configuration objects and checks their fields: the defaults for each analyzer,
 * how configured values are merged over them, the effect of dead_code on select, and the
 * normalised text. Every test but the last goes through load_one, so the table has passed the
 * earlier checks before the object is built. The last one calls validate_configuration directly
 * with a hand-made SelectedTargetTable, which shows what this step refuses itself and what it
 * quietly tolerates.
 */
#include "configuration/validate_configuration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing_support::load_one;
using testing_support::parse_table;

// The roots key is already written here, so a body must not set it again, as TOML forbids
// duplicate keys. Bare keys in the body have to come before any table header, and headers need the
// full [targets.t.…] path.
std::string target(std::string_view analyzer, std::string_view body) {
    return fmt::format("[targets.t]\nanalyzer = \"{}\"\nroots = [\"src\"]\n{}", analyzer, body);
}

// A legacy file with nothing but roots is the smallest that loads, so the other fields checked
// here show defaults. The source text is kept exactly as given, including its final newline.
TEST(ValidateConfiguration, FillsTheDefaultsOfAPythonTarget) {
    const Configuration c = load_one("roots = [\"src\"]\n");
    EXPECT_EQ(c.analyzer, model::Analyzer::Python);
    EXPECT_EQ(c.root, ".");
    EXPECT_FALSE(c.target_name);
    EXPECT_EQ(c.source_label, "quorv_toml");
    EXPECT_EQ(c.source_text, "roots = [\"src\"]\n");
    EXPECT_THAT(c.select, ElementsAre("QF"));
    EXPECT_TRUE(c.warn.empty());
    EXPECT_TRUE(c.ignore.empty());
    EXPECT_THAT(c.tests, ElementsAre("tests"));
    EXPECT_THAT(c.test_scopes, ElementsAre("unit", "integration", "e2e"));
    EXPECT_EQ(c.test_layout, TestLayout::Mirrored);
    EXPECT_TRUE(c.rule_packs.empty());
    EXPECT_TRUE(c.rule_options.empty());
    EXPECT_EQ(c.cache, (CacheSettings{true, false}));
    EXPECT_EQ(c.evaluation, EvaluationScope{});
    EXPECT_EQ(c.thresholds.size(), 25u);
    EXPECT_EQ(c.thresholds.at("max_statements"), 40u);
    EXPECT_EQ(c.thresholds.at("max_statements_global"), 70u);
    // The size is asserted first because front and back on an empty vector are undefined.
    ASSERT_EQ(c.contracts.size(), 10u);
    EXPECT_EQ(c.contracts.front(), (NamingContract{"validate_*", "no-return"}));
    EXPECT_EQ(c.contracts.back(), (NamingContract{"iter_*", "returns-iterator"}));
    EXPECT_FALSE(c.dead_code.enabled);
    EXPECT_FALSE(c.skills.name);
    EXPECT_FALSE(c.ui_kit);
}

TEST(ValidateConfiguration, DefaultsDependOnTheAnalyzer) {
    const Configuration web = load_one(target("typescript", ""));
    EXPECT_THAT(web.select, ElementsAre("QP"));
    // The web analyzer has two contracts more than the ten of Python, at the end of the list:
    // indexes 10 and 11.
    ASSERT_EQ(web.contracts.size(), 12u);
    EXPECT_EQ(web.contracts[10], (NamingContract{"should_*", "returns-bool"}));
    EXPECT_EQ(web.contracts[11], (NamingContract{"iterate_*", "returns-iterator"}));
    EXPECT_THAT(load_one(target("rust", "")).rule_packs, ElementsAre("rust"));
    // A configured list replaces the default and is not added to it, so an explicit empty list
    // switches the rust pack off. The same holds for select on the next line.
    EXPECT_TRUE(load_one(target("rust", "rule_packs = []\n")).rule_packs.empty());
    EXPECT_TRUE(load_one(target("python", "select = []\n")).select.empty());
    EXPECT_EQ(load_one(target("svelte", "test_layout = \"colocated\"\n")).test_layout, TestLayout::Colocated);
}

TEST(ValidateConfiguration, MergesConfiguredValues) {
    const Configuration c = load_one(target("svelte", R"(
        tests = ["tests", "e2e"]
        warn = ["QPSK"]
        cache = { enabled = false }
        ui_kit = "src/lib/ui"
        [targets.t.thresholds]
        max_statements = 60
        max_entry_locals = 5
        [targets.t.contracts]
        "get_*" = "returns-bool"
        "load_*" = "returns-value"
        [targets.t.roles.helpers]
        max_statements = 10
        [[targets.t.threshold_overrides]]
        paths = ["src/routes/**"]
        thresholds = { max_entry_statements = 90 }
        reason = "routes are wiring"
        [[targets.t.rule_exceptions]]
        rule = "QPSKP001"
        path = "src/App.svelte"
        reason = "legacy"
        symbols = ["load"]
        [[targets.t.rule_ignores]]
        rules = ["QPSKS"]
        paths = ["src/gen/**"]
        reason = "generated"
        [targets.t.skills]
        name = " my skill "
    )"));
    // The count stays at 25 because both configured keys overwrite defaults. The alias
    // max_entry_locals = 5 lands in max_locals and adds no entry of its own.
    EXPECT_EQ(c.thresholds.size(), 25u);
    EXPECT_EQ(c.thresholds.at("max_statements"), 60u);
    EXPECT_EQ(c.thresholds.at("max_locals"), 5u);
    EXPECT_EQ(c.thresholds.at("max_file_lines"), 2000u);
    EXPECT_THAT(c.tests, ElementsAre("tests", "e2e"));
    EXPECT_EQ(c.cache, (CacheSettings{false, false}));
    EXPECT_EQ(c.ui_kit, "src/lib/ui");
    // The twelve web defaults grow by one. "get_*" is already among them and is changed in place
    // at index 6, while "load_*" is new and goes to the end: 12 + 1 = 13.
    ASSERT_EQ(c.contracts.size(), 13u);
    EXPECT_EQ(c.contracts[6], (NamingContract{"get_*", "returns-bool"}));
    EXPECT_EQ(c.contracts.back(), (NamingContract{"load_*", "returns-value"}));
    // A role holds just what was configured and is not filled up with the defaults.
    EXPECT_EQ(c.roles.at("helpers"), (ThresholdMap{{"max_statements", 10}}));
    ASSERT_EQ(c.threshold_overrides.size(), 1u);
    // Aliases are folded in overrides too: max_entry_statements = 90 is stored as max_statements.
    EXPECT_EQ(c.threshold_overrides[0],
              (ThresholdOverride{{"src/routes/**"}, {{"max_statements", 90}}, "routes are wiring"}));
    EXPECT_THAT(c.rule_exceptions, ElementsAre(RuleException{"QPSKP001", "src/App.svelte", "legacy", {"load"}}));
    EXPECT_THAT(c.rule_ignores, ElementsAre(RuleIgnore{{"QPSKS"}, {"src/gen/**"}, "generated"}));
    // A name of blanks alone would be refused, but an accepted one is stored as written, with its
    // outer blanks.
    EXPECT_EQ(c.skills.name, " my skill ");
}

TEST(ValidateConfiguration, DeadCodeAddsItsRulesAndSortsSelect) {
    const Configuration enabled =
        load_one("roots = [\"src\"]\nselect = [\"QFL107\", \"QFA\"]\ndead_code = { enabled = true }\n");
    EXPECT_TRUE(enabled.dead_code.enabled);
    // Enabling dead code brings in QFL106, QFL107 and QFL108. QFL107 was selected already and
    // appears once, and the result is sorted, so QFA moves to the front.
    EXPECT_THAT(enabled.select, ElementsAre("QFA", "QFL106", "QFL107", "QFL108"));
    const Configuration disabled = load_one("roots = [\"src\"]\nselect = [\"QFA\", \"QFA\"]\n");
    // With dead code off, select stays as configured, duplicates included.
    EXPECT_THAT(disabled.select, ElementsAre("QFA", "QFA"));
}

// An empty exclude means the same as none, so it must not alter the text. When it is the sole key,
// the evaluation table disappears with it; when include is also set, just exclude is left out.
TEST(ValidateConfiguration, NormalisedTextDropsAnEmptyExclude) {
    EXPECT_THAT(load_one("roots = [\"src\"]\nevaluation = { exclude = [] }\n").normalized_text,
                Not(HasSubstr("evaluation")));
    const std::string both =
        load_one("roots = [\"src\"]\nevaluation = { include = [\"src/**\"], exclude = [\"x\"] }\n").normalized_text;
    EXPECT_THAT(both, HasSubstr("exclude"));
    EXPECT_THAT(both, HasSubstr("include"));
    EXPECT_THAT(load_one("roots = [\"src\"]\nevaluation = { include = [\"a\"], exclude = [] }\n").normalized_text,
                Not(HasSubstr("exclude")));
    // Equal tables written differently give equal text.
    EXPECT_EQ(load_one("tests = [\"t\"]\nroots = [\"src\"]\n").normalized_text,
              load_one("roots = [ \"src\" ]\ntests = ['t']\n").normalized_text);
}

TEST(ValidateConfiguration, ReportsItsOwnFailures) {
    // Goes straight to validate_configuration, past the checks that load_one would have run first.
    // This is how tables that could not be loaded from a file reach it.
    const auto run = [](std::string_view table) {
        return validate_configuration(
            SelectedTargetTable{".", std::nullopt, parse_table(table), model::Analyzer::Python}, "",
            ConfigurationKind::Pyproject);
    };
    // A missing roots gets a different wording here than in the earlier check, which says that the
    // key is missing.
    EXPECT_EQ(run("").error(), "Config key roots must be a list of strings.");
    EXPECT_EQ(run("roots = [1]").error(), "Config key roots must contain non-empty strings.");
    EXPECT_EQ(run("roots = []").error(), "Config must define at least one root in roots.");
    EXPECT_EQ(run("roots = [\"s\"]\nskills = \"x\"").error(), "Config key skills must be a table.");
    EXPECT_EQ(run("roots = [\"s\"]\nskills = { name = \"  \" }").error(),
              "Config key skills.name must be a non-empty string.");
    // An absent name and a blank one give the same message, so a skills table without a name is an
    // error and not a default.
    EXPECT_EQ(run("roots = [\"s\"]\nskills = {}").error(), "Config key skills.name must be a non-empty string.");
    // Values of other types read as empty.
    auto lenient = run("roots = [\"s\"]\ntests = \"t\"\ncache = { enabled = \"no\" }\nthresholds = 3\nroles = 1");
    ASSERT_TRUE(lenient) << lenient.error();
    // The key is present with the wrong type, so the result is an empty list and not the default
    // "tests".
    EXPECT_TRUE(lenient->tests.empty());
    // For cache and thresholds a wrong type leaves the defaults standing: enabled stays true and
    // all 25 thresholds remain.
    EXPECT_TRUE(lenient->cache.enabled);
    EXPECT_EQ(lenient->thresholds.size(), 25u);
    EXPECT_EQ(lenient->source_label, "pyproject");
}

}  // namespace
}  // namespace quorv::configuration
