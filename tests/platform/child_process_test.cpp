/*
 * Runs real programs through run_child_process and checks what comes back: how the child ended,
 * its status and its captured output. A failed start is an error, but a deadline or output limit
 * still gives a result, with the reason in its end field. The tests need a POSIX system with sh,
 * printf, sleep and yes.
 */
#include "platform/child_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace quorv::platform {
namespace {

ChildProcessRequest shell(std::string script, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    ChildProcessRequest request;
    request.program = "sh";
    request.arguments = {"-c", std::move(script)};
    request.deadline = deadline;
    return request;
}

TEST(ChildProcess, CapturesBothStreamsAndTheExitStatus) {
    // The read must meet the end of input at once; if the input stayed open and silent, the shell
    // would wait until its deadline.
    auto run = run_child_process(shell("printf out; printf err >&2; read line; exit 3"));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ChildEnd::Exited);
    EXPECT_EQ(run->status, 3);
    EXPECT_EQ(run->standard_output, "out");
    EXPECT_EQ(run->standard_error, "err");
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    ChildProcessRequest request;
    request.program = "printf";
    // printf repeats its format for each argument, so the bars show where one ends.
    request.arguments = {"%s|", "a b", "$(touch never)", "*"};
    auto run = run_child_process(request);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->standard_output, "a b|$(touch never)|*|");
    EXPECT_FALSE(std::filesystem::exists("never"));
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
    ChildProcessRequest request;
    request.program = "/nonexistent/quorv-no-such-program";
    auto run = run_child_process(request);
    ASSERT_FALSE(run);
    // Only the start is compared, as the reason after it comes from the system.
    EXPECT_EQ(run.error().rfind("could not start /nonexistent/quorv-no-such-program: ", 0), 0u) << run.error();
}

TEST(ChildProcess, TheDeadlineEndsTheWholeProcessGroup) {
    const std::filesystem::path pid_file = std::filesystem::temp_directory_path() / "quorv-child-grandchild.pid";
    // A file left by an earlier run could supply a stale process number.
    std::filesystem::remove(pid_file);
    const auto started = std::chrono::steady_clock::now();
    auto run = run_child_process(
        shell("sleep 30 & echo $! > '" + pid_file.string() + "'; wait", std::chrono::milliseconds(300)));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ChildEnd::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    std::ifstream in(pid_file);
    pid_t grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // The grandchild was in the group: it is gone or a zombie awaiting its reaper.
    auto ended = [&] {
        // Signal 0 delivers nothing and only tests whether the process exists. A zombie still
        // does, so its state is read from /proc.
        if (::kill(grandchild, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        return state == "Z" || state == "X";
    };
    bool gone = false;
    // Waits at most about 2 seconds, 100 times 20 ms.
    for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
        gone = ended();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
    std::filesystem::remove(pid_file);
}

TEST(ChildProcess, OutputBeyondTheLimitEndsTheChild) {
    ChildProcessRequest request = shell("yes quorv");
    // yes never stops by itself, so only the limit can end it before the deadline.
    request.capture_limit = 4096;
    auto run = run_child_process(request);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ChildEnd::OutputLimit);
    EXPECT_EQ(run->standard_output.size(), 4096u);
}

TEST(ChildProcess, AChildThatClosesItsInputDoesNotEndUs) {
    ignore_broken_pipe_signal();
    struct sigaction current {};
    // A null new action only reads the current one.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    auto run = run_child_process(shell("exec 0<&-; exit 0"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0);
}

}  // namespace
}  // namespace quorv::platform
