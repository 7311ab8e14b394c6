/*
 * Exercises OptionParser directly under two configurations. SkillsLike turns on abbreviations, the
 * double dash and collected leftovers; the second parser keeps the default settings and matches
 * exact names. In both, options are registered through a fluent chain and their handlers store
 * values in captured variables, which the tests read after parse returns.
 */
#include <gtest/gtest.h>

#include "reporting/option_parser.hpp"

using namespace quorv::reporting;
using Args = std::vector<std::string>;

namespace {

// A parser shaped like `skills`: abbreviations, attached values, "--", and
// non-option words reported together at the end.
struct SkillsLike {
    Args targets;
    std::string root;
    bool global = false;
    bool check = false;
    bool help = false;

    // The handlers capture this, so the SkillsLike object must outlive the returned parser and
    // stay at the same address.
    OptionParser parser() {
        ParserSettings settings{.abbreviations = true,
                                .double_dash_ends_options = true,
                                .collect_unrecognized = true,
                                .unknown_option_name_only = true,
                                .attached_flag_value = AttachedFlagValue::IgnoredExplicitArgument};
        OptionParser parser{"quorv skills", settings};
        // Registration order is visible in output: the ambiguity messages below list the
        // candidates in this order, with --config-target ahead of --check.
        parser
            .flag(
                {"-h", "--help"}, [this] { help = true; }, true)
            .flag({"--global"}, [this] { global = true; })
            .value({"--target"}, {.metavar = "TARGET", .attached = true, .choices = {"opencode", "claude", "agents"}},
                   [this](const std::string& value) -> ParseOutcome {
                       targets.push_back(value);
                       return {};
                   })
            .value({"--config-target"}, {.metavar = "TARGET", .attached = true},
                   [](const std::string&) -> ParseOutcome { return {}; })
            .flag({"--check"}, [this] { check = true; })
            .value({"--install-root"}, {.metavar = "PATH", .attached = true},
                   [this](const std::string& value) -> ParseOutcome {
                       root = value;
                       return {};
                   });
        return parser;
    }

    // Builds a new parser on each call but writes into the same fields, so a second call on one
    // object adds to targets and leaves earlier flags set. Success is reported as "ok" so that one
    // string comparison covers both outcomes.
    std::string error(const Args& arguments) {
        auto outcome = parser().parse(arguments);
        return outcome ? "ok" : outcome.error().message();
    }
};

TEST(OptionParser, AbbreviationsAndAttachedValues) {
    SkillsLike skills;
    // Each shortened name must be a prefix of a single option: --ch reaches --check, while --c
    // would also fit --config-target. A shortened name may carry an attached value, as in
    // --inst=git. Duplicate targets are kept, since the handler just appends.
    ASSERT_EQ(skills.error({"--glob", "--tar=claude", "--target", "claude", "--ch", "--inst=git"}), "ok");
    EXPECT_TRUE(skills.global);
    EXPECT_TRUE(skills.check);
    EXPECT_EQ(skills.targets, (Args{"claude", "claude"}));
    EXPECT_EQ(skills.root, "git");

    struct Case {
        Args arguments;
        std::string message;
    };
    // The name is cut at the equals sign, so --=x becomes a bare -- prefix that fits all the long
    // options, whereas a lone -- ends option parsing and turns --help into a leftover word. An
    // unknown option is reported without its attached value, but the plain word y=1 stays whole.
    // In the last case --help ends the parse before stray is reported.
    const std::vector<Case> cases{
        {{"--c"}, "ambiguous option: --c could match --config-target, --check"},
        {{"--=x"},
         "ambiguous option: -- could match --help, --global, --target, --config-target, --check, "
         "--install-root"},
        {{"--inst"}, "argument --install-root: expected one argument"},
        {{"--glob=1"}, "argument --global: ignored explicit argument"},
        {{"-h=1"}, "argument --help: ignored explicit argument"},
        {{"--bogus=1", "x"}, "unrecognized arguments: --bogus"},
        {{"--target", "vim"}, "argument --target: invalid choice: 'vim' (choose from 'opencode', 'claude', 'agents')"},
        {{"-x", "y=1", "--check"}, "unrecognized arguments: -x y=1"},
        {{"--", "--help"}, "unrecognized arguments: --help"},
        {{"stray", "--help", "--bogus"}, "ok"},
    };
    for (const Case& c : cases) {
        // A new object per case keeps flags and targets from leaking into the next one.
        SkillsLike fresh;
        EXPECT_EQ(fresh.error(c.arguments), c.message);
    }
}

TEST(OptionParser, ExactNamesAndTheWholeUnrecognizedArgument) {
    std::string color, target;
    Args paths;
    OptionParser parser{"quorv check"};
    // usage_flag puts -h in the usage line without making the parser accept it; parsing -h below
    // still gives an unrecognized argument.
    parser.usage_flag({"-h", "--help"})
        .value({"--color"}, {.metavar = "COLOR", .choices = {"auto", "always", "never"}},
               [&](const std::string& value) -> ParseOutcome {
                   color = value;
                   return {};
               })
        .begin_exclusive_group()
        .flag({"--cache"}, [] {})
        .flag({"--no-cache"}, [] {})
        .end_exclusive_group()
        .value({"--jobs"}, {.metavar = "JOBS"},
               [](const std::string& value) -> ParseOutcome {
                   // The message after the option name comes from the handler; the parser's error
                   // adds the "argument --jobs:" prefix.
                   if (value == "0")
                       return std::unexpected(ParseError::invalid_value("--jobs", "jobs must be at least 1"));
                   return {};
               })
        .value({"--target"}, {.metavar = "TARGET", .source = ValueSource::NextNonOption, .attached = true},
               [&](const std::string& value) -> ParseOutcome {
                   target = value;
                   return {};
               })
        .positional(
            "paths", [&](const std::string& value) { paths.push_back(value); }, false, true);

    // Choices replace the metavar, so COLOR does not appear, and the exclusive group is shown as
    // one bracket joined by a bar.
    EXPECT_EQ(parser.usage_line(),
              "usage: quorv check [-h] [--color {auto,always,never}] [--cache | --no-cache] [--jobs JOBS] "
              "[--target TARGET] [paths ...]");
    ASSERT_TRUE(parser.parse({"a", "", "--color", "-h", "--target=", "a"}).has_value() == false);
    auto message = [&](const Args& arguments) {
        auto outcome = parser.parse(arguments);
        return outcome ? "ok" : outcome.error().message();
    };
    // --color takes the next word even when it looks like an option, so -h fails as a choice.
    // --target uses NextNonOption and reports a missing argument when --cache follows.
    EXPECT_EQ(message({"--color", "-h"}),
              "argument --color: invalid choice: '-h' (choose from 'auto', 'always', 'never')");
    EXPECT_EQ(message({"--color"}), "argument --color: expected one argument");
    EXPECT_EQ(message({"--color=always"}), "unrecognized arguments: --color=always");
    EXPECT_EQ(message({"--cache=1"}), "unrecognized arguments: --cache=1");
    EXPECT_EQ(message({"-h"}), "unrecognized arguments: -h");
    // A lone dash is not a positional here, and without collection the first unrecognized word is
    // the one reported, so --bogus is left out.
    EXPECT_EQ(message({"-", "--bogus"}), "unrecognized arguments: -");
    EXPECT_EQ(message({"--jobs", "0"}), "argument --jobs: jobs must be at least 1");
    EXPECT_EQ(message({"--target", "--cache"}), "argument --target: expected one argument");
    EXPECT_EQ(message({"--cac"}), "unrecognized arguments: --cac");
    // The handler appends to a list shared with the earlier parses, so it has to start empty for
    // the comparison.
    paths.clear();
    ASSERT_EQ(message({"b", "", "b", "--target", "", "--target=web"}), "ok");
    EXPECT_EQ(paths, (Args{"b", "", "b"}));
    EXPECT_EQ(target, "web");
}

}  // namespace
