/*
 * Checks how threshold tables are validated, folded and read, and what the built-in defaults
 * contain. The two helpers parse a snippet and hand the node under v to the validator. Validation
 * and reading are separate steps: the parse functions return a message for a bad value, while
 * read_threshold_values silently drops it, so a caller that wants errors has to validate first.
 * Aliases are known only to merge_threshold_values, which therefore has to run before validation.
 */
#include "configuration/thresholds.hpp"

#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing_support::parse_table;

// Both loops below assert a failure for each case, so a text that is expected to pass belongs in a
// separate EXPECT_TRUE and not in these tables.
struct Case {
    const char* toml;  // the value under `v`
    const char* message;
};

// The node passed on points into the local table, which has to live until the call returns. When
// the text has no v the pointer is null, and with required left false that counts as valid. The
// label "thresholds" is the one that shows up in the messages.
support::Status check_table(const char* text, bool required = false) {
    const auto table = parse_table(text);
    return parse_threshold_table(table.get("v"), "thresholds", required);
}

support::Status check_overrides(const char* text) {
    const auto table = parse_table(text);
    return parse_threshold_overrides(table.get("v"));
}

// Both ends of the range are accepted: 0 and 4294967295, which is 2^32 - 1. An empty table and a
// missing one pass as well.
TEST(ThresholdTable, AcceptsTheUnsigned32BitRange) {
    EXPECT_TRUE(check_table("v = { max_statements = 0, max_api_exports = 4294967295 }"));
    EXPECT_TRUE(check_table("v = {}"));
    EXPECT_TRUE(check_table(""));
}

TEST(ThresholdTable, ReportsTheFirstKeyInByteOrder) {
    // Nothing is converted: 1.5 is not rounded, and "1" and true are not read as 1. The value
    // 4294967296 is 2^32, the first one out of range. In the last case max_statements is written
    // first, but max_api_exports is reported because "max_a" sorts before "max_s".
    const std::vector<Case> cases = {
        {"v = 3", "Config key thresholds must be a table of integer thresholds."},
        {"v = { max_statement = 1 }", "Unknown threshold key in thresholds: max_statement."},
        {"v = { max_statements = -1 }", "Threshold max_statements in thresholds must be non-negative."},
        {"v = { max_statements = 4294967296 }", "Threshold max_statements in thresholds is too large."},
        {"v = { max_statements = 1.5 }", "Threshold max_statements in thresholds must be an integer."},
        {"v = { max_statements = \"1\" }", "Threshold max_statements in thresholds must be an integer."},
        {"v = { max_statements = true }", "Threshold max_statements in thresholds must be an integer."},
        {"v = { max_statements = 1979-05-27 }", "Threshold max_statements in thresholds must be an integer."},
        {"v = { max_statements = \"x\", max_api_exports = -1 }",
         "Threshold max_api_exports in thresholds must be non-negative."},
    };
    for (const auto& c : cases) {
        auto status = check_table(c.toml);
        // The error may be read only once the call is known to have failed, so this has to stop
        // the test and not merely record a failure.
        ASSERT_FALSE(status) << c.toml;
        EXPECT_EQ(status.error(), c.message) << c.toml;
    }
}

TEST(ThresholdOverrides, ChecksEachEntryInOrder) {
    EXPECT_TRUE(check_overrides(""));
    EXPECT_TRUE(check_overrides("v = []"));
    EXPECT_TRUE(
        check_overrides("[[v]]\npaths = [\"src/{a,b}/**\"]\nreason = \"big\"\nthresholds = { max_statements = 80 }\n"));
    // Within an entry the order is allowed keys, then paths, then reason, then thresholds: an
    // entry with empty paths and a blank reason reports the paths. An entry that is no table at
    // all gets the same message as one with an extra key. Aliases such as max_entry_locals are
    // unknown at this point.
    const std::vector<Case> cases = {
        {"v = {}", "Config key threshold_overrides must be an array of tables."},
        {"v = \"x\"", "Config key threshold_overrides must be an array of tables."},
        {"v = [1]", "Each threshold_overrides entry must define only paths, thresholds, and reason."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"r\"\nthresholds = { max_statements = 1 }\nowner = \"me\"\n",
         "Each threshold_overrides entry must define only paths, thresholds, and reason."},
        {"[[v]]\nreason = \"r\"\nthresholds = { max_statements = 1 }\n",
         "Config key threshold_overrides.paths must be a list of strings."},
        {"[[v]]\npaths = []\nreason = \"  \"\n", "Threshold override paths must not be empty."},
        {"[[v]]\npaths = [\"\"]\n", "Config key threshold_overrides.paths must contain non-empty strings."},
        {"[[v]]\npaths = [\"src//a\"]\n", "Threshold override path must be a repository-relative POSIX glob: src//a."},
        {"[[v]]\npaths = [\"{a\"]\n", "Path glob contains an unmatched opening brace: {a."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"   \"\n", "Threshold override reason must be non-empty."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"r\"\n",
         "Config key threshold_overrides.thresholds must be a table of integer thresholds."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"r\"\nthresholds = {}\n",
         "Threshold override thresholds must be a non-empty inline table."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"r\"\n[v.thresholds]\n",
         "Threshold override thresholds must be a non-empty inline table."},
        {"[[v]]\npaths = [\"a\"]\nreason = \"r\"\nthresholds = { max_entry_locals = 1 }\n",
         "Unknown threshold key in threshold_overrides.thresholds: max_entry_locals."},
        // The first failing entry is reported.
        {"[[v]]\npaths = [\"a\"]\nreason = \"\"\n[[v]]\npaths = []\n", "Threshold override reason must be non-empty."},
    };
    for (const auto& c : cases) {
        auto status = check_overrides(c.toml);
        ASSERT_FALSE(status) << c.toml;
        EXPECT_EQ(status.error(), c.message) << c.toml;
    }
}

TEST(MergeThresholdValues, FoldsAliasesIntoCanonicalNames) {
    auto folded = merge_threshold_values(parse_table("max_entry_statements = 30\nmax_function_statements = 9"), "t");
    ASSERT_TRUE(folded);
    EXPECT_FALSE(folded->contains("max_entry_statements"));
    EXPECT_FALSE(folded->contains("max_function_statements"));
    EXPECT_EQ(folded->get_as<int64_t>("max_statements")->get(), 30);
    EXPECT_EQ(folded->get_as<int64_t>("max_statements_global")->get(), 9);

    // Equal values under an alias and its canonical name are no conflict. The two keys collapse
    // into one, hence a size of 1.
    auto equal = merge_threshold_values(parse_table("max_entry_statements = 30\nmax_statements = 30"), "t");
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->size(), 1u);

    // A nan never equals itself, so two nan values count as a conflict although they are written
    // alike. The second argument is the label placed in the message.
    EXPECT_EQ(merge_threshold_values(parse_table("max_entry_locals = nan\nmax_locals = nan"), "roles.main").error(),
              "Conflicting threshold values in roles.main: max_entry_locals and max_locals.");
}

// Of the four entries just max_statements = 60 survives: -1 is negative, 4294967296 is one past
// the limit and x holds a string. A null node gives an empty map and not an error.
TEST(ReadThresholdValues, KeepsOnlyValuesInRange) {
    const auto table =
        parse_table("v = { max_statements = 60, max_locals = -1, max_arguments = 4294967296, x = \"s\" }");
    const ThresholdMap values = read_threshold_values(table.get("v"));
    EXPECT_EQ(values, (ThresholdMap{{"max_statements", 60}}));
    EXPECT_TRUE(read_threshold_values(nullptr).empty());
}

TEST(ThresholdDefaults, HoldsTwentyFiveDistinctNames) {
    const ThresholdMap defaults = default_thresholds();
    // A map keeps each name once, so this size also proves that no name is listed twice. The same
    // 25 is expected in the tests of validate_configuration, which need changing together with it.
    EXPECT_EQ(defaults.size(), 25u);
    EXPECT_EQ(defaults.at("max_file_lines"), 2000u);
    EXPECT_EQ(defaults.at("min_shared_domain_prefix_packages"), 2u);
    EXPECT_EQ(defaults.at("max_api_exports"), 3u);
}

}  // namespace
}  // namespace quorv::configuration
