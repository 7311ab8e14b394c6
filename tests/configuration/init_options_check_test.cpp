/*
 * Checks which combinations of init options are accepted for a given detection result. Small
 * builders supply options and hand-made InitDetection values, so no repository is scanned. The
 * table then runs each combination through validate_init_options and compares the first error, or
 * "" for acceptance. Several rows break more than one rule on purpose and thereby fix the order of
 * the rules. A last test covers has_explicit_init_options on its own.
 */
#include "configuration/init_options_check.hpp"

#include <gtest/gtest.h>

namespace quorv::configuration {
namespace {

using reporting::InitOptions;

// The three fields are the Python package directories, the web targets and the emptiness flag.
InitDetection empty_repository() { return InitDetection{{}, {}, true}; }
InitDetection python_only() { return InitDetection{{"src/app", "tests"}, {}, false}; }
// Differs from python_only in having no runtime package, which matters when the web targets are
// excluded.
InitDetection tests_only() { return InitDetection{{"tests"}, {}, false}; }
// Provides two web targets, site and web, so that a case can exclude one, both or an unknown name.
// The argument adds Python packages beside them.
InitDetection with_web(std::vector<std::string> packages = {}) {
    return InitDetection{std::move(packages),
                         {sveltekit_target_block("site", "apps/site", {}), sveltekit_target_block("web", ".", {})},
                         false};
}

InitOptions yes() {
    InitOptions options;
    options.yes = true;
    return options;
}

// Starts from accepted --yes options and lets the caller alter a copy, so a row states just what
// differs. A row may also set yes back to false.
template <class Change>
InitOptions yes_with(Change change) {
    InitOptions options = yes();
    change(options);
    return options;
}

struct OptionsCase {
    const char* name;
    InitOptions options;
    InitDetection detection;
    // Says whether a terminal is present. Without --yes it selects between two errors: a TTY is
    // required, or interactive use is not supported.
    bool console;
    const char* message;  // "" when accepted
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class InitOptionRules : public testing::TestWithParam<OptionsCase> {};

// One string comparison covers both outcomes, as an accepted combination is mapped to "".
TEST_P(InitOptionRules, FirstFailingRuleGivesTheError) {
    const OptionsCase& c = GetParam();
    auto checked = validate_init_options(c.options, c.detection, c.console);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.message);
}

// Shared by the rows for presets and for detected web targets, since both lead to the same
// refusal.
constexpr const char* kExplicitPolicy =
    "Detected or preset targets use explicit target policy; --root, --tests, --tooling, and --name cannot be "
    "combined with them.";

// The order of checks shows in the messages, so moving a rule in validate_init_options can change
// the expected text of a row that breaks several. In python_not_excludable the package app is
// detected, but the name python is still unknown, because exclusion applies to web targets.
INSTANTIATE_TEST_SUITE_P(
    Rules, InitOptionRules,
    testing::Values(
        // The TTY rule comes before every other rule.
        OptionsCase{"no_tty", yes_with([](InitOptions& o) {
                        o.yes = false;
                        // A preset together with an exclusion is an error of its own, as the row
                        // preset_and_exclude shows, so this row would get that message if the
                        // terminal were checked later.
                        o.preset = "sveltekit";
                        o.exclude_targets = {"x"};
                    }),
                    with_web(), false, "Interactive initialization requires a TTY; use --yes or explicit options."},
        OptionsCase{"console_without_yes", InitOptions{}, python_only(), true,
                    "Interactive initialization is not supported; rerun with --yes."},
        OptionsCase{"console_empty_without_yes", InitOptions{}, empty_repository(), true,
                    "Interactive initialization is not supported; rerun with --yes."},
        OptionsCase{"preset_and_exclude", yes_with([](InitOptions& o) {
                        o.preset = "sveltekit";
                        // web is a detected target, so the exclusion would be valid by itself and
                        // the error comes from the combination.
                        o.exclude_targets = {"web"};
                    }),
                    with_web(), false, "--preset cannot be combined with --exclude-target."},
        OptionsCase{"preset_and_root", yes_with([](InitOptions& o) {
                        o.preset = "sveltekit";
                        // The repository is empty, where --root has an error of its own; the
                        // preset rule has to win over it.
                        o.roots = {"src"};
                    }),
                    empty_repository(), false, kExplicitPolicy},
        OptionsCase{"detected_and_name", yes_with([](InitOptions& o) { o.name = "x"; }), with_web(), false,
                    kExplicitPolicy},
        OptionsCase{"detected_and_tooling", yes_with([](InitOptions& o) { o.tooling = {"scripts"}; }), with_web(),
                    false, kExplicitPolicy},
        OptionsCase{"unknown_excluded", yes_with([](InitOptions& o) {
                        // site is known and is passed over, so the message names nope.
                        o.exclude_targets = {"site", "nope"};
                    }),
                    with_web(), false, "Unknown detected target nope. No configuration was written."},
        OptionsCase{"python_not_excludable", yes_with([](InitOptions& o) { o.exclude_targets = {"python"}; }),
                    with_web({"app"}), false, "Unknown detected target python. No configuration was written."},
        OptionsCase{"exclude_without_web", yes_with([](InitOptions& o) {
                        // With no web targets detected both names are unknown, and the message
                        // reports the first one given.
                        o.exclude_targets = {"a", "b"};
                    }),
                    python_only(), false, "Unknown detected target a. No configuration was written."},
        OptionsCase{"all_excluded", yes_with([](InitOptions& o) {
                        // The remaining package is tests, which is no runtime code and so does not
                        // count as a target that is left.
                        o.exclude_targets = {"web", "site"};
                    }),
                    with_web({"tests"}), false, "All detected targets were excluded; no target remains to configure."},
        OptionsCase{"all_excluded_python_left", yes_with([](InitOptions& o) {
                        // The same exclusions pass here because app still gives a Python target.
                        o.exclude_targets = {"web", "site"};
                    }),
                    with_web({"app", "tests"}), false, ""},
        OptionsCase{"empty_with_scopes", yes_with([](InitOptions& o) { o.tests = {"t"}; }), empty_repository(), false,
                    "--root, --tests, and --tooling options do not apply to an empty repository; use --name NAME."},
        OptionsCase{"empty_without_name", yes(), empty_repository(), false,
                    "Empty repository initialization with --yes requires --name NAME.\n"
                    "Example: quorv init --yes --name my_package"},
        OptionsCase{"empty_with_name", yes_with([](InitOptions& o) { o.name = "demo"; }), empty_repository(), false,
                    ""},
        OptionsCase{"empty_with_preset", yes_with([](InitOptions& o) { o.preset = "sveltekit"; }), empty_repository(),
                    false, ""},
        OptionsCase{"existing_with_scopes", yes_with([](InitOptions& o) {
                        o.roots = {"lib"};
                        o.tooling = {"scripts"};
                        // With Python code present the name is accepted alongside the scopes,
                        // although nothing requires it.
                        o.name = "ignored";
                    }),
                    tests_only(), false, ""},
        OptionsCase{"detected_plain_yes", yes(), with_web(), false, ""}));

// Tells options that ask for a particular configuration from those that merely steer the run. An
// existing configuration is met with a refusal when this gives true.
TEST(HasExplicitInitOptions, YesHelpAndSkillsDoNotCount) {
    InitOptions options;
    options.yes = true;
    options.help = true;
    options.skills = false;
    EXPECT_FALSE(has_explicit_init_options(options));
    options.exclude_targets = {"web"};
    EXPECT_TRUE(has_explicit_init_options(options));
    // An empty name still counts, as what matters is that the option was given and not what it
    // holds.
    EXPECT_TRUE(has_explicit_init_options(yes_with([](InitOptions& o) { o.name = ""; })));
    EXPECT_TRUE(has_explicit_init_options(yes_with([](InitOptions& o) { o.preset = "sveltekit"; })));
}

}  // namespace
}  // namespace quorv::configuration
