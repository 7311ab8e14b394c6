/*
 * Checks the argument handling of `quorv target add`: a help scan, a parser that returns a name
 * and path or an error string, and the path rule behind the parser's final error case. The error
 * cases also fix which problem is reported when several are present.
 */
#include <gtest/gtest.h>

#include "reporting/target_add_arguments.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

TEST(TargetAddArguments, UsageAndHelp) {
    EXPECT_EQ(std::string(kTargetUsage).size() + 1, 60u);
    // This scan does not skip option values, so -h counts as help even directly after --path.
    EXPECT_TRUE(target_help_requested({"add", "--path", "-h"}));
    EXPECT_TRUE(target_help_requested({"--help"}));
    EXPECT_FALSE(target_help_requested({"add", "web", "--path", "-x"}));
}

TEST(TargetAddArguments, Parses) {
    auto parsed = parse_target_add_arguments({"add", "web_1-x", "--path", "apps/web", "--preset", "sveltekit"});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->name, "web_1-x");
    EXPECT_EQ(parsed->path, "apps/web");
    // The options may come in either order, and an empty path is accepted as a supplied value.
    parsed = parse_target_add_arguments({"add", "web", "--preset", "sveltekit", "--path", ""});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->path, "");
}

TEST(TargetAddArguments, Errors) {
    struct Case {
        Args arguments;
        std::string error;
    };
    const std::string usage = "usage: quorv target add NAME --preset sveltekit --path PATH\n";
    // The order of checks shows in the messages: a bad name wins over --bogus, and a missing value
    // is noticed before the option name is judged, so a final stray "requires one value". With b
    // after it, --path=a is instead an unknown option. Preset is checked before path, so giving
    // --path alone complains about the preset.
    const std::vector<Case> cases{
        {{}, usage},
        {{"remove", "web"}, usage},
        {{"add"}, "quorv target add requires NAME."},
        {{"add", "--path", "x"}, "quorv target add requires NAME."},
        {{"add", "web.app", "--bogus"}, "Target NAME must use portable ASCII letters, digits, '-' or '_'."},
        {{"add", "web", "--preset"}, "quorv target add: --preset requires one value."},
        {{"add", "web", "stray"}, "quorv target add: stray requires one value."},
        {{"add", "web", "--path", "-x"}, "quorv target add: --path requires one value."},
        {{"add", "web", "--path", "a", "--path", "b"}, "quorv target add: --path may be supplied only once."},
        {{"add", "web", "--path=a", "b"}, "quorv target add: unknown option --path=a."},
        {{"add", "web", "--preset", "other", "--path", "a"}, "quorv target add requires --preset sveltekit."},
        {{"add", "web", "--path", "a"}, "quorv target add requires --preset sveltekit."},
        {{"add", "web", "--preset", "sveltekit"}, "quorv target add requires --path PATH."},
        {{"add", "web", "--preset", "sveltekit", "--path", "../x"},
         "--path must be a portable repository-relative directory."},
    };
    for (const Case& c : cases) {
        auto parsed = parse_target_add_arguments(c.arguments);
        ASSERT_FALSE(parsed.has_value()) << c.error;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(TargetAddArguments, PortableRelativePaths) {
    // Two dots matter just as a whole segment, so a..b is an ordinary name.
    for (std::string_view path : {"", ".", "apps/web", "./apps/web/", "a..b/c"}) {
        EXPECT_TRUE(is_portable_relative_path(path)) << path;
    }
    // A parent segment is refused even where it stays inside, as in a/../b. Drive prefixes and
    // backslashes are refused on all platforms, which keeps a stored path portable.
    for (std::string_view path : {"../x", "a/../b", "..", "/abs", "C:/x", "c:x", "a\\b"}) {
        EXPECT_FALSE(is_portable_relative_path(path)) << path;
    }
}

}  // namespace
