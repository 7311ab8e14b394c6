/*
 * Checks when the reminder about outdated skill files is produced, comparing its exact text, with
 * an empty string for no note. Both tests sync the skill files for one configuration and then
 * rewrite quorv.toml, so that the installed files no longer match it. What varies after that is
 * the PreparedCheck: its restriction and target name in one test, its targets' rule settings in
 * the other.
 */
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/skills_note.hpp"
#include "skills/skills_run.hpp"

namespace quorv::check {
namespace {

// The note appears once installed skill files fall behind the
// configuration, and never for the target set of a repository-level check.
TEST(SkillsNote, AppearsOnlyForStaleSkillsOfAnUnrestrictedCheck) {
    testing::FixtureRepository repository;
    repository.write("src/app/__init__.py", "");
    repository.write("quorv.toml", "roots = [\"src/app\"]\n");
    PreparedCheck check;
    check.working_directory = repository.root();
    // Nothing has been installed yet, and absent skill files do not count as outdated.
    EXPECT_EQ(append_skills_staleness_note(check), "");
    ASSERT_TRUE(skills::run_skills_sync(repository.root(), {}, true).has_value());
    EXPECT_EQ(append_skills_staleness_note(check), "");

    // The added threshold is the only change since the sync, and it is enough to make the files
    // outdated.
    repository.write("quorv.toml", "roots = [\"src/app\"]\n[thresholds]\nmax_statements = 30\n");
    EXPECT_EQ(append_skills_staleness_note(check), "\nQuorv skill files are out of date\n  Run: quorv skills\n");
    // Worked out beside the check, the note is the same.
    check.skills_note = std::make_shared<SkillsNoteTask>(repository.root(), std::nullopt);
    EXPECT_EQ(take_skills_note(check), "\nQuorv skill files are out of date\n  Run: quorv skills\n");
    check.skills_note.reset();
    check.unrestricted = false;
    EXPECT_EQ(append_skills_staleness_note(check), "");
    check.unrestricted = true;
    // The check counts as unrestricted again, so here the target name alone holds the note back.
    check.target = "missing";
    EXPECT_EQ(append_skills_staleness_note(check), "");
}

// A web or Rust target with custom rule sources needs a custom code left
// selected before the status check may run; Python targets never stop it.
TEST(SkillsNote, NonPythonTargetsWithCustomRulesNeedACustomSelection) {
    const std::string stale = "\nQuorv skill files are out of date\n  Run: quorv skills\n";
    // Ignoring goes by prefix: XAB removes XAB001, whereas XCD and QP leave it selected. A rule
    // module counts as a custom source just as a rule path does.
    const struct {
        const char* name;
        model::Analyzer analyzer;
        std::vector<std::string> rule_paths;
        std::vector<std::string> rule_modules;
        std::vector<std::string> select;
        std::vector<std::string> ignore;
        bool note;
    } cases[] = {
        {"catalogue codes only", model::Analyzer::Typescript, {"rules"}, {}, {"QPTSR301"}, {}, false},
        {"the custom code ignored by prefix", model::Analyzer::Svelte, {"rules"}, {}, {"XAB001"}, {"XAB"}, false},
        {"nothing selected", model::Analyzer::Rust, {}, {"rules.mod"}, {}, {}, false},
        {"a custom code selected", model::Analyzer::Typescript, {"rules"}, {}, {"XAB001"}, {}, true},
        {"an ignore of another custom family", model::Analyzer::Rust, {"rules"}, {}, {"XAB001"}, {"XCD", "QP"}, true},
        {"no custom rule sources", model::Analyzer::Typescript, {}, {}, {}, {}, true},
        {"a Python target", model::Analyzer::Python, {"rules"}, {}, {}, {}, true},
    };
    // The repository is made outdated once, before the loop, so a missing note can only come from
    // the case's own configuration.
    testing::FixtureRepository repository;
    repository.write("src/app/__init__.py", "");
    repository.write("quorv.toml", "roots = [\"src/app\"]\n");
    ASSERT_TRUE(skills::run_skills_sync(repository.root(), {}, true).has_value());
    repository.write("quorv.toml", "roots = [\"src/app\"]\n[thresholds]\nmax_statements = 30\n");
    for (const auto& c : cases) {
        PreparedCheck check;
        check.working_directory = repository.root();
        analysis::PreparedTarget target;
        target.configuration.analyzer = c.analyzer;
        target.configuration.rule_paths = c.rule_paths;
        target.configuration.rule_modules = c.rule_modules;
        target.configuration.select = c.select;
        target.configuration.ignore = c.ignore;
        // A default target goes first, so the one under test is the second. Code that looked at
        // the first alone would give the note in the cases that expect none.
        check.targets.push_back(analysis::PreparedTarget{});
        check.targets.push_back(std::move(target));
        EXPECT_EQ(append_skills_staleness_note(check), c.note ? stale : "") << c.name;
    }
}

}  // namespace
}  // namespace quorv::check
