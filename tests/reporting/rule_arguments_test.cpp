/*
 * Checks the two entry points for `quorv rule` arguments. parse_rule_arguments yields a code, a
 * color and a target or an error string, and rule_help_requested separately scans the same kind of
 * word list for a help flag.
 */
#include <gtest/gtest.h>

#include "reporting/rule_arguments.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

TEST(RuleArguments, UsageLine) {
    EXPECT_EQ(rule_usage_line(), "usage: quorv rule [-h] [--color {auto,always,never}] [--target TARGET] code");
    // The extra one stands for a newline after the line: 75 characters plus 1 make 76.
    EXPECT_EQ(rule_usage_line().size() + 1, 76u);
}

TEST(RuleArguments, Values) {
    // Later values win for the positional as well as for --color, so QFA002 replaces QFA001.
    auto parsed =
        parse_rule_arguments({"QFA001", "--color", "never", "--target", "web", "QFA002", "--color", "always"});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->code, "QFA002");
    EXPECT_EQ(parsed->color, "always");
    EXPECT_EQ(parsed->target, "web");

    // Empty text is a real value: the empty word satisfies the required code, and --target= sets
    // an empty target.
    parsed = parse_rule_arguments({"--target=", ""});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->target, "");
    EXPECT_EQ(parsed->code, "");
    EXPECT_EQ(parsed->color, "auto");
}

TEST(RuleArguments, Errors) {
    struct Case {
        Args arguments;
        std::string error;
    };
    // --color consumes --target as its value and rejects it as a choice, while --target refuses -h
    // outright. Parsing stops at the first problem, so --verbose is reported and the incomplete
    // --color after it is not.
    const std::vector<Case> cases{
        {{"--color"}, "quorv rule: error: argument --color: expected one argument"},
        {{"--color", "--target", "QFA001"}, "quorv rule: error: invalid choice: '--target'"},
        {{"--color", "red", "QFA001"}, "quorv rule: error: invalid choice: 'red'"},
        {{"--target", "web"}, "quorv rule: error: the following arguments are required: code"},
        {{}, "quorv rule: error: the following arguments are required: code"},
        {{"--target", "-h"}, "quorv rule: error: argument --target: expected one argument"},
        {{"--target"}, "quorv rule: error: argument --target: expected one argument"},
        {{"QFA001", "--verbose", "--color"}, "quorv rule: error: unrecognized arguments: --verbose"},
        {{"-"}, "quorv rule: error: unrecognized arguments: -"},
        {{"--color=never", "QFA001"}, "quorv rule: error: unrecognized arguments: --color=never"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_rule_arguments(c.arguments);
        ASSERT_FALSE(parsed.has_value()) << c.error;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(RuleArguments, HelpScanSkipsOptionValues) {
    EXPECT_TRUE(rule_help_requested({"QFA001", "-h"}));
    EXPECT_TRUE(rule_help_requested({"--bogus", "--help"}));
    // The word after --target or --color is that option's value, so a help flag there does not
    // count. An attached -h is part of a single word and does not match either.
    EXPECT_FALSE(rule_help_requested({"--target", "-h"}));
    EXPECT_FALSE(rule_help_requested({"--color", "--help", "QFA001"}));
    EXPECT_FALSE(rule_help_requested({"--target=-h"}));
}

}  // namespace
