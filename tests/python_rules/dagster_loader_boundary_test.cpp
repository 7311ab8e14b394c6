/*
 * Tests QPDG022, which reports calls to external systems that run when a definitions module is
 * loaded. The rule starts from module-level calls and the bodies of definitions providers and
 * follows calls into project helpers, so a finding can lie in another file than the examined one.
 * The first tests run whole projects, including the option that names approved boundaries and its
 * parse errors. The later ones run the rule on hand-built input without a project and check how
 * call names are resolved and classified.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dagster_test_support.hpp"
#include "python_rules/dagster/loader_boundary_rule.hpp"

namespace quorv::python_rules::testing {
namespace {

using Names = std::vector<std::string>;

const std::string loading_path = "src/pkg/resources/loading.py";
const std::string tables_path = "src/pkg/defs/jobs/tables.py";

// The finding is expected at 5, 11: four spaces and "return " come before requests.get.
const std::string loading_module =
    "import requests\n"
    "\n"
    "\n"
    "def fetch():\n"
    "    return requests.get('http://x')\n";

// Has no discovery call of its own; the rule must enter defs because of its decorator and then
// follow loading through the import to reach one.
const std::string provider_module =
    "import dagster as dg\n"
    "from pkg.resources import loading\n"
    "\n"
    "\n"
    "@dg.definitions\n"
    "def defs():\n"
    "    loading.fetch()\n"
    "    return dg.Definitions()\n";

// Places carry the file of the call, not of the examined module. A helper reached by two providers
// is reported once, and the cycle between a and b must end with a single finding. Defining a
// function does not run it: unused() and the nested later() are passed over, while _probe() is
// entered because defs calls it. The snowflake call is matched by its written name without an
// import. In the last row b.f() runs before a.g(), yet a.py comes first, as the findings are
// sorted.
const std::vector<RuleCase> loader_cases{
    {"outside defs",
     "QPDG022",
     {{"src/pkg/billing/x.py", "import subprocess\nsubprocess.run(['ls'])\n"}},
     "src/pkg/billing/x.py",
     {}},
    {"loader scripts",
     "QPDG022",
     {{"src/pkg/defs/pipelines/_script.py", "import subprocess\nsubprocess.run(['ls'])\n"}},
     "src/pkg/defs/pipelines/_script.py",
     {}},
    {"module-level discovery",
     "QPDG022",
     {{"src/pkg/defs/jobs/billing.py",
       "import subprocess\nsubprocess.run(['ls'])\n\n\ndef unused():\n    subprocess.run(['ls'])\n"}},
     "src/pkg/defs/jobs/billing.py",
     {{"src/pkg/defs/jobs/billing.py", 2, 0}}},
    {"provider reaches a project helper",
     "QPDG022",
     {{loading_path, loading_module}, {tables_path, provider_module}},
     tables_path,
     {{loading_path, 5, 11}}},
    {"two providers reach one helper",
     "QPDG022",
     {{loading_path, loading_module},
      {tables_path, provider_module + "\n\n@dg.definitions\ndef more():\n    loading.fetch()\n"
                                      "    return dg.Definitions()\n"}},
     tables_path,
     {{loading_path, 5, 11}}},
    {"helpers calling each other",
     "QPDG022",
     {{"src/pkg/resources/cycle.py",
       "import httpx\n\n\ndef a():\n    b()\n\n\ndef b():\n    a()\n"
       "    httpx.get('x')\n"},
      {tables_path, "from pkg.resources.cycle import a\n\na()\n"}},
     tables_path,
     {{"src/pkg/resources/cycle.py", 10, 4}}},
    {"same-module helper and nested provider calls",
     "QPDG022",
     {{tables_path,
       "import subprocess as sp\n\n\ndef _probe():\n    sp.run(['x'])\n\n\n@definitions\ndef defs():\n"
       "    def later():\n        sp.check_output(['y'])\n    _probe()\n    return Definitions()\n"}},
     tables_path,
     {{tables_path, 5, 4}}},
    {"library helpers are neither followed nor reported",
     "QPDG022",
     {{tables_path,
       "from mylib import tools\nimport sqlite3, psycopg2, mylib, duckdb\n\ntools.run()\n"
       "mylib.connect()\nsqlite3.connect('db')\npsycopg2.connect('dsn')\nduckdb.sql('x')\n"
       "snowflake.connector.connect()\nos.path.join('a')\nos.system('ls')\n"}},
     tables_path,
     {{tables_path, 6, 0}, {tables_path, 7, 0}, {tables_path, 9, 0}, {tables_path, 11, 0}}},
    {"findings ordered by path, line and column",
     "QPDG022",
     {{"src/pkg/resources/b.py", "import socket\n\n\ndef f():\n    socket.create_connection(('h', 1))\n"},
      {"src/pkg/resources/a.py", "import redis\n\n\ndef g():\n    redis.Redis()\n"},
      {tables_path, "from pkg.resources import a, b\nimport boto3\n\nb.f()\na.g()\nboto3.client('s3')\n"}},
     tables_path,
     {{"src/pkg/defs/jobs/tables.py", 6, 0}, {"src/pkg/resources/a.py", 5, 4}, {"src/pkg/resources/b.py", 5, 4}}},
};

TEST(DagsterLoaderBoundary, ReportsDiscoveryReachedFromAutoload) {
    for (const RuleCase& rule_case : loader_cases) expect_rule_case(rule_case);
}

TEST(DagsterLoaderBoundary, ApprovedBoundariesAreNotEntered) {
    DagsterProject project({{loading_path, loading_module}, {tables_path, provider_module}});
    // Approval works on the full dotted name of the function. Naming just its module, as the
    // second value does, approves nothing, and the finding returns once that value has replaced
    // the first.
    project.set_option("QPDG022", "approved_loader_boundaries", R"(["pkg.resources.loading.fetch"])");
    EXPECT_TRUE(project.places("QPDG022", tables_path).empty());
    project.set_option("QPDG022", "approved_loader_boundaries", R"(["pkg.resources.loading"])");
    EXPECT_EQ(project.places("QPDG022", tables_path), (std::vector<At>{{loading_path, 5, 11}}));
}

TEST(DagsterLoaderBoundary, InvalidOptionFailsOnlyTheLoaderRule) {
    struct Case {
        std::string value;
        std::string error;
    };
    // The messages are compared in full, including the position, whose column counts from 1. The
    // string "pkg.x" with its quotes is seven characters long, so its type error is at column 7;
    // in [1] the number ends at column 2, and the unclosed list ends at column 4.
    const std::vector<Case> cases{
        {R"("pkg.x")",
         "Invalid approved_loader_boundaries option: invalid type: string \"pkg.x\", expected a sequence "
         "at line 1 column 7"},
        {"[1]",
         "Invalid approved_loader_boundaries option: invalid type: integer `1`, expected a string at line 1 "
         "column 2"},
        {R"(["a",])", "Invalid approved_loader_boundaries option: trailing comma at line 1 column 6"},
        {R"(["a"] x)", "Invalid approved_loader_boundaries option: trailing characters at line 1 column 7"},
        {R"(["a")", "Invalid approved_loader_boundaries option: EOF while parsing a list at line 1 column 4"},
    };
    for (const Case& c : cases) {
        DagsterProject project({{tables_path, provider_module}});
        project.set_option("QPDG022", "approved_loader_boundaries", c.value);
        FamilyAnswer answer = project.run("QPDG022", tables_path);
        // The pointer refers into answer, which is why the result is kept in a variable.
        const auto* error = std::get_if<FamilyError>(&answer);
        // Leaves the test on failure, so the next line cannot dereference null.
        ASSERT_NE(error, nullptr) << c.value;
        EXPECT_EQ(error->message, c.error);
        // The same project, still holding the bad value, must give findings for another rule: the
        // option error stays with QPDG022.
        EXPECT_TRUE(std::holds_alternative<NativeFindings>(project.run("QPDG001", tables_path)));
    }
    // Whitespace around the list is accepted, and the entries come back unfiltered, with order,
    // empty names and duplicates kept.
    EXPECT_EQ(dagster::parse_approved_loader_boundaries(" [\"a\", \"\", \"a\"]\n"), (Names{"a", "", "a"}));
}

TEST(DagsterLoaderBoundary, UnlistedUnitFallsBackToItsOwnModuleLevelCalls) {
    auto facts = parse_python("import subprocess as sp\nsp.run()\n\n\ndef f():\n    sp.run()\nrequests.get('x')\n");
    NativeRuleContext context;
    context.root_kind = configuration::RootKind::Runtime;
    context.unit_path = "src/pkg/defs/jobs/x.py";
    context.relative_parts = {"defs", "jobs", "x.py"};
    context.source_root_name = "pkg";
    // The last field of the input is left empty, so the rule has no project to follow and must
    // work from the facts of this one module.
    FamilyAnswer answer = run_dagster_rules(NativeRuleInput{*facts, context, {}}, "QPDG022");
    const auto* findings = std::get_if<NativeFindings>(&answer);
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(*findings, (NativeFindings{new_native_finding("QPDG022", 2, 0), new_native_finding("QPDG022", 7, 0)}));
}

TEST(DagsterLoaderBoundary, CallTargetsResolveThroughImports) {
    struct Case {
        std::string source;
        Names expected;
    };
    // An alias is replaced by the imported name, so sp.run becomes subprocess.run. "import
    // os.path" binds os, and path must not appear twice in the result. A name without an import
    // stays as written, and the dot of a relative import is dropped.
    const std::vector<Case> cases{
        {"from pkg.resources import loading\nloading.fetch()\n", {"pkg", "resources", "loading", "fetch"}},
        {"import subprocess as sp\nsp.run()\n", {"subprocess", "run"}},
        {"import os.path\nos.path.join()\n", {"os", "path", "join"}},
        {"helper()\n", {"helper"}},
        {"from . import sibling\nsibling.go()\n", {"sibling", "go"}},
    };
    for (const Case& c : cases) {
        auto facts = parse_python(c.source);
        const auto calls = dagster::read_calls(*facts);
        // Must come before calls.front(), which is undefined on an empty vector.
        ASSERT_FALSE(calls.empty()) << c.source;
        EXPECT_EQ(dagster::resolve_call_target(calls.front(), dagster::read_imports(*facts)), c.expected) << c.source;
    }
}

TEST(DagsterLoaderBoundary, ExternalDiscoveryTargets) {
    // The library has to be known as well as the function: connect counts for snowflake.connector
    // but not for mylib or on its own. An empty name must give false, not read a first part.
    const std::vector<std::pair<Names, bool>> cases{
        {{"subprocess", "run"}, true},
        {{"urllib", "request", "urlopen"}, true},
        {{"os", "systemd"}, true},
        {{"sqlalchemy", "create_engine"}, true},
        {{"snowflake", "connector", "connect"}, true},
        {{"asyncpg", "create_pool"}, true},
        {{"os", "path", "join"}, false},
        {{"duckdb", "sql"}, false},
        {{"mylib", "connect"}, false},
        {{"connect"}, false},
        {{}, false},
    };
    for (const auto& [parts, expected] : cases) {
        EXPECT_EQ(dagster::is_external_discovery_target(parts), expected) << ::testing::PrintToString(parts);
    }
}

}  // namespace
}  // namespace quorv::python_rules::testing
