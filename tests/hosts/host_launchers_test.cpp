// The launchers with stand-in interpreters: small Python scripts that play
// a host, so that every failure a host can show is reproducible.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "hosts/custom_check_host.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "hosts/stand_in_environment.hpp"

namespace quorv::hosts {
namespace {

namespace fs = std::filesystem;

using test_support::StandInEnvironment;

// Builds a Python statement that prints a valid check reply whose messages echo what the host was
// given: its arguments from the fourth on, then three environment variables, with "-" for one that
// is unset. The extra text goes in just before the closing brace, so it must start with a comma.
std::string check_reply(const std::string& extra = "") {
    return R"(print(json.dumps({"protocol": 1, "package_version": "0.24.0", "results": [], "messages": )"
           R"([repr(sys.argv[3:]), os.environ.get("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS", "-"), )"
           R"(os.environ.get("PYTHONDONTWRITEBYTECODE", "-"), os.environ.get("QUORV_INTERNAL_CUSTOM_CHECK_RULES", "-")], )"
           R"("show_cache_stats": False)" +
           extra + "}))\n";
}

TEST(CustomCheckHostTest, ArgumentsTargetsAndFailures) {
    struct Case {
        std::string script;
        std::vector<std::string> targets;
        std::string outcome;  // messages joined by " | ", or the error
        std::string announced = "{}";
    };
    // The host is always told, never left with what it inherits.
    ::setenv("QUORV_INTERNAL_CUSTOM_CHECK_RULES", "stale", 1);
    // On success, text on standard error is trimmed and becomes the last message; on a failing
    // exit it becomes the diagnostic, with a fixed sentence if there is none. Without targets the
    // variable is unset and reads "-". Versions must match exactly: a trailing space is enough to
    // fail and shows as a double space in the error. Column 75 is the closing brace of the reply,
    // where the missing field is noticed.
    const Case cases[] = {
        {check_reply() + "print('  warned  ', file=sys.stderr)\n",
         {"web", "d\xc3\xa9mo"},
         "['a b', '\"q\"'] | [\"web\",\"d\xc3\xa9mo\"] | 1 | {\"web\":{}} | warned",
         R"({"web":{}})"},
        {check_reply(), {}, "['a b', '\"q\"'] | - | 1 | {}"},
        {check_reply(R"(, "extra": [1, {"x": None}])"), {}, "['a b', '\"q\"'] | - | 1 | {}"},
        {check_reply() + "print('bad', file=sys.stderr); sys.exit(1)\n", {}, "Quorv's custom-check host failed: bad"},
        {"sys.exit(1)\n", {}, "Quorv's custom-check host failed without a diagnostic."},
        {R"(print('{"protocol": 2, "package_version": "9", "results": [], "messages": [], "show_cache_stats": false}'))",
         {},
         "Incompatible custom-check protocol 2; expected 1."},
        {R"(print('{"protocol": 1, "package_version": "0.24.0 ", "results": [], "messages": [], "show_cache_stats": false}'))",
         {},
         "Custom-check host version 0.24.0  does not match native quorv 0.24.0."},
        {R"(print('{"protocol": 1, "package_version": "0.24.0", "results": [], "messages": []}'))",
         {},
         "Invalid custom-check host response: missing field `show_cache_stats` at line 1 column 75"},
    };
    for (const Case& c : cases) {
        // A fresh environment for each case, destroyed at the end of the pass, so no script
        // carries over to the next.
        StandInEnvironment environment(c.script);
        // The arguments hold a space and double quotes to show that they reach the host unsplit
        // and unaltered.
        auto reply = run_custom_check_host({"a b", "\"q\""}, c.targets, c.announced);
        std::string outcome;
        if (reply) {
            for (std::size_t i = 0; i < reply->messages.size(); ++i) outcome += (i ? " | " : "") + reply->messages[i];
        } else {
            outcome = reply.error();
        }
        EXPECT_EQ(outcome, c.outcome) << c.script;
    }
    ::unsetenv("QUORV_INTERNAL_CUSTOM_CHECK_RULES");
}

TEST(RuleHostLaunchersTest, FailuresCarryTheKindsPrefix) {
    // Complete for a web host but without applied_exceptions, which the repository host requires.
    // The same text therefore serves as a success in one case and as an invalid reply in another.
    const std::string empty_reply =
        R"(print(json.dumps({"protocol": 1, "runtime_version": "0.24.0", "messages": [], "payload": )"
        R"({"findings": [], "blocking_codes": [], "warning_codes": [], "dependencies": [], "cacheable": True}})))";
    struct Case {
        std::string script;
        std::string kind;
        std::string outcome;
    };
    // The script that exits with 3 reads its input to the end first, so the failure seen is the
    // exit status and not an interrupted write. An error field in the reply fails the run although
    // the process itself exits normally.
    const Case cases[] = {
        {empty_reply, "web", "ok"},
        {"sys.stdin.read(); sys.exit(3)\n", "web",
         "Web custom-rule host failed: custom host failed: process exited with exit code: 3"},
        {R"(print(json.dumps({"protocol": 1, "runtime_version": "0.24.0", "messages": [], "error": "boom"})))", "rust",
         "Rust custom-rule host failed: custom host failed: boom"},
        {empty_reply, "repository",
         "Repository custom-rule host failed: invalid custom-host response: missing field `applied_exceptions`"},
    };
    for (const Case& c : cases) {
        StandInEnvironment environment(c.script);
        const support::json::Value payload{support::json::Object{}};
        // Generic, because the launchers need not return the same result type.
        auto text = [](const auto& result) { return result ? std::string("ok") : result.error(); };
        // A kind other than "web" or "rust" runs the repository launcher, so a misspelt kind in
        // the table would not be noticed here.
        const std::string outcome = c.kind == "web"    ? text(run_web_custom_rule_host(payload))
                                    : c.kind == "rust" ? text(run_rust_custom_rule_host(payload))
                                                       : text(run_repository_custom_rule_host(payload));
        EXPECT_EQ(outcome, c.outcome) << c.script;
    }
}

// The package is checked before any process starts, so both launchers must give the same message,
// without the prefix that a failed rule host gets.
TEST(RuleHostLaunchersTest, AMissingOrForeignPackageStartsNothing) {
    for (const auto& [version, message] :
         {std::pair<std::optional<std::string>, std::string>{
              std::nullopt,
              "quorv is not installed beside quorv-cli; install `quorv` or use the CLI package only for "
              "`--version`."},
          {std::string("0.23.0"),
           "quorv-cli 0.24.0 does not match installed quorv 0.23.0. Upgrade both packages "
           "together with `python -m pip install --upgrade quorv`. "}}) {
        // The script's one effect is to create a file two levels above its interpreter's folder,
        // beside env. If the file is absent afterwards, the interpreter was not run.
        StandInEnvironment environment("open(os.path.join(os.path.dirname(sys.argv[0]), '../../started'), 'w')\n",
                                       version);
        // A missing package also names the interpreter looked at.
        const std::filesystem::path root = std::filesystem::path(environment.marker()).parent_path() / "env";
        // The note on what was tried is added just for the missing package; a version mismatch has
        // already found one and names its version.
        const std::string expected = version ? message
                                             : message + " Tried QUORV_PYTHON=" + (root / "bin/python").string() +
                                                   ": its environment " + root.string() + " holds no quorv package.";
        auto web = run_web_custom_rule_host(support::json::Value(support::json::Object{}));
        ASSERT_FALSE(web);
        EXPECT_EQ(web.error(), expected);
        auto check = run_custom_check_host({}, {});
        ASSERT_FALSE(check);
        EXPECT_EQ(check.error(), expected);
        // Asked after both launchers have been called, so one check covers the two.
        EXPECT_FALSE(environment.started());
    }
}

}  // namespace
}  // namespace quorv::hosts
