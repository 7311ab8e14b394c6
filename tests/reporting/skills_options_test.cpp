/*
 * Checks that parse_skills_options fills its result from full and shortened option names, and that
 * each kind of parse error gets the right framing. Some errors are preceded by a short usage line
 * and others are not, so the cases compare whole strings.
 */
#include <gtest/gtest.h>

#include "reporting/skills_options.hpp"

namespace quorv::reporting {
namespace {

TEST(SkillsOptions, ReadsEveryOptionAndFramesEachError) {
    // Targets keep command-line order, giving Claude then Opencode, while the second
    // --config-target replaces web with api. The tilde in ~/x is stored as typed.
    auto parsed = parse_skills_options({"--glob", "--tar=claude", "--target", "opencode", "--for", "--install-r", "~/x",
                                        "--config-target=web", "--config-target", "api"});
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_TRUE(parsed->global);
    EXPECT_TRUE(parsed->force);
    EXPECT_FALSE(parsed->check);
    EXPECT_EQ(parsed->targets, (std::vector<SkillTarget>{SkillTarget::Claude, SkillTarget::Opencode}));
    EXPECT_EQ(parsed->install_root, "~/x");
    EXPECT_EQ(parsed->config_target, "api");
    EXPECT_TRUE(parse_skills_options({"stray", "--help"})->help);
    EXPECT_TRUE(parse_skills_options({})->targets.empty());

    // Ambiguous names, bad choices and unrecognized words carry the usage line; a missing value or
    // an unwanted attached value does not.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--c"},
         "usage: quorv skills ...\nquorv skills: error: ambiguous option: --c could match --config-target, --check"},
        {{"--target", "vim"},
         "usage: quorv skills ...\nquorv skills: error: argument --target: invalid choice: 'vim' (choose from "
         "'opencode', 'claude', 'agents')"},
        {{"-x", "y"}, "usage: quorv skills ...\nquorv skills: error: unrecognized arguments: -x y"},
        {{"--", "--help"}, "usage: quorv skills ...\nquorv skills: error: unrecognized arguments: --help"},
        {{"--inst"}, "quorv skills: error: argument --install-root: expected one argument"},
        {{"--check=yes"}, "quorv skills: error: argument --check: ignored explicit argument"},
    };
    for (const auto& c : cases) {
        auto failed = parse_skills_options(c.arguments);
        // EXPECT lets the remaining cases run after a mismatch. The label reads the first word, so
        // a case must not have an empty argument list.
        EXPECT_EQ(failed ? std::string("ok") : failed.error(), c.error) << c.arguments.front();
    }
    EXPECT_EQ(skills_usage_text().size(), 673u);
}

}  // namespace
}  // namespace quorv::reporting
