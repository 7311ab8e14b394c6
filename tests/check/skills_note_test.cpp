#include <gtest/gtest.h>

#include "check/preparation/skills_note.hpp"
#include "driver_fixture.hpp"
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
    EXPECT_EQ(append_skills_staleness_note(check), "");
    ASSERT_TRUE(skills::run_skills_sync(repository.root(), {}, true).has_value());
    EXPECT_EQ(append_skills_staleness_note(check), "");

    repository.write("quorv.toml", "roots = [\"src/app\"]\n[thresholds]\nmax_statements = 30\n");
    EXPECT_EQ(append_skills_staleness_note(check), "\nQuorv skill files are out of date\n  Run: quorv skills\n");
    check.unrestricted = false;
    EXPECT_EQ(append_skills_staleness_note(check), "");
    check.unrestricted = true;
    check.target = "missing";
    EXPECT_EQ(append_skills_staleness_note(check), "");
}

}  // namespace
}  // namespace quorv::check
