/*
 * Runs small shell scripts through the three ways of starting a child: a whole run in a process
 * group, a group started before its input is known, and a plain run or bare child process. Scripts
 * that check clean-up write a pid to a file in a temporary directory, and the test probes that pid
 * once the run is over. Results become short texts that tables of cases can compare. Several
 * checks rest on real time, so sleeps, deadlines and elapsed bounds are chosen to lie well apart.
 */
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process_run.hpp"
#include "support/temp_dir.hpp"

namespace quorv::platform {
namespace {

using Kind = GroupRunFailure::Kind;
using Clock = std::chrono::steady_clock;

// Sets the program and its arguments and nothing else; a test that needs an environment, a working
// directory or a group of its own adds it to the returned command.
ChildCommand shell(const std::string& script) {
    ChildCommand command;
    command.program = "/bin/sh";
    command.arguments = {"-c", script};
    return command;
}

// True when no process of the group is left.
bool group_is_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

// "ok <exit code> <stdout>" or the failure.
std::string outcome_of(const std::expected<CapturedOutput, GroupRunFailure>& result) {
    if (result) return "ok " + std::to_string(result->exit_code) + " " + result->stdout_bytes;
    // The stream and the limit are part of the text, so a row can tell a limit hit on one stream
    // from the other, as in "capture stderr 0".
    switch (result.error().kind) {
        case Kind::CaptureLimit:
            return std::string("capture ") + (result.error().stream == OutputStream::Stdout ? "stdout" : "stderr") +
                   " " + std::to_string(result.error().limit);
        case Kind::Timeout: return "timeout";
        case Kind::Io: return "io " + result.error().detail;
        default: return "other " + result.error().detail;
    }
}

// Each row's script ends in its own way, and the same three checks follow: the outcome, the time
// taken and the absence of the group.
TEST(ProcessGroupRunTest, EveryWayARunEndsLeavesNoProcessOfItsGroup) {
    struct Case {
        const char* name;
        std::string script;
        std::string input;
        std::uint64_t stdout_limit;
        std::uint64_t stderr_limit;
        // Seconds, then nanoseconds: {1, 500'000'000} is a deadline of one and a half seconds.
        Timeout timeout;
        // "ok <exit code> <stdout>" or the failure.
        std::string outcome;
    };
    // One mebibyte is more than a pipe holds by default on Linux (64 KiB), so part of the input is
    // still unwritten when the child closes its end and the write must fail. With exit 0 that
    // failure is the outcome; with exit 3 the exit code takes its place.
    const std::string big(1 << 20, 'x');
    const Case cases[] = {
        {"input reaches the child", "cat", "abc\n", 16, 16, {5, 0}, "ok 0 abc\n"},
        {"exactly the limit", "head -c 16 /dev/zero | tr '\\0' z", "", 16, 16, {5, 0}, "ok 0 zzzzzzzzzzzzzzzz"},
        {"one byte past the limit", "head -c 16 /dev/zero", "", 15, 16, {5, 0}, "capture stdout 15"},
        {"limit 0 and no output", "true", "", 0, 0, {5, 0}, "ok 0 "},
        {"limit 0 and one byte of diagnostics", "printf e >&2", "", 0, 0, {5, 0}, "capture stderr 0"},
        {"endless output ends the run early", "yes", "", 1 << 20, 16, {20, 0}, "capture stdout 1048576"},
        {"a non-zero exit is a result", "echo out; exit 3", "", 16, 16, {5, 0}, "ok 3 out\n"},
        {"never ends", "sleep 30", "", 16, 16, {1, 500'000'000}, "timeout"},
        {"input closed early, exit 0", "exec 0<&-; exit 0", big, 16, 16, {5, 0}, "io Broken pipe (os error 32)"},
        {"input closed early, exit 3", "exec 0<&-; exit 3", big, 16, 16, {5, 0}, "ok 3 "},
        {"a background child keeps the output open", "sleep 30 & echo done", "", 64, 16, {10, 0}, "ok 0 done\n"},
        {"a background child outlives the deadline", "(sleep 30 &); sleep 30", "", 64, 16, {1, 500'000'000}, "timeout"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const auto group_file = dir.path() / "group";
        GroupRun run;
        // The shell writes its own pid before the script proper, and the probe below uses that
        // number as the group's id. Written any later, it would be missing for scripts that are
        // cut short.
        run.command = shell("echo $$ > \"$GROUP_FILE\"; " + c.script);
        run.command.environment = {{"GROUP_FILE", group_file.string()}};
        run.input = c.input;
        run.stdout_limit = c.stdout_limit;
        run.stderr_limit = c.stderr_limit;
        run.timeout = c.timeout;

        const auto started = Clock::now();
        auto result = run_in_process_group(run);
        const auto elapsed = Clock::now() - started;
        EXPECT_EQ(outcome_of(result), c.outcome) << c.name;
        // The bound lies below the 10 and 20 second deadlines of two rows and below each 30 second
        // sleep, so a run that merely waited for one of those would fail here even with the right
        // outcome.
        EXPECT_LT(elapsed, std::chrono::seconds(8)) << c.name;

        const std::string group_text = dir.read("group");
        ASSERT_FALSE(group_text.empty()) << c.name;
        // Signal 0 tests for existence alone. A killed process that nobody has reaped still counts
        // as a member, so the group must be reaped as well as killed by the time the run returns.
        EXPECT_TRUE(group_is_gone(std::stoi(group_text))) << c.name;
    }
}

// A child that leaves the group for a session of its own is still ended
// with the run, whether the host exits or runs past its deadline, and the
// run reports what the host did, not a clean-up that never ended.
TEST(ProcessGroupRunTest, AChildInASessionOfItsOwnEndsWithTheRun) {
    struct Case {
        const char* name;
        std::string script;
        Timeout timeout;
        std::string outcome;
    };
    // The inner single quotes keep the outer shell from expanding $$, so the file gets the pid of
    // the shell inside the new session. The exec then turns that same pid into the sleep, which is
    // the process probed at the end.
    const std::string escape = "setsid sh -c 'echo $$ > \"$ESCAPED_FILE\"; exec sleep 30' & ";
    const Case cases[] = {
        {"the host exits", escape + "sleep 0.2; echo done", {10, 0}, "ok 0 done\n"},
        {"the host outlives its deadline", escape + "sleep 30", {1, 0}, "timeout"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const auto escaped_file = dir.path() / "escaped";
        GroupRun run;
        run.command = shell(c.script);
        run.command.environment = {{"ESCAPED_FILE", escaped_file.string()}};
        run.stdout_limit = 64;
        run.stderr_limit = 64;
        run.timeout = c.timeout;

        const auto started = Clock::now();
        auto result = run_in_process_group(run);
        const auto elapsed = Clock::now() - started;
        std::string outcome;
        if (result) {
            outcome = "ok " + std::to_string(result->exit_code) + " " + result->stdout_bytes;
        } else if (result.error().kind == Kind::Timeout) {
            outcome = "timeout";
        } else {
            // The number of the kind goes into the text so that an unexpected failure, such as one
            // from the clean-up, can be told apart in the test's message.
            outcome = "other " + std::to_string(static_cast<int>(result.error().kind)) + " " + result.error().detail;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.name;
        const std::string pid_text = dir.read("escaped");
        ASSERT_FALSE(pid_text.empty()) << c.name;
        // The pid itself is probed, not a group: the process left the run's group with setsid, so
        // a probe of that group would miss it.
        EXPECT_NE(::kill(std::stoi(pid_text), 0), 0) << c.name;
    }
}

TEST(ProcessGroupRunTest, NothingStartsWhenTheRunCannotBeginOrTheProgramIsMissing) {
    GroupRun run;
    run.command.program = "/nonexistent/program";
    run.stdout_limit = 1;
    run.stderr_limit = 1;
    run.timeout = {5, 0};
    auto missing = run_in_process_group(run);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::Launch);
    EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");

    // The program is still the missing one, so getting this kind instead of Launch shows that the
    // deadline is judged before a launch is reported as failed.
    run.timeout = {UINT64_MAX, 0};
    auto too_large = run_in_process_group(run);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, Kind::TimeoutTooLarge);
}

// A child started before its input is known: what it did meanwhile is
// judged once the input is handed over, as if it had happened after, and
// the deadline counts from the hand-over.
TEST(StartedGroupTest, WhatTheChildDidBeforeItsInputIsJudgedAtTheHandOver) {
    struct Case {
        const char* name;
        std::string script;
        std::string input;
        std::uint64_t stdout_limit;
        std::chrono::milliseconds before_input;
        std::string outcome;
    };
    using std::chrono::milliseconds;
    // Too large for a pipe to swallow whole, so handing it to a child that has already exited is
    // sure to meet the closed end.
    const std::string big(1 << 20, 'x');
    const Case cases[] = {
        {"output before the input", "echo early; cat", "late\n", 64, milliseconds(300), "ok 0 early\nlate\n"},
        {"exited with 3 before the input", "exit 3", big, 64, milliseconds(300), "ok 3 "},
        {"exited with 0 before the input", "exit 0", big, 64, milliseconds(300), "io Broken pipe (os error 32)"},
        {"past its limit before the input", "head -c 16 /dev/zero; cat", "", 15, milliseconds(300),
         "capture stdout 15"},
        {"waited longer than its deadline for the input", "cat", "abc", 64, milliseconds(1500), "ok 0 abc"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const auto group_file = dir.path() / "group";
        GroupStart start;
        start.command = shell("echo $$ > \"$GROUP_FILE\"; " + c.script);
        start.command.environment = {{"GROUP_FILE", group_file.string()}};
        start.stdout_limit = c.stdout_limit;
        start.stderr_limit = 16;
        // One second, shorter than the 1500 milliseconds the last row waits before its hand-over.
        // Counted from the start, that row would end as "timeout" instead of "ok 0 abc".
        start.timeout = {1, 0};
        auto started = StartedGroup::start(std::move(start));
        ASSERT_TRUE(started) << c.name;
        // Gives the script time to print, exit or pass its limit first; without the pause the rows
        // would race with the hand-over.
        std::this_thread::sleep_for(c.before_input);
        auto result = std::move(*started).finish(c.input);
        EXPECT_EQ(outcome_of(result), c.outcome) << c.name;
        const std::string group_text = dir.read("group");
        ASSERT_FALSE(group_text.empty()) << c.name;
        EXPECT_TRUE(group_is_gone(std::stoi(group_text))) << c.name;
    }
}

// An input of many buffers reaches the child whole and in order: more of
// them than one gathering write takes, empty ones, and ones larger than
// the pipe, which the child takes in several reads.
TEST(StartedGroupTest, AGatheredInputReachesTheChildInOrder) {
    auto text = std::make_shared<std::vector<std::string>>();
    std::string expected;
    for (int index = 0; index < 3000; ++index) {
        // Indices divisible by 7 give an empty piece and the others their number and a comma, so a
        // lost or swapped piece changes the text. With the three long pieces of 307200 bytes,
        // after 999, 1999 and 2999, there are 3003 in all.
        text->push_back(index % 7 == 0 ? "" : std::to_string(index) + ",");
        if (index % 1000 == 999) text->push_back(std::string(300 * 1024, static_cast<char>('a' + index / 1000)));
    }
    GatheredInput input;
    // Views are taken in a second loop, once the vector has stopped growing: growth moves the
    // strings, and a short string may keep its characters inside itself, which would leave earlier
    // views dangling.
    for (const std::string& piece : *text) {
        input.views.emplace_back(piece);
        expected += piece;
    }
    input.owner = text;
    GroupStart start;
    start.command = shell("cat");
    // Twice the expected size leaves room for surplus output, so text sent twice shows up as a
    // mismatch with its sizes and not as a capture limit.
    start.stdout_limit = 2 * expected.size();
    start.stderr_limit = 16;
    start.timeout = {10, 0};
    auto started = StartedGroup::start(std::move(start));
    ASSERT_TRUE(started);
    auto result = std::move(*started).finish(std::move(input));
    ASSERT_TRUE(result) << outcome_of(result);
    EXPECT_EQ(result->exit_code, 0);
    // Compared as a plain truth value so that a failure prints two sizes and not about a megabyte
    // of text.
    EXPECT_TRUE(result->stdout_bytes == expected) << result->stdout_bytes.size() << " of " << expected.size();
}

TEST(StartedGroupTest, AGroupNeverHandedItsInputIsEnded) {
    test_support::TempDir dir;
    const auto group_file = dir.path() / "group";
    GroupStart start;
    start.command = shell("(sleep 30 &); echo $$ > \"$GROUP_FILE\"; cat");
    start.command.environment = {{"GROUP_FILE", group_file.string()}};
    start.stdout_limit = 16;
    start.stderr_limit = 16;
    start.timeout = {30, 0};
    std::string group_text;
    {
        // Leaving this block destroys the group without finish having been called, and that
        // destruction is what must end the shell, its cat and the background sleep.
        auto started = StartedGroup::start(std::move(start));
        ASSERT_TRUE(started);
        // Polls for up to 500 times 10 milliseconds, about five seconds. Ending the group before
        // the shell has written its pid would leave nothing to probe.
        for (int tries = 0; tries < 500 && group_text.empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            group_text = dir.read("group");
        }
    }
    ASSERT_FALSE(group_text.empty());
    EXPECT_TRUE(group_is_gone(std::stoi(group_text)));
}

TEST(ProcessGroupRunTest, TimeoutMillisecondsDescribeTheConfiguredValue) {
    EXPECT_EQ((Timeout{30, 0}.milliseconds()), 30000u);
    // Part of a millisecond is dropped, not rounded: 1'999'999 nanoseconds give 1. The next value
    // would overflow when multiplied by 1000 and is held at the maximum instead of wrapping.
    EXPECT_EQ((Timeout{0, 1'999'999}.milliseconds()), 1u);
    EXPECT_EQ((Timeout{UINT64_MAX, 0}.milliseconds()), UINT64_MAX);
}

TEST(PlainRunTest, DrainsBothOutputsWhileWritingTheInput) {
    // Both this input and the 300000 bytes of diagnostics exceed a default pipe. Writing all the
    // input before reading anything would leave parent and child each blocked on a full pipe.
    const std::string big(1 << 20, 'y');
    // The child fills its diagnostics before reading a byte of its input.
    auto result = run_to_completion(shell("head -c 300000 /dev/zero >&2; cat; exit 4"), big);
    ASSERT_TRUE(result) << result.error().detail;
    EXPECT_EQ(result->stdout_bytes, big);
    EXPECT_EQ(result->stderr_bytes.size(), 300000u);
    EXPECT_EQ(result->exit_code, 4);

    // With no input given, cat must still meet the end of its input, or "end" would never be
    // printed.
    auto empty = run_to_completion(shell("cat; echo end"), std::nullopt);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stdout_bytes, "end\n");

    auto killed = run_to_completion(shell("kill -9 $$"), std::nullopt);
    ASSERT_TRUE(killed);
    // A child ended by a signal has no exit code of its own, so it is reported as 128 plus the
    // signal number, here 137, as shells do.
    EXPECT_EQ(killed->exit_code, 128 + 9);
}

TEST(PlainRunTest, AFailedWriteEndsTheChild) {
    const auto started = Clock::now();
    auto result = run_to_completion(shell("exec 0<&-; sleep 30"), std::string(1 << 20, 'z'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().stage, PlainRunFailure::Stage::Write);
    EXPECT_EQ(result.error().detail, "Broken pipe (os error 32)");
    // The child would sleep for 30 seconds after closing its input, so returning within 8 shows it
    // was ended at the failed write and not waited for.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(8));

    ChildCommand missing;
    missing.program = "";
    auto launch = run_to_completion(missing, std::nullopt);
    ASSERT_FALSE(launch);
    EXPECT_EQ(launch.error().stage, PlainRunFailure::Stage::Launch);
}

TEST(PlainRunTest, AProcessLeftBehindHoldingTheOutputStopsTheReadingOnceIdle) {
    using namespace std::chrono_literals;
    const auto started = Clock::now();
    // The background sleep keeps both pipes open after the shell has exited;
    // its pid is printed so that the test can end it.
    auto result =
        run_to_completion(shell("sleep 20 & echo $!; echo late >&2; exit 3"), std::nullopt, {.idle_after_exit = 300ms});
    ASSERT_TRUE(result) << result.error().detail;
    // The sleep holds the pipes for 20 seconds, so finishing in under 10 means the idle time
    // stopped the reading, not the end of the output.
    EXPECT_LT(Clock::now() - started, 10s);
    EXPECT_EQ(result->exit_code, 3);
    EXPECT_EQ(result->stderr_bytes, "late\n");
    ::kill(static_cast<pid_t>(std::stoi(result->stdout_bytes)), SIGKILL);

    // Output that keeps coming after the exit is still read.
    auto trailing =
        run_to_completion(shell("(sleep 0.2; echo after) & exit 0"), std::nullopt, {.idle_after_exit = 1000ms});
    // The text comes about 0.2 seconds after the shell's exit, inside the idle time of one second.
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->stdout_bytes, "after\n");

    // A child quiet for longer than the idle time before it exits still
    // gets the idle time after its exit.
    auto quiet_first = run_to_completion(shell("sleep 0.6; (sleep 0.15; echo after) & exit 0"), std::nullopt,
                                         {.idle_after_exit = 300ms});
    // The shell is silent for 0.6 seconds, twice the idle time, and the text follows 0.15 seconds
    // after its exit. Counting idleness from before the exit would stop the reading too early and
    // lose it.
    ASSERT_TRUE(quiet_first);
    EXPECT_EQ(quiet_first->stdout_bytes, "after\n");
}

TEST(ChildProcessTest, EnvironmentDirectoryAndRememberedExit) {
    test_support::TempDir dir;
    ChildCommand command = shell("pwd; echo \"$QUORV_TEST_VALUE\"; exit 5");
    // The same name is set twice on purpose: the later entry wins, which the output "last"
    // confirms further down.
    command.environment = {{"QUORV_TEST_VALUE", "first"}, {"QUORV_TEST_VALUE", "last"}};
    command.working_directory = dir.path();
    command.own_process_group = true;
    auto child = ChildProcess::spawn(command);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->group_id(), child->pid());
    auto code = child->wait_group_exit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 5);
    // A process can be reaped once, so the second wait and the poll after it must answer from the
    // remembered code and not ask the system again.
    auto again = child->wait_group_exit();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 5);
    auto polled = child->poll_exit();
    ASSERT_TRUE(polled);
    EXPECT_EQ(*polled, 5);
    auto out = run_to_completion(command, std::nullopt);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_bytes, dir.path().string() + "\nlast\n");

    auto running = ChildProcess::spawn(shell("sleep 30"));
    ASSERT_TRUE(running);
    auto still = running->poll_exit();
    ASSERT_TRUE(still);
    // Two layers are checked: the outer value says that the poll itself worked, and the inner one
    // stays empty while the child is running.
    EXPECT_FALSE(*still);
    // Dropping it kills and reaps it.
}

}  // namespace
}  // namespace quorv::platform
