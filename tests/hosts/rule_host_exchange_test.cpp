/*
 * Lets short shell scripts play the rule host and checks how the exchange judges what they print
 * and how they exit. `shell_host` prepares the run and `reply_with` writes the command that prints
 * a reply, so each case controls stdout, stderr and exit code. A second test points the run at a
 * program that does not exist, which shows that a wrong request is refused before any launch. The
 * last one covers the clean-up of stderr text by itself.
 */
#include <string>

#include <gtest/gtest.h>

#include "hosts/rule_host_exchange.hpp"

namespace quorv::hosts {
namespace {

// Must not contain a single quote, because `reply_with` places it inside a single-quoted shell
// word.
constexpr const char* kEmptyPayload =
    R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true})";

// The request keeps its default values, which have to pass the protocol and version checks for a
// script to run at all.
CustomHostRun shell_host(const std::string& script) {
    CustomHostRun run;
    run.stdout_limit = 1 << 20;
    run.stderr_limit = 1 << 20;
    run.program = "/bin/sh";
    // `cat` reads the request to its end first. Without it, a script that exits at once could
    // close the pipe while the request is still being written.
    run.args = {"-c", "cat >/dev/null; " + script};
    run.timeout = {10, 0};
    return run;
}

// `printf '%s'` prints its argument untouched, so percent signs and backslashes in `members`
// survive. The comma is already there, so `members` starts with a key.
std::string reply_with(const std::string& members) {
    return "printf '%s' '{\"protocol\":1,\"runtime_version\":\"0.24.0\"," + members + "}'";
}

TEST(RuleHostExchangeTest, ExitCodesAndRepliesAreJudgedInOrder) {
    struct Case {
        std::string script;
        std::string outcome;  // "ok <messages joined by |>" or the display text
    };
    const Case cases[] = {
        {reply_with(std::string("\"payload\":") + kEmptyPayload + ",\"messages\":[\"m\"]"), "ok m"},
        {reply_with(std::string("\"payload\":") + kEmptyPayload + ",\"messages\":[]") + "; printf note >&2", "ok note"},
        {reply_with(std::string("\"payload\":") + kEmptyPayload + ",\"messages\":[]") + "; printf ' \\n ' >&2", "ok "},
        {"printf '\\nTraceback...  ' >&2; exit 1", "custom host failed: Traceback..."},
        {reply_with("\"messages\":[]") + "; exit 2", "custom host failed: process exited with exit code: 2"},
        {"printf 'not json'", "invalid custom-host response: expected ident at line 1 column 2"},
        {"printf '%s' '{\"protocol\":4,\"runtime_version\":\"0.24.0\",\"messages\":[]}'",
         "incompatible custom-host protocol 4; expected 1"},
        {"printf '%s' '{\"protocol\":1,\"runtime_version\":\"0.24.0 \",\"messages\":[]}'",
         "custom-host runtime version 0.24.0  does not match 0.24.0"},
        {"printf '%s' '{\"protocol\":1,\"runtime_version\":\"\",\"messages\":[]}'",
         "invalid custom-host response: runtime_version must be non-empty"},
        {reply_with("\"error\":\"boom \",\"messages\":[]"), "custom host failed: boom "},
        {reply_with("\"error\":\"  \",\"messages\":[]"),
         "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {reply_with(std::string("\"error\":\"boom\",\"payload\":") + kEmptyPayload + ",\"messages\":[]"),
         "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {reply_with("\"messages\":[]"),
         "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {reply_with("\"payload\":{},\"messages\":[]"), "invalid custom-host response: missing field `findings`"},
        // A rule that prints beside the reply spoils it.
        {"echo stray; " + reply_with(std::string("\"payload\":") + kEmptyPayload + ",\"messages\":[]"),
         "invalid custom-host response: expected value at line 1 column 1"},
        {reply_with(std::string("\"payload\":") + kEmptyPayload + ",\"messages\":[]") + "; echo; echo stray",
         "invalid custom-host response: trailing characters at line 2 column 1"},
    };
    for (const Case& c : cases) {
        auto response = exchange_web_custom_host_request(shell_host(c.script));
        std::string outcome;
        if (response) {
            // The blank stays even when no message follows, as the case with blank stderr expects.
            outcome = "ok ";
            for (std::size_t i = 0; i < response->messages.size(); ++i)
                outcome += (i ? "|" : "") + response->messages[i];
        } else {
            outcome = response.error().display();
        }
        EXPECT_EQ(outcome, c.outcome) << c.script;
    }
}

TEST(RuleHostExchangeTest, AWrongRequestStartsNoHost) {
    struct Case {
        std::uint32_t protocol;
        const char* version;
        std::uint64_t stdout_limit;
        std::uint64_t stderr_limit;
        const char* outcome;
    };
    // The version is checked before the limits: with a blank version and a limit of 0, the version
    // is reported.
    const Case cases[] = {
        {2, "0.24.0", 1, 1, "incompatible custom-host protocol 2; expected 1"},
        {1, "   ", 1, 1, "custom host runtime version must be non-empty"},
        {1, "   ", 1, 0, "custom host runtime version must be non-empty"},
        {1, "0.24.0", 1, 0, "custom host output limits must be greater than zero"},
        // Only a started host can fail to launch.
        {1, "0.24.0", 1, 1, "could not launch custom host: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        CustomHostRun run = shell_host("");
        // A launch attempt would end in the launch error, so any other message proves that none
        // was made.
        run.program = "/nonexistent/python";
        run.request.protocol = c.protocol;
        run.request.runtime_version = c.version;
        run.stdout_limit = c.stdout_limit;
        run.stderr_limit = c.stderr_limit;
        auto response = exchange_repository_custom_host_request(run);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().display(), c.outcome);
    }
}

// The invalid byte FF becomes EF BF BD, blanks inside the text stay, and text made of whitespace
// alone ends up empty.
TEST(RuleHostExchangeTest, TheHostDiagnosticIsDecodedLossilyAndTrimmed) {
    EXPECT_EQ(host_diagnostic("\n  bad \xff byte \t\n"), "bad \xef\xbf\xbd byte");
    EXPECT_EQ(host_diagnostic(" \n\t"), "");
}

}  // namespace
}  // namespace quorv::hosts
