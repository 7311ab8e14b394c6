/*
 * Checks how the arguments of `quorv dupes` become options, a help request or an error string. The
 * tests pass a word list to parse_dupes_options, whose success value is a variant of DupesOptions
 * and DupesHelpRequest. The parsed helper unwraps the options case for tests that expect success,
 * while the help and error tests inspect the raw result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reporting/dupes_options.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// or a help result it returns default options, so the caller's comparisons still run.
DupesOptions parsed(const Args& arguments) {
    auto result = parse_dupes_options(arguments);
    EXPECT_TRUE(result) << result.error();
    if (!result || !std::holds_alternative<DupesOptions>(*result)) return {};
    return std::get<DupesOptions>(*result);
}

// Compares the length alone, so a wording change that alters the length must update 211 too.
TEST(DupesOptions, UsageTextIsExact) { EXPECT_EQ(dupes_usage_text().size(), 211u); }

TEST(DupesOptions, DefaultsAndValues) {
    DupesOptions defaults = parsed({});
    EXPECT_EQ(defaults.top, 30u);
    EXPECT_EQ(defaults.min_similarity, 0.8);
    EXPECT_EQ(defaults.min_tokens, 60u);
    EXPECT_EQ(defaults.langs, (Args{"python", "rust", "typescript", "javascript", "svelte"}));
    EXPECT_FALSE(defaults.json || defaults.include_tests || defaults.diff || defaults.since);

    DupesOptions options = parsed({"--lang", "rust", "--lang=python", "--lang", "rust", "--top=+5", "--min-tokens", "7",
                                   "--min-similarity=1", "--path", "a/*", "--path=a/*", "--since", "HEAD~1",
                                   "--since=main", "--json", "--include-tests", "--diff"});
    EXPECT_EQ(options.langs, (Args{"rust", "python"}));
    EXPECT_EQ(options.top, 5u);
    EXPECT_EQ(options.min_tokens, 7u);
    EXPECT_EQ(options.min_similarity, 1.0);
    EXPECT_EQ(options.paths, (Args{"a/*", "a/*"}));
    EXPECT_EQ(options.since, "main");
    EXPECT_TRUE(options.json && options.include_tests && options.diff);
    // Both 0.5 and 0.25 are exact in binary, so plain equality holds for the exponent and
    // leading-dot forms.
    EXPECT_EQ(parsed({"--min-similarity", "5e-1"}).min_similarity, 0.5);
    EXPECT_EQ(parsed({"--min-similarity", ".25"}).min_similarity, 0.25);
}

TEST(DupesOptions, HelpStopsTheParse) {
    // Words are read left to right: --help ends the parse before --bogus is seen, while in the
    // opposite order below --bogus fails first.
    auto help = parse_dupes_options({"--json", "--help", "--bogus"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(std::holds_alternative<DupesHelpRequest>(*help));
    EXPECT_FALSE(parse_dupes_options({"--bogus", "-h"}));
}

TEST(DupesOptions, ErrorsCarryTheUsage) {
    struct Case {
        Args arguments;
        std::string problem;
    };
    // 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value. --top takes --json
    // as its value and fails on the number, whereas --since refuses --diff. Text that reads as a
    // float but lies outside (0, 1], nan included, gets the range message; abc and 1e get the
    // invalid float one.
    const Case cases[] = {
        {{"--top", "0"}, "argument --top: must be an integer of at least 1"},
        {{"--top="}, "argument --top: must be an integer of at least 1"},
        {{"--top", "--json"}, "argument --top: must be an integer of at least 1"},
        {{"--min-tokens", "18446744073709551616"}, "argument --min-tokens: must be an integer of at least 1"},
        {{"--min-tokens", "-3"}, "argument --min-tokens: must be an integer of at least 1"},
        {{"--top"}, "argument --top: expected one argument"},
        {{"--min-similarity", "0"}, "argument --min-similarity: must be in (0, 1]"},
        {{"--min-similarity", "1.5"}, "argument --min-similarity: must be in (0, 1]"},
        {{"--min-similarity", "-0.2"}, "argument --min-similarity: must be in (0, 1]"},
        {{"--min-similarity", "nan"}, "argument --min-similarity: must be in (0, 1]"},
        {{"--min-similarity", "Infinity"}, "argument --min-similarity: must be in (0, 1]"},
        {{"--min-similarity", "abc"}, "argument --min-similarity: invalid float value: 'abc'"},
        {{"--min-similarity", "1e"}, "argument --min-similarity: invalid float value: '1e'"},
        {{"--lang", "go"},
         "argument --lang: invalid choice: 'go' (choose from python, rust, typescript, javascript, svelte)"},
        {{"--json=yes"}, "unrecognized arguments: --json=yes"},
        {{"-h=1"}, "unrecognized arguments: -h=1"},
        {{"src"}, "unrecognized arguments: src"},
        {{"--jsn"}, "unrecognized arguments: --jsn"},
        {{"--since", "--diff"}, "argument --since: expected a revision"},
        {{"--since="}, "argument --since: expected a revision"},
        {{"--since"}, "argument --since: expected one argument"},
    };
    for (const Case& c : cases) {
        auto result = parse_dupes_options(c.arguments);
        ASSERT_FALSE(result) << c.problem;
        EXPECT_EQ(result.error(), std::string(dupes_usage_text()) + "\nquorv dupes: error: " + c.problem);
    }
}

}  // namespace
