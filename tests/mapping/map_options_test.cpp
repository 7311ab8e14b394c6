/*
 * Checks how the words of a map command line become options, a help request or a usage error. Two
 * helpers parse an argument list and reduce the result, one to a short string that a table can
 * compare, the other to the options themselves. The tests cover refused input, accepted spellings
 * with their defaults, and the size and both ends of the help text. They share no state, so each
 * can run alone.
 */
#include "mapping/map_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::mapping {
namespace {

// The problem after "quorv map: error: ", or "" when the scan succeeded.
std::string problem_of(const std::vector<std::string>& arguments) {
    MapArguments parsed = parse_map_arguments(arguments);
    if (std::holds_alternative<MapHelpRequested>(parsed)) return "help";
    if (const auto* error = std::get_if<MapUsageError>(&parsed)) {
        // The usage text stands before the problem, so it is checked and cut off here and the
        // tables hold only the last part. A failed check does not stop the test, and substr throws
        // if the text is shorter than the prefix.
        std::string prefix = std::string(map_usage_text()) + "\nquorv map: error: ";
        EXPECT_TRUE(error->text.starts_with(prefix)) << error->text;
        return error->text.substr(prefix.size());
    }
    return "";
}

// When parsing fails, problem_of parses the same arguments again to put the reason in the message.
// Default options are then returned, because std::get on the wrong alternative would throw.
MapOptions options_of(const std::vector<std::string>& arguments) {
    MapArguments parsed = parse_map_arguments(arguments);
    EXPECT_TRUE(std::holds_alternative<MapOptions>(parsed)) << problem_of(arguments);
    return std::holds_alternative<MapOptions>(parsed) ? std::get<MapOptions>(parsed) : MapOptions{};
}

TEST(MapOptions, UsageErrorsInArgparseWording) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // An abbreviation is refused when several options begin with it: --c fits three, and the bare
    // -- left of the equals sign in --=x fits all ten. Arguments take effect from left to right,
    // so --depth x before -h is an error, while -h before --depth x gives help.
    const std::vector<Case> cases = {
        {{}, "the following arguments are required: symbol"},
        {{"--d", "1", "s"}, "ambiguous option: --d could match --direction, --depth"},
        {{"--c", "s"}, "ambiguous option: --c could match --color, --cache, --cache-stats"},
        {{"--ca", "s"}, "ambiguous option: --ca could match --cache, --cache-stats"},
        {{"--=x", "s"},
         "ambiguous option: -- could match --help, --direction, --depth, --root, --target, --paths, --color, --cache, "
         "--no-cache, --cache-stats"},
        {{"s", "--depth", "-1"}, "argument --depth: depth must be zero or greater"},
        {{"s", "--depth="}, "argument --depth: invalid _nonnegative_int value: ''"},
        {{"s", "--depth", "-"}, "argument --depth: invalid _nonnegative_int value: '-'"},
        {{"s", "--depth", "12345678901234567890"},
         "argument --depth: invalid _nonnegative_int value: '12345678901234567890'"},
        {{"s", "--depth", " 1"}, "argument --depth: invalid _nonnegative_int value: ' 1'"},
        {{"s", "--depth"}, "argument --depth: expected one argument"},
        {{"s", "--target", "--depth"}, "argument --target: expected one argument"},
        {{"s", "--direction", "Upstream"},
         "argument --direction: invalid choice: 'Upstream' (choose from 'downstream', 'upstream')"},
        {{"s", "--paths", "short"},
         "argument --paths: invalid choice: 'short' (choose from 'absolute', 'relative', 'compact', 'none')"},
        {{"s", "--color", "red"}, "argument --color: invalid choice: 'red' (choose from 'auto', 'always', 'never')"},
        {{"s", "--cache", "--no-cache"}, "argument --no-cache: not allowed with argument --cache"},
        {{"s", "--no-cache", "--cache"}, "argument --cache: not allowed with argument --no-cache"},
        {{"a", "b"}, "unrecognized arguments: b"},
        {{"--", "a", "b"}, "unrecognized arguments: b"},
        {{"-x"}, "unrecognized arguments: -x"},
        {{"s", "--bogus=1"}, "unrecognized arguments: --bogus=1"},
        {{"s", "-"}, "unrecognized arguments: -"},
        {{"--depth", "x", "-h"}, "argument --depth: invalid _nonnegative_int value: 'x'"},
        {{"-h", "--depth", "x"}, "help"},
        {{"s", "--h"}, "help"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        EXPECT_EQ(problem_of(c.arguments), c.problem) << joined;
    }
}

TEST(MapOptions, PrefixesInlineValuesAndRepeats) {
    // --dep leaves only --depth, where --d would fit --direction too, and --no leaves only
    // --no-cache.
    MapOptions parsed = options_of({"--dep", "5", "--dir=upstream", "--no", "--cache-=no", "--root", "--depth",
                                    "--root=src", "--target=--depth", "--paths", "compact", "--color=never", "a=b"});
    EXPECT_EQ(parsed.depth, 5);
    EXPECT_EQ(parsed.direction, MapDirection::Upstream);
    EXPECT_EQ(parsed.cache, CacheSwitch::Off);
    EXPECT_TRUE(parsed.cache_stats);
    EXPECT_EQ(parsed.roots, (std::vector<std::string>{"--depth", "src"}));
    EXPECT_EQ(parsed.target, "--depth");
    EXPECT_EQ(parsed.paths, PathStyle::Compact);
    EXPECT_EQ(parsed.color, "never");
    EXPECT_EQ(parsed.symbol, "a=b");

    // A later --depth replaces an earlier one, so +7 and then -0 gives 0. The sign alone is no
    // error: -0 passes where -1 is refused.
    EXPECT_EQ(options_of({"--depth", "+7", "s", "--depth=-0"}).depth, 0);
    EXPECT_EQ(options_of({"--depth", "+7", "s"}).depth, 7);
    EXPECT_EQ(options_of({"--", "-x"}).symbol, "-x");
    // Only the opposite switch conflicts with --cache; repeating it is accepted.
    EXPECT_EQ(options_of({"--cache", "--cache", "s"}).cache, CacheSwitch::On);
    MapOptions defaults = options_of({"s"});
    EXPECT_EQ(defaults.depth, 3);
    EXPECT_EQ(defaults.direction, MapDirection::Downstream);
    EXPECT_EQ(defaults.paths, PathStyle::Relative);
    EXPECT_EQ(defaults.color, "auto");
    // Unset differs from Off, so a caller can tell that neither switch was given.
    EXPECT_EQ(defaults.cache, CacheSwitch::Unset);
}

TEST(MapOptions, TheHelpTextIs1026Bytes) {
    // The exact size catches a change in the middle of the text, which the checks of its two ends
    // would miss.
    EXPECT_EQ(map_help_text().size(), 1026u);
    EXPECT_TRUE(map_help_text().starts_with(std::string(map_usage_text()) + "\n\npositional arguments:\n"));
    EXPECT_TRUE(map_help_text().ends_with("  --cache-stats         write map cache operation counts to stderr\n"));
}

}  // namespace
}  // namespace quorv::mapping
