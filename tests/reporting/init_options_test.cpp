/*
 * Checks parse_init_options, which turns the words of `quorv init` into a struct of lists,
 * optional settings and flags, or an error string. The usage tests and the error cases share one
 * expected usage line, so a change to the command's synopsis is made once here.
 */
#include <gtest/gtest.h>

#include "reporting/init_options.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

// Has no trailing newline, so the users of this string add their own separators.
const std::string kInitUsageLine =
    "usage: quorv init [-h] [--yes] [--root ROOTS [ROOTS ...]] [--tests TESTS [TESTS ...]] "
    "[--tooling TOOLING [TOOLING ...]] [--skills | --no-skills] [--name NAME] [--preset sveltekit] "
    "[--exclude-target NAME [NAME ...]]";

TEST(InitOptions, UsageTexts) {
    EXPECT_EQ(init_usage_line(), kInitUsageLine);
    EXPECT_EQ(
        init_usage_text(),
        kInitUsageLine + "\n\noptions:\n  -h, --help\n  --preset sveltekit\n  --exclude-target NAME [NAME ...]\n");
    EXPECT_EQ(init_usage_text().size(), 294u);
}

TEST(InitOptions, Values) {
    // A list option gathers words up to the next option and adds to earlier uses, so --root a b
    // and later --root c give a, b, c. An empty word counts as a value for --tests. --no-skills
    // followed by --skills ends as true, because the later one wins.
    auto parsed = parse_init_options({"--root",    "a",           "b",         "--tests", "",
                                      "--root",    "c",           "--tooling", "scripts", "--exclude-target",
                                      "docs",      "web",         "--name",    "shop",    "--preset",
                                      "sveltekit", "--no-skills", "--skills",  "--yes",   "-h"});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->roots, (Args{"a", "b", "c"}));
    EXPECT_EQ(parsed->tests, Args{""});
    EXPECT_EQ(parsed->tooling, Args{"scripts"});
    EXPECT_EQ(parsed->exclude_targets, (Args{"docs", "web"}));
    EXPECT_EQ(parsed->name, "shop");
    EXPECT_EQ(parsed->preset, "sveltekit");
    EXPECT_EQ(parsed->skills, true);
    EXPECT_TRUE(parsed->yes);
    EXPECT_TRUE(parsed->help);

    parsed = parse_init_options({});
    ASSERT_TRUE(parsed.has_value());
    // skills has three states; unset must stay distinct from an explicit --no-skills.
    EXPECT_FALSE(parsed->skills.has_value());
    EXPECT_FALSE(parsed->help);
}

TEST(InitOptions, Errors) {
    struct Case {
        Args arguments;
        std::string error;
    };
    // Missing values and an unknown preset produce the error line alone, while unrecognized words
    // put the usage line before it. Help does not end this parse, so -h followed by extra still
    // fails. Preset names are case-sensitive, and an empty stray word leaves the message ending in
    // a space.
    const std::vector<Case> cases{
        {{"--root", "--yes"}, "quorv init: error: argument --root: expected at least one argument"},
        {{"--exclude-target"}, "quorv init: error: argument --exclude-target: expected at least one argument"},
        {{"--name"}, "quorv init: error: argument --name: expected one argument"},
        {{"--name", "-x"}, "quorv init: error: argument --name: expected one argument"},
        {{"--preset", "--yes"}, "quorv init: error: argument --preset: expected one argument"},
        {{"--preset", "SvelteKit"}, "quorv init: error: unknown preset SvelteKit; expected sveltekit"},
        {{"-h", "extra"}, kInitUsageLine + "\nquorv init: error: unrecognized arguments: extra"},
        {{"--yes=1"}, kInitUsageLine + "\nquorv init: error: unrecognized arguments: --yes=1"},
        {{""}, kInitUsageLine + "\nquorv init: error: unrecognized arguments: "},
    };
    for (const Case& c : cases) {
        auto parsed = parse_init_options(c.arguments);
        ASSERT_FALSE(parsed.has_value()) << c.error;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

}  // namespace
