/*
 * Checks the readers of single configuration values: rule packs, selectors, rule options, rule
 * ignores, dead-code settings and the repository rules table. Table-driven tests pass their rows
 * to expect_messages, which parses each TOML text, gives the node under v to the reader and
 * compares the error. The later tests read settings back field by field. Two styles of reader meet
 * here: most refuse a wrong value with a message, while read_repository_check_settings drops
 * values it cannot use.
 */
#include "configuration/rule_settings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing_support::parse_table;

// One row of a table-driven test, shared by the parsers that return just a status.
struct Case {
    const char* toml;  // the value under `v`
    // An empty text means that the value must be accepted.
    const char* message;
};

// Runs each row through the reader under test. A row without v passes a null node, which is how
// the tests cover a key that is not set.
void expect_messages(const std::vector<Case>& cases, const std::function<support::Status(const toml::node*)>& check) {
    for (const auto& c : cases) {
        const auto table = parse_table(c.toml);
        auto status = check(table.get("v"));
        if (std::string_view(c.message).empty()) {
            EXPECT_TRUE(status) << c.toml << ": " << status.error();
            continue;
        }
        // A value accepted by mistake ends this helper and skips its remaining rows, because there
        // is no error to read. The calling test still goes on with its next statement.
        ASSERT_FALSE(status) << c.toml;
        EXPECT_EQ(status.error(), c.message) << c.toml;
    }
}

// Pack names are case-sensitive, so Rust is unknown while rust is known. Unknown names win over
// duplicates: the last row repeats rust but reports web. Test scopes do it the other way round and
// report the duplicate first.
TEST(RulePacks, KnowsFourPacksOnce) {
    expect_messages(
        {
            {"", ""},
            {"v = []", ""},
            {"v = [\"dagster\", \"typescript\"]", ""},
            {"v = \"rust\"", "Config key rule_packs must be a list of strings."},
            {"v = [\"\"]", "Config key rule_packs must contain non-empty strings."},
            {"v = [\"rust\", \"rust\"]", "Config key rule_packs must not contain duplicates."},
            {"v = [\"Rust\"]", "Unknown native rule pack: Rust."},
            {"v = [\"rust\", \"web\", \"rust\"]", "Unknown native rule pack: web."},
        },
        parse_rule_packs);
}

// A selector may stop at a family or go down to a rule. QF, QP and X stand alone but Q does not,
// and digits need the longer prefix: QFA12 passes while QF1 fails. Three digits are the limit, so
// QFA1234 is refused.
TEST(RuleSelectors, AcceptOnlyTheSelectorForm) {
    for (const char* valid : {"QF", "QP", "X", "QFA", "QFA12", "QFA123", "QPDG", "QPDG022", "XAB1"}) {
        const auto table = parse_table(fmt::format("v = [\"{}\"]", valid));
        EXPECT_TRUE(parse_rule_selectors(table.get("v"), "select")) << valid;
    }
    // The key argument shows up in the message, so these cases use a different one from the valid
    // cases above.
    for (const char* invalid : {"QFA1234", "QFAB", "qfa", "QF1", "Q", " QF"}) {
        const auto table = parse_table(fmt::format("v = [\"{}\"]", invalid));
        auto status = parse_rule_selectors(table.get("v"), "warn");
        ASSERT_FALSE(status) << invalid;
        EXPECT_EQ(status.error(), fmt::format("Config key warn contains invalid selector {}.", invalid));
    }
    // An empty string is caught before the form check and has a message that quotes no selector.
    const auto empty = parse_table("v = [\"\"]");
    EXPECT_EQ(parse_rule_selectors(empty.get("v"), "ignore").error(),
              "Config key ignore must contain non-empty strings.");
}

// The flag says whether the Rust analyzer is running. QPRS codes belong to it and the other native
// codes do not, while XAB1 takes arbitrary options on both sides.
TEST(RuleOptions, RoutesCodesByAnalyzer) {
    // Turns the two-argument parser into the one-argument check that expect_messages wants. The
    // flag is captured by value because the returned function outlives the parameter.
    const auto on = [](bool rust) {
        return [rust](const toml::node* value) { return parse_rule_options(value, rust); };
    };
    // The order of checks shows in the QPRSS001 rows: a text for max_statements is reported as a
    // type error even though the code belongs to the other analyzer, and the analyzer mismatch
    // appears once the value is a valid 5.
    expect_messages(
        {
            {"", ""},
            {"v = {}", ""},
            {"v = []", "Config key rule_options must be a table."},
            // Every entry's type is checked before anything else.
            {"v = { QFA001 = 1, AAA = { x = 1 } }", "Config key rule_options must contain rule-code tables."},
            {"v = { QPRSS001 = { max_statements = \"x\" } }",
             "Config key rule_options.QPRSS001.max_statements must be a positive integer."},
            {"v = { QPRSS001 = { max_statements = 5 } }",
             "Rule options for QPRSS001 are supported only by the Rust analyzer."},
            {"v = { QFA001 = { a = 1 } }", "Unknown native rule options code: QFA001."},
            {"v = { \"\" = { a = 1 } }", "Unknown native rule options code: ."},
            {"v = { XAB1 = { anything = 1 } }", ""},
            {"v = { QPDG022 = { approved_loader_boundaries = [] } }", ""},
            {"v = { QPDG022 = { approved_loader_boundaries = \"x\" } }",
             "Config key rule_options.QPDG022.approved_loader_boundaries must be a list of strings."},
            {"v = { QPDG022 = { other = [] } }", "Rule QPDG022 does not declare option other."},
            // Options are checked against the catalogue: a known rule without
            // options, an unknown code, and a declared option of the wrong kind.
            {"v = { QPDGA001 = { approved_loader_boundaries = [] } }", "Unknown native rule options code: QPDGA001."},
            {"v = { QFZ999 = {} }", "Unknown native rule options code: QFZ999."},
            {"v = { QPDG022 = {} }", ""},
            {"v = { QPDG022 = { approved_loader_boundaries = [\"\"] } }",
             "Config key rule_options.QPDG022.approved_loader_boundaries must contain non-empty strings."},
        },
        on(false));
    // With the flag set, the analyzer mismatch comes before the catalogue lookup, so QFA001 gets a
    // different message than above. QPRSX999 has the Rust prefix, passes that step and then fails
    // as unknown. The empty code leaves two spaces in its message.
    expect_messages(
        {
            {"v = { QPRSS001 = { max_statements = 5 } }", ""},
            {"v = { QPDG022 = { approved_loader_boundaries = [] } }",
             "Rule options for QPDG022 are not supported by the Rust analyzer."},
            {"v = { QFA001 = { a = 1 } }", "Rule options for QFA001 are not supported by the Rust analyzer."},
            {"v = { \"\" = { a = 1 } }", "Rule options for  are not supported by the Rust analyzer."},
            {"v = { QPRSX999 = {} }", "Unknown native rule options code: QPRSX999."},
            {"v = { XAB1 = { anything = 1 } }", ""},
        },
        on(true));
}

TEST(RuleIgnores, NeedExactlyRulesPathsAndReason) {
    expect_messages(
        {
            {"", ""},
            {"v = []", ""},
            {"[[v]]\nrules = [\"QFA\"]\npaths = [\"src/gen/**\"]\nreason = \"generated\"\n", ""},
            {"v = {}", "Config key rule_ignores must be an array of tables."},
            {"v = [1]", "Each rule_ignores entry must define only rules, paths, and reason."},
            {"[[v]]\nrules = [\"QFA\"]\npaths = [\"a\"]\n",
             "Each rule_ignores entry must define only rules, paths, and reason."},
            {"[[v]]\nrules = [\"QFA\"]\npaths = [\"a\"]\nreason = \"r\"\nextra = 1\n",
             "Each rule_ignores entry must define only rules, paths, and reason."},
            {"[[v]]\nrules = \"QFA\"\npaths = [\"a\"]\nreason = \"r\"\n",
             "Config key rule_ignores.rules must be a list of strings."},
            {"[[v]]\nrules = []\npaths = [\"a\"]\nreason = \"r\"\n", "Rule ignore selectors must not be empty."},
            {"[[v]]\nrules = [\"qf\"]\npaths = [\"a\"]\nreason = \"r\"\n",
             "Config key rule_ignores.rules contains invalid selector qf."},
            {"[[v]]\nrules = [\"QF\"]\npaths = [1]\nreason = \"r\"\n",
             "Config key rule_ignores.paths must contain non-empty strings."},
            {"[[v]]\nrules = [\"QF\"]\npaths = []\nreason = \"r\"\n", "Rule ignore paths must not be empty."},
            {"[[v]]\nrules = [\"QF\"]\npaths = [\"/abs\"]\nreason = \"r\"\n",
             "Rule ignore path must be a repository-relative POSIX glob: /abs."},
            {"[[v]]\nrules = [\"QF\"]\npaths = [\"a\"]\nreason = \"   \"\n", "Rule ignore reason must be non-empty."},
            {"[[v]]\nrules = [\"QF\"]\npaths = [\"a\"]\nreason = 3\n", "Rule ignore reason must be non-empty."},
        },
        parse_rule_ignores);
}

TEST(DeadCodeSettings, ReadsTheTomlValue) {
    // Null stands for a missing key and is a success with the feature off, not an error.
    auto absent = read_dead_code_settings(nullptr);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->enabled);
    const auto table = parse_table(
        "[v]\nenabled = true\n[[v.roots]]\nmodules = [\"app.plugins\"]\nsymbols = [\"register_*\"]\nreason = \"by "
        "name\"\n");
    auto settings = read_dead_code_settings(table.get("v"));
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_TRUE(settings->enabled);
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(settings->roots.size(), 1u);
    // The pattern is kept as written; reading does not expand it.
    EXPECT_EQ(settings->roots[0].symbols, std::vector<std::string>{"register_*"});
    const auto text = parse_table("v = \"on\"");
    EXPECT_EQ(read_dead_code_settings(text.get("v")).error(), "Config key dead_code must be a table.");
    // TOML has a date type and JSON has none. The value is refused for that reason, before any
    // complaint that enabled is not a boolean.
    const auto date = parse_table("v = { enabled = 1979-05-27 }");
    EXPECT_EQ(read_dead_code_settings(date.get("v")).error(),
              "Config key dead_code: date-time values have no JSON form");
}

// This reader takes the whole document and finds repository_rules itself, so there is no v here.
TEST(RepositoryCheckSettings, ReadsTheRepositoryRulesTable) {
    // A missing table and a value that is not a table both give no settings.
    EXPECT_FALSE(read_repository_check_settings(parse_table("targets = {}")));
    EXPECT_FALSE(read_repository_check_settings(parse_table("repository_rules = 3")));
    // An empty table does give settings, equal to a default-constructed value. That sets it apart
    // from a missing table.
    auto defaults = read_repository_check_settings(parse_table("[repository_rules]\n"));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, RepositoryCheckSettings{});
    // The text mixes usable and unusable values on purpose to show that one bad value does not
    // spoil the rest.
    auto settings = read_repository_check_settings(parse_table(R"(
        [repository_rules]
        select = ["XAB1", 3]
        warn = "QF"
        rule_modules = ["pkg.rules"]
        cache = { enabled = false }
        rule_options = { QPDG022 = {}, XZ9 = {} }
    )"));
    ASSERT_TRUE(settings);
    // The number 3 is dropped from the list and the text beside it is kept.
    EXPECT_EQ(settings->select, std::vector<std::string>{"XAB1"});
    // A plain string is not read as a list of one, so warn stays empty.
    EXPECT_TRUE(settings->warn.empty());
    EXPECT_EQ(settings->rule_modules, std::vector<std::string>{"pkg.rules"});
    EXPECT_FALSE(settings->cache_enabled);
    // Both option tables are empty and the flag is still set, so naming a code is enough.
    EXPECT_TRUE(settings->has_custom_rule_options);
}

}  // namespace
}  // namespace quorv::configuration
