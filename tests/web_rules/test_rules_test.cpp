/*
 * Runs the web policy over small in-memory modules and compares the test-rule findings, as printed
 * lines, with expected texts. A case names its modules, which test_module and source_module build
 * with a root role; expect_findings puts them into a fresh ModuleSet, calls the PolicyRun and
 * keeps the lines of the first module. The tests vary where the test file lies, which layout is
 * configured, which markers and titles it holds, and how a parameterized table is shaped. Lines
 * are compared whole and in order, so a changed message, position or sort order fails a case.
 */
#include <gtest/gtest.h>

#include "web_module_fixture.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// The codes selected for the runs below; a case can expect a new code once it is listed here. The
// parse finding QWP001 needs no selection, so a text that fails to parse still shows up as a
// mismatch in the module under test.
const std::vector<std::string> test_codes{"QWT001", "QWT002", "QWT201", "QWT202", "QWT302", "QWT401", "QWT402",
                                          "QWT403", "QWT404", "QWT405", "QWT406", "QWT410", "QWT411", "QWT412"};

// A test module of the tests root placed where its subject lives.
ModuleSpec test_module(std::string path, std::string text, std::vector<ResolvedImport> imports = {}) {
    // path is copied, not moved, because the next line still reads it.
    ModuleSpec spec{.path = path, .text = std::move(text), .root_role = "test", .imports = std::move(imports)};
    // Swaps the leading "tests/", six characters, for "src/": "tests/lib/auth/login.test.ts" takes
    // its library segments from "src/lib/auth/login.test.ts". Other paths leave library_path
    // unset, and ModuleSet falls back to the tested or own path.
    if (path.starts_with("tests/lib/")) spec.library_path = "src/" + path.substr(6);
    return spec;
}

ModuleSpec source_module(std::string path, std::string root_role = "root") {
    // The text is empty because the cases need such a module just for its path and role, as the
    // source that a test may belong to.
    return {.path = std::move(path), .text = "", .root_role = std::move(root_role)};
}

// modules needs at least one entry, because expect_findings reads the front to learn which path to
// keep.
struct TestCase {
    std::string name;
    // The module under test first; the findings of the others are not looked at.
    std::vector<ModuleSpec> modules;
    // Whole lines in the order the policy sorts them; an empty list means the module must pass
    // without a finding.
    std::vector<std::string> expected;
};

// Returned by value, so a test can change its own copy, as ColocatedLayout does with the layout.
PolicyRun test_rules_run() {
    PolicyRun run;
    run.selected = {test_codes.begin(), test_codes.end()};
    // Names the directory in which the "tooling" modules of the layout cases lie, so that
    // configuration and root role agree.
    run.configuration.tooling = {"scripts"};
    return run;
}

void expect_findings(const PolicyRun& run, const std::vector<TestCase>& cases) {
    for (const TestCase& entry : cases) {
        // A new set per case keeps the modules of one case from acting as source or owner for the
        // next.
        ModuleSet modules;
        for (const ModuleSpec& spec : entry.modules) modules.add(spec);
        std::vector<std::string> found;
        // The run sees all modules of the case, and the filter applies to its output. The colon
        // ends the match at the full path, so a longer path that starts alike is not taken for the
        // module under test.
        for (const std::string& line : run(modules))
            if (line.starts_with(entry.modules.front().path + ":")) found.push_back(line);
        // EXPECT rather than ASSERT lets the remaining cases run, and the name tells which one
        // failed.
        EXPECT_EQ(found, entry.expected) << entry.name;
    }
}

TEST(TestRules, MirroredLayoutAndSetupFiles) {
    // "_test" is passed over when the owner is looked up, so "tests/lib/auth/_test/login.test.ts"
    // belongs to "src/lib/auth", while a directory that is missing or holds just another test owns
    // nothing. The two setup cases share one text with a skipped test: at "tests/setup.ts" it
    // passes, at "tests/unit/setup.ts" it gives QWT001 and QWT002, both at 1:0 and so ordered by
    // code.
    const std::vector<TestCase> cases{
        {"beneath the subject's directory, through _test",
         {test_module("tests/lib/auth/_test/login.test.ts", ""), source_module("src/lib/auth/login.ts")},
         {}},
        {"a directory without source",
         {test_module("tests/lib/billing/pay.test.ts", ""), source_module("src/lib/auth/login.ts")},
         {"tests/lib/billing/pay.test.ts:1:0 QWT002 test is outside its configured source owner"}},
        {"a directory holding only tests",
         {test_module("tests/lib/auth/login.test.ts", ""), test_module("src/lib/auth/other.test.ts", "")},
         {"tests/lib/auth/login.test.ts:1:0 QWT002 test is outside its configured source owner"}},
        {"outside every tests root",
         {test_module("e2e/pay.test.ts", ""), source_module("src/pay.ts")},
         {"e2e/pay.test.ts:1:0 QWT002 test is outside its configured source owner"}},
        {"mirroring a tooling directory",
         {test_module("tests/build/run.test.ts", ""), source_module("scripts/build/run.ts", "tooling")},
         {}},
        {"directly in the tests root, with tooling source",
         {test_module("tests/run.test.ts", ""), source_module("scripts/run.ts", "tooling")},
         {}},
        {"directly in the tests root, with runtime source only",
         {test_module("tests/run.test.ts", ""), source_module("src/run.ts")},
         {"tests/run.test.ts:1:0 QWT002 test is outside its configured source owner"}},
        {"a setup file directly in the tests root", {test_module("tests/setup.ts", "test.skip('a', () => {});")}, {}},
        {"a setup file deeper down",
         {test_module("tests/unit/setup.ts", "test.skip('a', () => {});")},
         {"tests/unit/setup.ts:1:0 QWT001 committed test is skipped or pending",
          "tests/unit/setup.ts:1:0 QWT002 test is outside its configured source owner"}},
    };
    expect_findings(test_rules_run(), cases);
}

TEST(TestRules, ColocatedLayout) {
    PolicyRun run = test_rules_run();
    run.configuration.test_layout = configuration::TestLayout::Colocated;
    ModuleSpec beside = test_module("src/lib/auth/login.test.ts", "");
    // Set by hand, since ModuleSet does not derive the subject from the path. The case without a
    // module beside it leaves this unset and gets QWT002.
    beside.tested = "src/lib/auth/login.ts";
    // The setup case has no subject and a skipped test, yet expects nothing: here the exemption
    // holds in a nested directory.
    const std::vector<TestCase> cases{
        {"beside its module", {beside, source_module("src/lib/auth/login.ts")}, {}},
        {"without a module beside it",
         {test_module("src/lib/auth/logout.test.ts", "")},
         {"src/lib/auth/logout.test.ts:1:0 QWT002 test is outside its configured source owner"}},
        {"a setup test", {test_module("src/lib/auth/setup.test.ts", "it.skip('a', () => {});")}, {}},
    };
    expect_findings(run, cases);
}

TEST(TestRules, SkippedTestsAndTitles) {
    const std::string path = "tests/lib/auth/login.test.ts";
    // Blank text with markers at fixed offsets. The replacements are as long as the spans they
    // replace (1, 25 and 13 characters), so the text stays 400 long and no offset shifts.
    std::string markers(400, ' ');
    markers.replace(100, 1, "\n");
    markers.replace(120, 25, "test.skip('a', () => {});");
    // A second marker further on shows that the module gets one finding, placed at the earliest.
    markers.replace(300, 13, "it.todo('b');");
    const std::vector<TestCase> cases{
        {"the earliest marker",
         {test_module(path, markers), source_module("src/lib/auth/login.ts")},
         {path + ":2:19 QWT001 committed test is skipped or pending"}},
        {"markers in comments and strings",
         {test_module(path, "// it.skip(\n/* test.todo( */\nconst a = 'describe.skip(';"),
          source_module("src/lib/auth/login.ts")},
         {}},
        {"titles stating given, when and then",
         {test_module(path,
                      "it('given a user when saving then stored', () => {});\n"
                      "it('Given a user when saving then stored', () => {});"),
          source_module("src/lib/auth/login.ts")},
         {path + ":2:0 QWT302 test name 'Given a user when saving then stored' does not express given/when/then"}},
    };
    expect_findings(test_rules_run(), cases);
}

TEST(TestRules, ParameterizedTestShapes) {
    const std::string path = "tests/lib/auth/login.test.ts";
    const std::string local_case = "interface Case { readonly description: string; readonly expectedTotal: number }\n";
    // The defaults give a table without findings, so a row overrides just the part it breaks.
    const auto table = [](std::string cases, std::string title = "'$description'", std::string parameter = "testCase",
                          std::string body = "expect(total(testCase)).toBe(testCase.expectedTotal);") {
        // Doubled braces print as single ones in fmt, so the body ends up between the braces of
        // the callback.
        return fmt::format("it.each<readonly Case[]>({})({}, ({}) => {{ {} }});", cases, title, parameter, body);
    };
    const std::string cases = "[{ description: 'a', expectedTotal: 1 }]";
    const std::string at = path + ":2:0 ";
    const ModuleSpec subject = source_module("src/lib/auth/login.ts");
    const std::string import_case = "import type { Case } from './_test/cases';\n";
    // Both imports answer the same specifier and differ in the resolved path alone, so the outcome
    // of the two import rows rests on resolution, not on the source text.
    const ResolvedImport own_cases{"./_test/cases", "tests/lib/auth/_test/cases.ts"};
    const ResolvedImport other_cases{"./_test/cases", "tests/lib/billing/_test/cases.ts"};
    // Findings stand at the start of the it.each statement, even when the cause lies in the title
    // or body. The row with parameter "c" also asserts on c.expectedTotal and expects QWT402
    // alone. In the last row the if gives QWT405 and expectedTotal++ gives QWT410, while the
    // assertion still reads testCase.expectedTotal and so avoids QWT404.
    const std::vector<TestCase> rows{
        {"a well-shaped table", {test_module(path, local_case + table(cases)), subject}, {}},
        {"a case type imported from the owner's _test module",
         {test_module(path, import_case + table(cases), {own_cases}),
          test_module("tests/lib/auth/_test/cases.ts", "export " + local_case), subject},
         {}},
        {"a case type imported from another owner's _test module",
         {test_module(path, import_case + table(cases), {other_cases}),
          test_module("tests/lib/billing/_test/cases.ts", "export " + local_case), subject},
         {at + "QWT403 parameterized case type is not a local readonly interface"}},
        {"a case type with writable fields",
         {test_module(path, "interface Case { description: string; expected: number }\n" + table(cases)), subject},
         {at + "QWT403 parameterized case type is not a local readonly interface"}},
        {"a case type without description or expected field",
         {test_module(path, "interface Case { readonly name: string }\n" + table(cases)), subject},
         {at + "QWT201 parameterized case type lacks a description field",
          at + "QWT202 parameterized case type lacks an expected field"}},
        {"an empty inline array",
         {test_module(path, local_case + table("[]")), subject},
         {at + "QWT411 parameterized case array is empty"}},
        {"cases that are no objects",
         {test_module(path, local_case + table("[1]")), subject},
         {at + "QWT412 parameterized cases are not object values"}},
        {"cases from a variable",
         {test_module(path, local_case + table("rows")), subject},
         {at + "QWT401 parameterized cases are not an inline typed array"}},
        {"a callback parameter of another name",
         {test_module(path, local_case + table(cases, "'$description'", "c", "expect(c).toBe(c.expectedTotal);")),
          subject},
         {at + "QWT402 parameterized callback does not accept testCase"}},
        {"a title without $description",
         {test_module(path, local_case + table(cases, "'totals'")), subject},
         {at + "QWT406 parameterized title does not use $description"}},
        {"an assertion without an expected field",
         {test_module(path,
                      local_case + table(cases, "'$description'", "testCase", "expect(total(testCase)).toBe(1);")),
          subject},
         {at + "QWT404 parameterized assertion does not use a testCase.expected field"}},
        {"a branch and a mutation in the body",
         {test_module(path, local_case + table(cases, "'$description'", "testCase",
                                               "if (testCase.expectedTotal) testCase.expectedTotal++; "
                                               "expect(1).toBe(testCase.expectedTotal);")),
          subject},
         {at + "QWT405 test body contains outcome-dependent control flow",
          at + "QWT410 parameterized test mutates testCase data"}},
    };
    expect_findings(test_rules_run(), rows);
}

TEST(TestRules, RuntimeModulesGetNoTestFindings) {
    PolicyRun run = test_rules_run();
    ModuleSet modules;
    // Built without test_module, so the role stays the default "root"; the same marker gives
    // QWT001 in a test module. The output is compared unfiltered.
    modules.add({"src/lib/auth/login.ts", "it.skip('a', () => {});"});
    EXPECT_EQ(run(modules), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorv::web_rules
