/*
 * Runs shell scripts through run_custom_host and compares the outcome, either exit code plus
 * stdout or the error's display text, with one expected string per case. The cases start from the
 * small limits of shell_host and override the request, the stdout limit and the timeout. A
 * separate test covers how exit codes are written as text.
 */
#include <string>

#include <gtest/gtest.h>

#include "policy/host_runner.hpp"

namespace quorv::policy {
namespace {

HostProcessRun shell_host(const std::string& script) {
    HostProcessRun run;
    run.program = "/bin/sh";
    run.args = {"-c", script};
    run.stdout_limit = 16;
    run.stderr_limit = 16;
    run.timeout = {5, 0};
    return run;
}

TEST(HostRunnerTest, FailuresDisplayTheirMessages) {
    struct Case {
        const char* script;
        std::string request;
        std::uint64_t stdout_limit;
        platform::Timeout timeout;
        const char* outcome;
    };
    // One byte past the 16-byte limit is enough to fail. The 1 MiB request is more than a pipe
    // usually holds, so writing it to a closed stdin breaks: with exit 0 the broken pipe is the
    // error, with exit 3 the exit code is reported instead.
    const Case cases[] = {
        // The request arrives with one line feed.
        {"od -c | head -1", "", 64, {5, 0}, "0 0000000  \\n\n"},
        {"cat", "{}", 64, {5, 0}, "0 {}\n"},
        {"head -c 17 /dev/zero", "", 16, {5, 0}, "custom host stdout exceeded its 16-byte capture limit"},
        {"sleep 30", "", 16, {0, 250'000'000}, "custom host exceeded its 250ms execution timeout"},
        {"exec 0<&-; exit 0",
         std::string(1 << 20, 'r'),
         16,
         {5, 0},
         "could not launch custom host: Broken pipe (os error 32)"},
        {"exec 0<&-; exit 3", std::string(1 << 20, 'r'), 16, {5, 0}, "3 "},
        {"true", "", 16, {UINT64_MAX, 999'999'999}, "custom host timeout is too large"},
    };
    for (const Case& c : cases) {
        HostProcessRun run = shell_host(c.script);
        run.request = c.request;
        run.stdout_limit = c.stdout_limit;
        run.timeout = c.timeout;
        auto output = run_custom_host(run);
        const std::string outcome =
            output ? std::to_string(output->exit_code) + " " + output->stdout_bytes : output.error().display();
        EXPECT_EQ(outcome, c.outcome) << c.script;
    }

    HostProcessRun missing = shell_host("");
    missing.program = "/nonexistent/python";
    auto launch = run_custom_host(missing);
    ASSERT_FALSE(launch);
    EXPECT_EQ(launch.error().display(), "could not launch custom host: No such file or directory (os error 2)");
}

// As a signed 32-bit number 0xc0000005 is negative, and it is printed as hex; 3 stays decimal.
TEST(HostRunnerTest, ExitCodeTextTurnsHexWithTheHighBit) {
    EXPECT_EQ(exit_code_text(3), "3");
    EXPECT_EQ(exit_code_text(static_cast<std::int32_t>(0xc0000005u)), "0xc0000005");
}

}  // namespace
}  // namespace quorv::policy
