/*
 * Pins how the check command's arguments are parsed, down to the exact error texts. The full
 * parser, the target prescan and the help scan are tested separately because they treat the same
 * arguments differently. The colour decision is tested through the process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "reporting/check_options.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

// This makes kCheckUsage 158 characters long; a rewording of another length fails here.
TEST(CheckOptions, UsageLineIsExact) { EXPECT_EQ(std::string(kCheckUsage).size() + 1, 159u); }

TEST(CheckOptions, ParsesValuesInOrder) {
    // For repeated options the last one wins, and --cache and --no-cache set the same value. Paths
    // keep their order, duplicates and empty entries, and "--target=" yields an empty target
    // rather than an error.
    auto options = parse_check_options({"--color", "never", "--color", "auto", "--cache", "--no-cache", "b.py", "",
                                        "b.py", "--jobs", "+007", "--target=", "--warn", "--cache-stats"});
    ASSERT_TRUE(options.has_value()) << options.error();
    EXPECT_EQ(options->color, "auto");
    EXPECT_EQ(options->cache, false);
    EXPECT_EQ(options->paths, (Args{"b.py", "", "b.py"}));
    EXPECT_EQ(options->target, "");
    EXPECT_TRUE(options->warn);
    EXPECT_TRUE(options->cache_stats);

    options = parse_check_options({"--no-cache", "--cache", "--no-color", "--color", "always", "--target", "web"});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->cache, true);
    EXPECT_EQ(options->color, "always");
    EXPECT_EQ(options->target, "web");
    // With neither cache flag given the value stays unset, so callers can tell that apart from an
    // explicit choice.
    EXPECT_EQ(parse_check_options({})->cache, std::nullopt);
}

TEST(CheckOptions, ErrorsAreBareArgparseTexts) {
    // --color and --jobs take the next argument even if it starts with a dash and then reject its
    // value, whereas --target refuses "--warn" as a value. Of two unknown arguments only the first
    // is named. 18446744073709551616 is 2^64, one more than 64 unsigned bits hold, and the escape
    // byte is printed as text.
    const std::pair<Args, const char*> cases[] = {
        {{"--color"}, "argument --color: expected one argument"},
        {{"--color", "-h"}, "argument --color: invalid choice: '-h' (choose from 'auto', 'always', 'never')"},
        {{"--color=always"}, "unrecognized arguments: --color=always"},
        {{"--jobs"}, "argument --jobs: expected one argument"},
        {{"--jobs", "--help"}, "argument --jobs: invalid int value: '--help'"},
        {{"--jobs", "0"}, "argument --jobs: jobs must be at least 1"},
        {{"--jobs", "-1"}, "argument --jobs: jobs must be at least 1"},
        {{"--jobs", "4x"}, "argument --jobs: invalid int value: '4x'"},
        {{"--jobs", "+"}, "argument --jobs: invalid int value: '+'"},
        {{"--jobs", ""}, "argument --jobs: invalid int value: ''"},
        {{"--jobs", "x\x1b[2J"}, "argument --jobs: invalid int value: 'x\\x1b[2J'"},
        {{"--jobs", "18446744073709551616"}, "argument --jobs: jobs value 18446744073709551616 is too large"},
        {{"--target"}, "argument --target: expected one argument"},
        {{"--target", "--warn"}, "argument --target: expected one argument"},
        {{"-", "--bogus"}, "unrecognized arguments: -"},
        {{"--bogus", "-"}, "unrecognized arguments: --bogus"},
        {{"--version"}, "unrecognized arguments: --version"},
    };
    for (const auto& [arguments, message] : cases) {
        auto options = parse_check_options(arguments);
        // Calling front() is valid only because each row has at least one argument.
        ASSERT_FALSE(options.has_value()) << arguments.front();
        EXPECT_EQ(options.error(), message);
    }
    EXPECT_TRUE(parse_check_options({"--jobs", "8"}).has_value());
}

TEST(CheckOptions, PrescanAndHelpScan) {
    auto prescan = prescan_target_argument({"--target", "a", "--target=b", "--color", "-h"});
    ASSERT_TRUE(prescan.has_value());
    EXPECT_EQ(prescan->target, "b");
    // The prescan counts the "-h" after --color as a help request, while check_help_requested
    // below takes it as the option's value.
    EXPECT_TRUE(prescan->help);
    EXPECT_EQ(prescan_target_argument({"--target"}).error(), "argument --target: expected one argument");
    EXPECT_EQ(prescan_target_argument({"--target", ""})->target, "");

    EXPECT_TRUE(check_help_requested({"x", "--help"}));
    EXPECT_FALSE(check_help_requested({"--color", "-h"}));
    EXPECT_FALSE(check_help_requested({"--jobs", "--help"}));
    EXPECT_FALSE(check_help_requested({"--target", "-h"}));
}

// NO_COLOR belongs to the whole process, so it is removed again before the later checks. The
// non-fatal EXPECT matters: a failing ASSERT would return early and leave the variable set for
// other tests.
TEST(ShouldUseColor, NoColorWinsEvenWhenEmpty) {
    ::setenv("NO_COLOR", "", 1);
    EXPECT_FALSE(should_use_color("always"));
    ::unsetenv("NO_COLOR");
    EXPECT_TRUE(should_use_color("always"));
    EXPECT_FALSE(should_use_color("never"));
}

}  // namespace
