// The custom rules of a web target through the per-target driver, with a
// stand-in host that records the request and answers a given reply: the
// payload it is sent, the faults of a good reply, and the exact error of
// every reply the driver must refuse.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "check/driver/source_preparation.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/driver_fixture.hpp"
#include "check/first_target.hpp"
#include "check/preparation/prepared_check.hpp"
#include "hosts/stand_in_environment.hpp"
#include "support/json.hpp"

namespace quorv::check {
namespace {

namespace fs = std::filesystem;
namespace json = support::json;
using test_support::StandInEnvironment;
using testing::FixtureRepository;
using testing::WorkingDirectory;

// The text ends inside the targets.shop table, so anything appended to it becomes another key of
// that target.
constexpr std::string_view kConfiguration =
    "[targets.shop]\nanalyzer = \"svelte\"\nroot = \"web\"\nroots = [\"src\"]\nrule_packs = [\"sveltekit\"]\n"
    "rule_paths = [\"rules\"]\nselect = [\"QPSK\", \"XA\"]\nwarn = [\"XW\"]\n";

void write_target(const FixtureRepository& repository, std::string_view configuration = kConfiguration) {
    repository.write("quorv.toml", configuration);
    repository.write("web/src/routes/+page.svelte",
                     "<script lang=\"ts\">\n  let n = $state(0);\n</script>\n<p>{n}</p>\n");
    repository.write("web/src/lib/util.ts", "export const one = 1;\n");
    // Reaches the host among the facts but is not a subject, which the request test tells apart.
    repository.write("web/src/lib/types.d.ts", "export type Id = string;\n");
    repository.write("web/rules/checks.py", "");
}

// A host that keeps the request beside its interpreter and prints
// `payload` (a Python expression) as the reply's payload.
std::string replying_host(const std::string& payload) {
    // The text is Python source run by the host, which must already have request, os, sys and json
    // in scope. The payload is pasted in unquoted, so it can be any expression and can even add
    // sibling keys to the reply.
    return "open(os.path.join(os.path.dirname(sys.argv[0]), 'request.json'), 'w').write(request)\n"
           "print(json.dumps({'protocol': 1, 'runtime_version': '0.24.0', 'messages': [], 'payload': " +
           payload + "}))\n";
}

// The arguments are Python expressions, so they are spelled True and None and lists use single
// quotes. The defaults give one blocking and one warning code; a test that returns other codes has
// to list them itself.
std::string reply(const std::string& findings, const std::string& blocking = "['XA1']",
                  const std::string& warning = "['XW1']", const std::string& dependencies = "[]",
                  const std::string& cacheable = "True") {
    return "{'findings': " + findings + ", 'blocking_codes': " + blocking + ", 'warning_codes': " + warning +
           ", 'dependencies': " + dependencies + ", 'cacheable': " + cacheable + "}";
}

std::string finding(const std::string& code, const std::string& path, const std::string& severity = "blocking") {
    return "{'code': '" + code + "', 'path': '" + path +
           "', 'line': 2, 'column': 4, 'symbol': None, 'message': 'm', "
           "'remediation': 'r', 'severity': '" +
           severity + "'}";
}

// "code path:line:column [warning] cacheable=…", or the target's error.
std::string analyse(const FixtureRepository& repository, bool show_warnings = true) {
    // Preparation and analysis both run with the repository as working directory, so this object
    // must outlive them.
    WorkingDirectory inside(repository.root());
    auto target = testing::prepare_first_target();
    if (!target) return target.error();
    TargetAnalysisOptions analysis_options;
    analysis_options.show_warnings = show_warnings;
    auto analysis = run_target_analysis(*target, analysis_options);
    if (!analysis) return analysis.error();
    std::string out;
    // Faults come before warnings whatever order the host sent them in, and each entry ends with a
    // comma and a space, so the cacheable part follows directly.
    for (const auto* faults : {&analysis->result.faults, &analysis->result.warnings})
        for (const model::Fault& fault : *faults)
            out += fault.code + " " + fault.path + ":" + std::to_string(fault.line.value_or(0)) + ":" +
                   std::to_string(fault.column.value_or(0)) + (fault.warning ? " warning" : "") + ", ";
    // An unset flag reads as true here, so the text cannot tell an absent value from an explicit
    // one.
    return out + "cacheable=" + (analysis->result.cacheable.value_or(true) ? "true" : "false");
}

TEST(WebCustomRulesTest, TheHostSeesTheTargetAndItsFindingsBecomeFaults) {
    FixtureRepository repository;
    write_target(repository);
    // The host has to exist before the analysis starts. Its reply holds one finding per tier and
    // clears cacheable, so all three must pass through to the result.
    StandInEnvironment host(replying_host(reply(
        "[" + finding("XA1", "src/routes/+page.svelte") + ", " + finding("XW1", "src/lib/util.ts", "warning") + "]",
        "['XA1']", "['XW1']", "[]", "False")));
    EXPECT_EQ(analyse(repository),
              "XA1 web/src/routes/+page.svelte:2:4, XW1 web/src/lib/util.ts:2:4 warning, "
              "cacheable=false");

    // The host wrote the request next to its interpreter in env/bin, and the marker's parent
    // directory is the root of that environment.
    std::ifstream in(fs::path(host.marker()).parent_path() / "env/bin/request.json");
    auto request = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(request);
    const json::Value& payload = *request->find("payload");
    std::string subjects;
    for (const json::Value& subject : payload.find("subjects")->as_array())
        subjects += subject.find("path")->as_string() + " ";
    // Svelte subjects: direct files and support files that declare nothing.
    EXPECT_EQ(subjects, "src/lib/util.ts src/routes/+page.svelte ");
    // The three values are written one after another without separators: "shop", then true for
    // show_warnings, then false for cache_enabled.
    EXPECT_EQ(json::write_compact(*payload.find("target")) + json::write_compact(*payload.find("show_warnings")) +
                  json::write_compact(*payload.find("cache_enabled")),
              R"("shop"truefalse)");
    const json::Value& facts = *payload.find("facts");
    EXPECT_EQ(json::write_compact(*facts.find("schema_version")), R"("web-facts-v1")");
    // The page, util.ts and types.d.ts are counted, one more than the subjects, because a
    // declaration file still belongs to the facts.
    EXPECT_EQ(facts.find("files")->as_array().size(), 3u);
}

TEST(WebCustomRulesTest, RefusedRepliesFailTheTarget) {
    struct Case {
        const char* name;
        std::string payload;
        std::string outcome;
    };
    // Listing a code in a tier is not enough: QPSKP001 is listed as blocking and still refused.
    // The reverse holds too, since XA1 sent as a warning fails when only the blocking tier names
    // it. The case of a rule that raised starts its payload with None and then adds an error key,
    // which lands beside payload in the reply, not inside it.
    const Case cases[] = {
        {"path outside the target", reply("[" + finding("XA1", "../app.ts") + "]"),
         "Web custom-rule host returned an invalid project path: ../app.ts."},
        {"absolute path", reply("[" + finding("XA1", "/src/lib/util.ts") + "]"),
         "Web custom-rule host returned an invalid project path: /src/lib/util.ts."},
        {"core code", reply("[" + finding("QPSKP001", "src/lib/util.ts") + "]", "['QPSKP001']"),
         "Web custom-rule host returned a finding for unselected code QPSKP001."},
        {"severity outside its tier", reply("[" + finding("XA1", "src/lib/util.ts", "warning") + "]"),
         "Web custom-rule host returned a finding for unselected code XA1."},
        {"code of no tier", reply("[" + finding("XA2", "src/lib/util.ts") + "]"),
         "Web custom-rule host returned a finding for unselected code XA2."},
        {"overlapping tiers", reply("[]", "['XA1']", "['XA1']"),
         "Web custom-rule host returned duplicate or overlapping rule tiers."},
        {"evidence of a Rust kind",
         reply("[]", "['XA1']", "[]",
               "[{'requester': 'src/lib/util.ts', 'kind': 'rust_file', 'query': 'q', "
               "'answer': ''}]"),
         "Web custom-rule host returned invalid dependency evidence."},
        {"a rule that raised", "None, 'error': 'Custom rule XA1 failed: RuntimeError: boom (checks.py, line 3)'",
         "Web custom-rule host failed: custom host failed: Custom rule XA1 failed: RuntimeError: boom (checks.py, "
         "line 3)"},
        {"a reply missing a field", "{'findings': []}",
         "Web custom-rule host failed: invalid custom-host response: missing field `blocking_codes`"},
    };
    FixtureRepository repository;
    write_target(repository);
    for (const Case& c : cases) {
        // A new host per case carries the reply, while the repository stays the same, so the
        // outcomes differ only by what the host answers.
        StandInEnvironment host(replying_host(c.payload));
        EXPECT_EQ(analyse(repository), c.outcome) << c.name;
    }
}

TEST(WebCustomRulesTest, TheGateDecidesWhetherTheHostStarts) {
    struct Case {
        const char* name;
        std::string extra;  // appended to the target's table
        bool show_warnings;
        std::string outcome;
    };
    // Also serves as the mark for cases in which the host must run: the loop compares each outcome
    // with this text.
    const std::string started = "XA1 web/src/lib/util.ts:2:4, cacheable=true";
    const std::string idle = "cacheable=true";
    // Ignoring XA leaves only the XW warnings, so the host starts only if warnings are shown. In
    // that case XA1 still comes out as a fault, because the tiers are taken from the reply.
    // Ignoring X removes XA1 as well, and options for a rule that is no longer selected are an
    // error raised before the host starts.
    const Case cases[] = {
        {"selected", "", false, started},
        {"only warnings, not shown", "ignore = [\"XA\"]\n", false, idle},
        {"only warnings, shown", "ignore = [\"XA\"]\n", true, started},
        {"ignored by a shorter prefix", "ignore = [\"X\"]\nrule_options.XA1 = { strict = true }\n", false,
         "Web custom rule options require a selected custom rule: XA1."},
        {"options of a selected rule", "rule_options.XA1 = { strict = true }\n", false, started},
    };
    for (const Case& c : cases) {
        FixtureRepository repository;
        write_target(repository, std::string(kConfiguration) + c.extra);
        // The marker is created before the reply is printed, two levels above env/bin. It shows
        // that the process ran even if the driver then rejected its answer.
        StandInEnvironment host("open(os.path.join(os.path.dirname(sys.argv[0]), '../../started'), 'w')\n" +
                                replying_host(reply("[" + finding("XA1", "src/lib/util.ts") + "]", "['XA1']", "[]")));
        EXPECT_EQ(analyse(repository, c.show_warnings), c.outcome) << c.name;
        // Checked apart from the outcome, since a host started needlessly could leave the same
        // text behind.
        EXPECT_EQ(host.started(), c.outcome == started) << c.name;
    }
}

}  // namespace
}  // namespace quorv::check
