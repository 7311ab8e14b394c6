// The companion package's own hosts, run through the launchers from the
// environment beside the build, on small fixture repositories.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "configuration/configuration.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace quorv::hosts {
namespace {

namespace fs = std::filesystem;
namespace json = support::json;

// Runs in `repository` with the companion's interpreter; restores both.
class InRepository {
public:
    // The old directory is captured in the initializer, before the body changes it; the destructor
    // depends on that order.
    explicit InRepository(const fs::path& repository) : previous_(fs::current_path()) {
        fs::current_path(repository);
        const fs::path python = fs::path(quorv_test::binary).parent_path() / "venv/bin/python";
        ::setenv("QUORV_PYTHON", python.c_str(), 1);
    }
    // The tests declare this object after their TempDir, so it is destroyed first and the process
    // has left the fixture folder by the time the TempDir goes.
    ~InRepository() {
        ::unsetenv("QUORV_PYTHON");
        fs::current_path(previous_);
    }

private:
    fs::path previous_;
};

// A parse failure is recorded without ending the test, since a fatal assertion cannot be used in a
// function that returns a value. The caller then goes on with a default value.
json::Value value_of(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// One subject as ready JSON text, spliced unchanged into the payloads. Its path is relative to the
// target root, so src/a.ts stands for web/src/a.ts on disk.
constexpr const char* kSubjects =
    R"([{"path":"src/a.ts","scope":"root","scope_root":"src","relative_parts":["a.ts"],"ownership_root":null,)"
    R"("ownership_root_declaration":null,"ownership_relative_parts":[]}])";

// Puts the fields under test on one line for a single comparison. A severity other than Warning
// reads as blocking.
std::string finding_text(const model::Finding& finding) {
    return finding.code + " " + finding.path + " " + finding.message +
           (finding.severity == model::FindingSeverity::Warning ? " warning" : " blocking");
}

// The tier of a rule follows from which list holds a prefix of its code: XWEB001 matches select
// and blocks, XNOTE001 matches warn and warns. XOFF001 matches neither, and since its body raises,
// running it by mistake would fail the host.
TEST(CompanionHostsTest, WebRulesRunOverTheSubjectsWithTheirTiers) {
    test_support::TempDir repo;
    repo.write("quorv.toml",
               "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\n"
               "rule_paths = [\"rules\"]\nselect = [\"QP\", \"XWEB\"]\nwarn = [\"XNOTE\"]\n");
    repo.write("web/src/a.ts", "export const a = 1;\n");
    // The rule file prints both while it is loaded and while a rule runs. That output must not mix
    // with the reply, or the reply would not parse.
    repo.write("web/rules/checks.py",
               "from quorv.rules import Finding, rule\n"
               "print('loading checks')\n"
               "@rule('XWEB001', 'No modules at the source root.')\n"
               "def root_modules(context):\n"
               "    print('judging', context.target)\n"
               "    for subject in context.subjects:\n"
               "        if context.read_text(subject.path).startswith('export'):\n"
               "            yield Finding(subject.path, line=1)\n"
               "@rule('XNOTE001', 'A note.', remediation='Read it.')\n"
               "def note(context):\n"
               "    return [Finding('src/a.ts', message='noted ' + context.options.get('word', '-'))]\n"
               "@rule('XOFF001', 'Not selected.')\n"
               "def off(context):\n"
               "    raise RuntimeError('never runs')\n");
    InRepository inside(repo.path());

    const std::string payload =
        std::string(R"({"target":"web","show_warnings":true,"cache_enabled":true,"facts":{},)") + R"("subjects":)" +
        kSubjects + "}";
    // Findings are compared by position: XWEB001 first, then XNOTE001. The first finding gives no
    // message and gets the rule's description; the second brings its own, with "-" because no
    // option named word is set.
    auto reply = run_web_custom_rule_host(value_of(payload));
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(reply->findings.size(), 2u);
    EXPECT_EQ(finding_text(reply->findings[0]), "XWEB001 src/a.ts No modules at the source root. blocking");
    EXPECT_EQ(reply->findings[0].line, 1u);
    EXPECT_EQ(finding_text(reply->findings[1]), "XNOTE001 src/a.ts noted - warning");
    EXPECT_EQ(reply->findings[1].remediation, "Read it.");
    EXPECT_EQ(reply->blocking_codes, std::vector<std::string>{"XWEB001"});
    EXPECT_EQ(reply->warning_codes, std::vector<std::string>{"XNOTE001"});
    // The read is evidence that quorv checks again, whatever the facts hold.
    EXPECT_TRUE(reply->cacheable);
    // Two dependencies are recorded, and the second comes from the rule's read_text call on
    // src/a.ts. A rule that reads through the context thus leaves a record of what its result
    // rests on.
    ASSERT_EQ(reply->dependencies.size(), 2u);
    EXPECT_EQ(reply->dependencies[1].kind + " " + reply->dependencies[1].query, "web_file src/a.ts");

    // Without --warn the warning tier neither runs nor is reported.
    auto quiet = run_web_custom_rule_host(
        value_of(std::string(R"({"target":"web","show_warnings":false,"subjects":)") + kSubjects + "}"));
    ASSERT_TRUE(quiet) << quiet.error();
    // The finding left is the one from XWEB001; the note is gone because show_warnings is false.
    EXPECT_EQ(quiet->findings.size(), 1u);
    EXPECT_TRUE(quiet->warning_codes.empty());

    // With an error code, exists returns false instead of throwing. Loading rules must leave no
    // bytecode folder in the user's repository.
    std::error_code ignored;
    EXPECT_FALSE(fs::exists(repo.path() / "web/rules/__pycache__", ignored));
}

// An exception in a rule body must turn the whole run into an error, not into a reply with fewer
// findings. The subjects are empty, so the rule is called even with nothing to judge.
TEST(CompanionHostsTest, ARuleThatFailsIsTheHostsError) {
    test_support::TempDir repo;
    repo.write("quorv.toml",
               "[targets.core]\nanalyzer = \"rust\"\nroots = [\"src\"]\nrule_modules = [\"acme.rules\"]\n"
               "select = [\"X\"]\n");
    // Makes acme a regular package, so that acme.rules can be imported from the repository by its
    // module name.
    repo.write("acme/__init__.py", "");
    repo.write("acme/rules.py",
               "from quorv.rules import rule\n\n@rule('XR1', 'Breaks.')\ndef breaks(context):\n"
               "    raise RuntimeError('boom')\n");
    InRepository inside(repo.path());
    auto reply = run_rust_custom_rule_host(value_of(R"({"target":"core","show_warnings":false,"subjects":[]})"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "Rust custom-rule host failed: custom host failed: Custom rule XR1 failed: RuntimeError: "
              "boom (rules.py, line 5)");
}

// A web target as configuration loading leaves it.
configuration::Configuration web_target(std::optional<std::string> name) {
    configuration::Configuration target;
    target.analyzer = model::Analyzer::Typescript;
    target.target_name = std::move(name);
    target.root = "web";
    target.rule_paths = {"rules"};
    target.select = {"QPTS", "XWEB"};
    return target;
}

// What the host answered: its findings' messages, or its error.
std::string started_web_outcome(StartedRuleHost host, const std::string& name) {
    // The host is already started when the payload is written, so settings are fixed at the start
    // and subjects follow later. The target name in the payload is the test's own argument, which
    // lets an unnamed configuration still ask for "web".
    auto reply = run_web_custom_rule_host(std::move(host), [&](json::SplicedText& out) {
        out.text += R"({"target":")" + name + R"(","show_warnings":false,"subjects":)" + std::string(kSubjects) + "}";
    });
    if (!reply) return reply.error();
    std::string messages;
    // Each message is closed with a semicolon, which is why the expected texts end in one.
    for (const model::Finding& finding : reply->findings) messages += finding.message + ";";
    return messages;
}

// The rule reports what it can see: the root folder's name, the process arguments, and the type
// and value of its option. One message thus shows both where the settings came from and how they
// arrived. The argument list must read ['-c'], so announced settings do not show up there.
TEST(CompanionHostsTest, AnnouncedSettingsSpareTheHostTheFileWhereTheyTellAll) {
    test_support::TempDir repo;
    const std::string rules =
        "import sys\n"
        "from quorv.rules import Finding, rule\n"
        "@rule('XWEB001', 'Root.')\n"
        "def root(context):\n"
        "    value = context.options.get('since')\n"
        "    return [Finding('src/a.ts', message=f'{context.root.name} {sys.argv} {type(value).__name__} {value}')]\n";
    repo.write("web/rules/checks.py", rules);
    repo.write("web/src/a.ts", "export const a = 1;\n");
    InRepository inside(repo.path());

    // Without a configuration file, only announced settings can work.
    EXPECT_EQ(started_web_outcome(start_web_custom_rule_host(web_target("web"), repo.path()), "web"),
              "web ['-c'] NoneType None;");
    // The same repository with an unnamed target, which cannot be announced. The host falls back
    // to looking for the file, and the error proves that it looked.
    const std::string missing =
        started_web_outcome(start_web_custom_rule_host(web_target(std::nullopt), repo.path()), "web");
    EXPECT_NE(missing.find("No quorv configuration was found"), std::string::npos) << missing;

    // Custom rule options are the file's, with their TOML values.
    repo.write("quorv.toml",
               "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\n"
               "rule_paths = [\"rules\"]\nselect = [\"XWEB\"]\n[targets.web.rule_options.XWEB001]\n"
               "since = 1979-05-27\n");
    // Now the file exists and the target has a custom rule option, so the settings are not
    // announced. The expected type is date, not str: a TOML date reaches the rule as a Python date
    // because the host reads the file itself.
    configuration::Configuration with_options = web_target("web");
    with_options.rule_options["XWEB001"] = model::SettingValue{
        model::SettingValue::Table{{"since", model::SettingValue{model::SettingValue::DateTime{"1979-05-27"}}}}};
    EXPECT_EQ(started_web_outcome(start_web_custom_rule_host(with_options, repo.path()), "web"),
              "web ['-c'] date 1979-05-27;");
}

// The subject path app/m.py is relative to the target root pkg, and the finding comes back as
// pkg/app/m.py. Repository rules hand back target paths and the reply carries repository paths.
TEST(CompanionHostsTest, RepositoryRulesRunPerTargetWithRepositoryPaths) {
    test_support::TempDir repo;
    repo.write("quorv.toml",
               "[repository_rules]\nrule_paths = [\"checks/layout.py\"]\nselect = [\"XREPO\"]\n\n"
               "[targets.app]\nanalyzer = \"python\"\nroot = \"pkg\"\nroots = [\"app\"]\n");
    // This rule file lies outside the target root, since paths under repository_rules start at the
    // repository. The web target above has its rules folder below its own root instead.
    repo.write("checks/layout.py",
               "from quorv.rules import Finding, rule\n\n@rule('XREPO001', 'Layout.')\ndef layout(context):\n"
               "    return [Finding(s.path, symbol=context.target) for s in context.subjects]\n");
    InRepository inside(repo.path());
    // Subjects are nested under their target here, unlike the web and Rust payloads, which name
    // one target at the top.
    auto reply = run_repository_custom_rule_host(value_of(
        R"({"show_warnings":false,"cache_enabled":false,"targets":[{"name":"app","analyzer":"python","root":"pkg",)"
        R"("ownership_roots":[],"facts":{},"subjects":[{"path":"app/m.py","scope":"root","scope_root":"app",)"
        R"("relative_parts":["m.py"],"ownership_root":null,"ownership_root_declaration":null,)"
        R"("ownership_relative_parts":[]}]}]})"));
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(reply->findings.size(), 1u);
    EXPECT_EQ(finding_text(reply->findings[0]), "XREPO001 pkg/app/m.py Layout. blocking");
    // The rule sets symbol to context.target, so this shows which target the rule was run for.
    EXPECT_EQ(reply->findings[0].symbol, "app");
    EXPECT_EQ(reply->applied_exceptions, 0u);
    // The payload turned the cache off, so the reply has no cache statistics.
    EXPECT_FALSE(reply->cache);
}

}  // namespace
}  // namespace quorv::hosts
