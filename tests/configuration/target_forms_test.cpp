/*
 * Resolves parsed TOML into targets and checks what comes out, either a selected target or one
 * exact failure message. The parameterised cases send whole configuration texts through
 * load_error, while the later tests call the selection functions directly on a table from
 * parse_table. Two forms are covered: named targets under [targets.*], and the legacy form with
 * its keys at the top level. Messages are compared whole, so a change in wording, key order or
 * check order in the tested code fails here.
 */
#include "configuration/target_forms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing::ElementsAre;
using testing_support::load_error;
using testing_support::parse_table;

// The toml field holds a complete configuration text, not a fragment. An empty message stands for
// a load that reports no error, as in legacy_named.
struct MessageCase {
    const char* name;
    const char* toml;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MessageCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class TargetFormMessages : public testing::TestWithParam<MessageCase> {};

// A load yields a single message, so a text with several faults also fixes which check runs first.
// In repository_rules_first the analyzer is bogus too, yet the unknown repository_rules keys are
// what gets reported.
TEST_P(TargetFormMessages, ReportsTheFirstFailure) { EXPECT_EQ(load_error(GetParam().toml), GetParam().message); }

// Listed keys come out in byte order: Roots precedes analyser because capitals sort before small
// letters. Threshold aliases are compared before types are checked, so the string "30" against the
// integer 30 is a conflict, while a lone alias holding "30" is reported under its canonical name
// max_statements. The same alias is simply an unknown key for a python target. Case names become
// part of the test names, so they must be unique here and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Explicit, TargetFormMessages,
    testing::Values(
        MessageCase{"mixed_keys", "select = [\"QF\"]\nroots = [\"src\"]\n[targets.app]\nanalyzer = \"python\"\n",
                    "Explicit targets cannot be mixed with legacy top-level config keys: roots, select."},
        MessageCase{"targets_array", "targets = []\n", "Config key targets must be a table of named targets."},
        MessageCase{"targets_empty", "targets = {}\n", "Config key targets must define at least one named target."},
        MessageCase{"empty_name", "[targets.\"\"]\nanalyzer = \"python\"\nroots = [\"src\"]\n",
                    "Target names must be non-empty strings."},
        MessageCase{"target_not_table", "[targets]\napp = 3\n", "Config target app must be a table."},
        MessageCase{"unknown_target_keys", "[targets.app]\nanalyser = \"python\"\nRoots = [\"src\"]\n",
                    "Unknown targets.app config key(s): Roots, analyser."},
        MessageCase{"missing_analyzer", "[targets.app]\nroots = [\"src\"]\n",
                    "Config key targets.app.analyzer must be a non-empty string."},
        MessageCase{"empty_analyzer", "[targets.app]\nanalyzer = \"\"\nroots = [\"src\"]\n",
                    "Config key targets.app.analyzer must be a non-empty string."},
        MessageCase{"capital_analyzer", "[targets.app]\nanalyzer = \"Python\"\nroots = [\"src\"]\n",
                    "Unknown analyzer for target app: Python."},
        MessageCase{"empty_root", "[targets.app]\nanalyzer = \"python\"\nroot = \"\"\nroots = [\"src\"]\n",
                    "Config key targets.app.root must be a non-empty string."},
        MessageCase{"root_not_string", "[targets.app]\nanalyzer = \"python\"\nroot = 1\nroots = [\"src\"]\n",
                    "Config key targets.app.root must be a non-empty string."},
        MessageCase{"absolute_root", "[targets.app]\nanalyzer = \"python\"\nroot = \"/web\"\nroots = [\"src\"]\n",
                    "Target app root '/web' must be repository-relative."},
        MessageCase{"escaping_root",
                    "[targets.app]\nanalyzer = \"python\"\nroot = \"web/../../x\"\nroots = [\"src\"]\n",
                    "Target app root 'web/../../x' must not escape the repository."},
        // Targets are visited in name order: api before web.
        MessageCase{"name_order", "[targets.web]\nanalyzer = \"svelte\"\n[targets.api]\nanalyzer = \"python\"\n",
                    "Config key roots is missing; it must be a list of strings."},
        MessageCase{"repository_rules_first",
                    "[targets.app]\nanalyzer = \"bogus\"\n[repository_rules]\nzeta = 1\nalpha = 2\n",
                    "Unknown repository_rules config key(s): alpha, zeta."},
        MessageCase{"python_alias_unknown",
                    "[targets.app]\nanalyzer = \"python\"\nroots = [\"src\"]\n[targets.app.thresholds]\n"
                    "max_entry_statements = 3\n",
                    "Unknown threshold key in thresholds: max_entry_statements."},
        MessageCase{"web_alias_conflict",
                    "[targets.app]\nanalyzer = \"typescript\"\nroots = [\"src\"]\n[targets.app.thresholds]\n"
                    "max_entry_statements = 30\nmax_statements = 40\n",
                    "Conflicting threshold values in thresholds: max_entry_statements and max_statements."},
        MessageCase{"web_alias_type_conflict",
                    "[targets.app]\nanalyzer = \"svelte\"\nroots = [\"src\"]\n[targets.app.thresholds]\n"
                    "max_entry_statements = \"30\"\nmax_statements = 30\n",
                    "Conflicting threshold values in thresholds: max_entry_statements and max_statements."},
        MessageCase{"web_alias_string",
                    "[targets.app]\nanalyzer = \"svelte\"\nroots = [\"src\"]\n[targets.app.thresholds]\n"
                    "max_entry_statements = \"30\"\n",
                    "Threshold max_statements in thresholds must be an integer."},
        MessageCase{"role_alias_conflict",
                    "[targets.app]\nanalyzer = \"svelte\"\nroots = [\"src\"]\n[targets.app.roles.helpers]\n"
                    "max_entry_locals = 3\nmax_locals = 4\n",
                    "Conflicting threshold values in roles.helpers: max_entry_locals and max_locals."},
        MessageCase{"override_alias_conflict",
                    "[targets.app]\nanalyzer = \"typescript\"\nroots = [\"src\"]\n"
                    "[[targets.app.threshold_overrides]]\npaths = [\"src/**\"]\nreason = \"r\"\n"
                    "thresholds = { max_function_statements = 50, max_statements_global = 60 }\n",
                    "Conflicting threshold values in threshold_overrides.thresholds: max_function_statements and "
                    "max_statements_global."},
        MessageCase{"legacy_analyzer_key", "roots = [\"src\"]\nanalyzer = \"python\"\nskip = 1\n",
                    "Unknown config key(s): analyzer, skip."},
        MessageCase{"legacy_named", "roots = [\"src\"]\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The legacy form has one target without a name, so asking for any name must fail and not fall
// back to that target.
TEST(TargetForms, LegacyTargetsHaveNoName) {
    const auto table = parse_table("roots = [\"src\"]\n");
    EXPECT_EQ(select_configured_target(table, std::string("app")).error(), "Unknown target name: app.");
    EXPECT_EQ(select_target_names(table, std::string("app")).error(), "Unknown target name: app.");
    auto names = select_target_names(table, std::nullopt);
    ASSERT_TRUE(names);
    // The list holds one nullopt and is not empty, so a loop over the names still runs once for
    // the legacy target.
    EXPECT_THAT(*names, ElementsAre(std::nullopt));
}

// The [dupes] table beside [targets] holds a key of its own and must not stop the selection of
// zeta.
TEST(TargetForms, SelectsTheOnlyTargetAndKeepsItsCheckedTable) {
    const auto table = parse_table(R"(
        [targets.zeta]
        analyzer = "typescript"
        root = "./web/"
        roots = ["src"]
        [targets.zeta.thresholds]
        max_entry_statements = 30

        [dupes]
        broken = true
    )");
    // No name is passed. With a single target defined that is enough, and the chosen name is
    // reported back in target_name.
    auto selected = select_configured_target(table, std::nullopt);
    ASSERT_TRUE(selected) << selected.error();
    // The root is normalised on the way: "./web/" loses its leading "./" and its trailing slash.
    EXPECT_EQ(selected->root, "web");
    EXPECT_EQ(selected->target_name, "zeta");
    EXPECT_EQ(selected->analyzer, model::Analyzer::Typescript);
    // Both keys have moved into fields of the result and must be gone from the table. In the
    // top-level form analyzer counts as an unknown key, as legacy_analyzer_key shows.
    EXPECT_FALSE(selected->table.contains("analyzer"));
    EXPECT_FALSE(selected->table.contains("root"));
    const auto* thresholds = selected->table.get_as<toml::table>("thresholds");
    ASSERT_NE(thresholds, nullptr);
    EXPECT_FALSE(thresholds->contains("max_entry_statements"));
    // The alias is already folded in the returned table: max_entry_statements = 30 went in and
    // max_statements = 30 came out, so later steps can look up the canonical name alone.
    EXPECT_EQ(thresholds->get_as<int64_t>("max_statements")->get(), 30);
}

// The target asked for, api, has no fault. The error comes from the empty roots of web, which
// shows that choosing one target does not hide mistakes in another.
TEST(TargetForms, EveryTargetIsCheckedBeforeOneIsChosen) {
    const auto table = parse_table(R"(
        [targets.api]
        analyzer = "python"
        roots = ["src"]
        [targets.web]
        analyzer = "typescript"
        roots = []
    )");
    EXPECT_EQ(select_configured_target(table, std::string("api")).error(),
              "Config must define at least one root in roots.");
}

TEST(TargetForms, KnowsTheTargetKeys) {
    for (const char* key : {"analyzer", "root", "roots", "skills", "threshold_overrides", "dead_code"}) {
        EXPECT_FALSE(is_unknown_target_key(key)) << key;
    }
    // Matching is exact and depends on case, so Roots is unknown although roots is known. The
    // names repository_rules, dupes and targets belong at the top level of a file and are refused
    // inside a target.
    for (const char* key : {"Roots", "analyser", "repository_rules", "dupes", "targets", ""}) {
        EXPECT_TRUE(is_unknown_target_key(key)) << key;
    }
}

}  // namespace
}  // namespace quorv::configuration
