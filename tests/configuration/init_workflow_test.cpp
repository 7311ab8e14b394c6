/*
 * Drives run_init_workflow with a ready-made plan and fake services, and checks the combined
 * output, the exit code and the working directory. The order under test is summary, namespace
 * package notice, check run, optional skills run and closing hint. FakeServices records what it is
 * asked and returns preset answers, so a test that needs another answer sets it before calling
 * run. The working directory is process-wide, which is why the fixture saves and restores it.
 */
#include "configuration/init_workflow.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing_support::TempRepository;

constexpr std::string_view kNext =
    "\n-> Next\n\n    quorv check            run anytime\n    quorv rule QFA001      inspect any code in the output\n";

// Records the check call and answers with fixed outcomes.
struct FakeServices {
    std::vector<std::string> check_arguments;
    fs::path check_directory;
    // Exit code 1 and the stderr text belong to the check alone; a successful init reports 0 and
    // drops both. Two location lines give 2 faults across 2 files.
    model::CommandResult check_answer = model::CommandOutcome{" --> a.py:1:1\n --> b.py:2:2\n", "ignored", 1};
    int skills_calls = 0;
    // Three outcomes nest here: an error, an empty optional for no installer, and a finished run
    // whose stderr is dropped when it exits 0.
    support::Result<std::optional<model::CommandOutcome>> skills_answer =
        std::optional<model::CommandOutcome>(model::CommandOutcome{"Updated Quorv skill files:\n  x\n", "dropped", 0});

    InitServices services() {
        // The callbacks capture this, so the fake must outlive the services. Answers are read at
        // call time.
        return InitServices{[this](const std::vector<std::string>& arguments) {
                                check_arguments = arguments;
                                // Taken during the call, the one moment when the temporary change
                                // of directory can be seen.
                                check_directory = fs::current_path();
                                return check_answer;
                            },
                            [this](const fs::path&) {
                                ++skills_calls;
                                return skills_answer;
                            }};
    }
};

reporting::InitOptions options_with(bool yes, std::optional<bool> skills) {
    reporting::InitOptions options;
    options.yes = yes;
    options.skills = skills;
    return options;
}

class InitWorkflow : public testing::Test {
protected:
    // app gets a module but no __init__.py, which yields the count of 1 Python file and the
    // namespace package notice.
    void SetUp() override {
        repository_.write("app/core.py", "");
        previous_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(previous_); }

    model::CommandResult run(const reporting::InitOptions& options) {
        return run_init_workflow(repository_.path(), options, plan_, fake_.services());
    }

    TempRepository repository_;
    fs::path previous_;
    InitPlan plan_{{"app"}, {"tests"}, {}, {}, std::nullopt};
    FakeServices fake_;
};

TEST_F(InitWorkflow, RunsTheCheckFromTheRootAndRestoresTheDirectory) {
    auto outcome = run(options_with(true, false));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(fake_.check_arguments, (std::vector<std::string>{"--no-color", "--cache"}));
    // Paths compare as text, so this needs repository_.path() to be free of symbolic links.
    EXPECT_EQ(fake_.check_directory, repository_.path());
    EXPECT_EQ(fs::current_path(), previous_);
    EXPECT_EQ(fake_.skills_calls, 0);
    EXPECT_EQ(outcome->stdout_text,
              "-> Existing codebase - 1 Python files\n\n    Enabling the full Quorv ruleset: QF\n    Wrote quorv.toml\n"
              "\n-> Implicit namespace packages\n\n    1 directory holds Python code but no __init__.py:\n\n"
              "      app\n\n    Add __init__.py to each one unless the namespace package is deliberate.\n"
              "\n-> Measuring current drift\n\n    Found 2 faults across 2 files against the starting ruleset.\n" +
                  std::string(kNext));
    EXPECT_EQ(outcome->stderr_text, "");
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST_F(InitWorkflow, SkillsRunWithYesUnlessSwitchedOff) {
    // Unset skills follow yes; a set value wins over it either way.
    for (auto [yes, skills, expected_calls] :
         {std::tuple{true, std::optional<bool>(), 1}, std::tuple{false, std::optional<bool>(true), 1},
          std::tuple{true, std::optional<bool>(false), 0}, std::tuple{false, std::optional<bool>(), 0}}) {
        fake_.skills_calls = 0;
        auto outcome = run(options_with(yes, skills));
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(fake_.skills_calls, expected_calls);
        if (expected_calls == 1)
            EXPECT_THAT(outcome->stdout_text.str(), HasSubstr("\n\nUpdated Quorv skill files:\n  x\n\n-> Next\n"));
        else
            EXPECT_THAT(outcome->stdout_text.str(), Not(HasSubstr("skill")));
        EXPECT_EQ(outcome->stderr_text, "");
    }
}

TEST_F(InitWorkflow, NoInstallerMeansNoSkillsBlock) {
    fake_.skills_answer = std::optional<model::CommandOutcome>();
    auto outcome = run(options_with(true, std::nullopt));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(fake_.skills_calls, 1);
    EXPECT_THAT(outcome->stdout_text.str(), HasSubstr("starting ruleset.\n" + std::string(kNext)));
}

TEST_F(InitWorkflow, FailingSkillsRunPassesItsCodeThrough) {
    // A non-zero skills exit is still an outcome: its code and stderr go through, but stdout stops
    // at the drift block, so neither out nor the closing hint follows.
    fake_.skills_answer = std::optional<model::CommandOutcome>(model::CommandOutcome{"out", "stale skills\n", 1});
    auto outcome = run(options_with(true, true));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 1);
    EXPECT_EQ(outcome->stderr_text, "stale skills\n");
    EXPECT_THAT(outcome->stdout_text.str(), testing::EndsWith("against the starting ruleset.\n"));

    fake_.skills_answer = support::fail("skills failed");
    outcome = run(options_with(true, true));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "skills failed");
}

// An error differs from exit code 1, which init tolerates. Skills are switched on here, so 0 calls
// shows that the workflow stops before them.
TEST_F(InitWorkflow, CheckErrorEndsInitAfterRestoringTheDirectory) {
    fake_.check_answer = support::fail("No analyzer targets were selected.");
    auto outcome = run(options_with(true, true));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "No analyzer targets were selected.");
    EXPECT_EQ(fs::current_path(), previous_);
    EXPECT_EQ(fake_.skills_calls, 0);
}

}  // namespace
}  // namespace quorv::configuration
