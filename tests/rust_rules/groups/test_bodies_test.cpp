/*
 * Table-driven tests feed small Rust sources to check_test_bodies and compare the finding lines,
 * each made of a rule code, a source line and a message, with an expected list. Most sources come
 * from one passing test, well_formed, with a piece of text swapped, so a row's findings stem from
 * that swap. The first table covers names, branches, assertions, the case loop and file kinds; the
 * second covers the test_cases table and the type its elements are built from. Both send each row
 * through GroupRun under one fixed path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// Lets the default of BodyCase::kind name the enumerator without its enum.
constexpr RustFileKind test_module = RustFileKind::test_module;

// A test that satisfies every rule of the group; cases break one thing each.
constexpr const char* well_formed =
    "use super::test_types::LoginTestCase;\n"
    "#[test]\n"
    "fn given_user_when_login_then_session() {\n"
    "    let test_cases = [LoginTestCase { description: \"a\", expected_total: 1 }];\n"
    "    for test_case in test_cases {\n"
    "        assert_eq!(run(&test_case), test_case.expected_total, \"{}\", test_case.description);\n"
    "    }\n"
    "}\n";

// Returns a changed copy, so calls can be nested to make two edits in one row. If `from` does not
// occur, the text comes back unchanged and nothing signals it, so a fragment must match
// well_formed exactly, indentation and newlines included; otherwise the row examines the
// unmodified test.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // The first match decides what is edited, so rows pick fragments by their punctuation:
    // `LoginTestCase;` hits the use line, `[LoginTestCase` the array element.
    const std::size_t at = text.find(from);
    // The npos check is needed because std::string::replace throws std::out_of_range for a
    // position beyond the end.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Rows are aggregate-initialised, so the order of these fields is the order of the values in each
// row.
struct BodyCase {
    const char* description;
    std::string source;
    // Compared as a whole vector: a finding in a different position fails the row just as a
    // missing one does.
    Lines expected;
    // Kept last and defaulted so that a row names a kind only when it examines something other
    // than a test module.
    RustFileKind kind = test_module;
};

// In well_formed the use line is 1, #[test] 2, the fn 3, the test_cases binding 4 and the loop 5.
// Findings about the test as a whole carry 3, the fn line and not the attribute's, while RST104
// carries the line of the branch itself.
TEST(RustTestBodies, OneShapeForEveryTest) {
    const std::string w = well_formed;
    const std::string loop = "    for test_case in test_cases {\n";
    // A test with no assertion yields RST404 alone, because the message rules RST407 and RST414
    // speak up only once there is an assertion to look at. An expected_ field counts through a
    // name, as in `case.expected_total`, even inside a nested call, but not through `cases[0]`.
    // RST420 wants exactly one path: a second loop over test_cases makes 2, a loop over
    // `cases.iter()` makes 0, and one run_cases call counts as the single path.
    const BodyCase cases[] = {
        {"the well-formed test", w, {}},
        {"a name without the contract",
         replaced(w, "given_user_when_login_then_session", "parses_numbers"),
         {"RST302 3 test name parses_numbers does not follow the naming contract"}},
        {"the order of when and then is free",
         replaced(w, "given_user_when_login_then_session", "given_input_then_output_when_parsed"),
         {}},
        {"without then",
         replaced(w, "given_user_when_login_then_session", "given_input_when_parsed"),
         {"RST302 3 test name given_input_when_parsed does not follow the naming contract"}},
        {"an if and an else if, a match in a closure",
         replaced(w, loop,
                  "    if flag { a }\n    else if other { b } else { c }\n    let f = || match x { _ => 1 };\n" + loop),
         {"RST104 5 test code contains an if branch", "RST104 6 test code contains an if branch",
          "RST104 7 test code contains a match expression"}},
        {"loops and while loops, for loops and let else pass",
         replaced(w, loop,
                  "    'outer: loop { break; }\n    while let Some(x) = it.next() {}\n"
                  "    let Some(y) = z else { return };\n" +
                      loop),
         {"RST104 5 test code contains a bare loop", "RST104 6 test code contains a while loop"}},
        {"a runtime's test attribute is no test", "#[runtime::test]\nasync fn run() {}\n", {}},
        {"functions without the test attribute are not examined", "fn build() { match x { _ => {} } }\n", {}},
        {"no assertion",
         replaced(w,
                  "        assert_eq!(run(&test_case), test_case.expected_total, \"{}\", "
                  "test_case.description);\n",
                  "        run(&test_case);\n"),
         {"RST404 3 test contains no assertion against an expected_ field"}},
        {"an assertion without expected fields or description",
         replaced(w, "assert_eq!(run(&test_case), test_case.expected_total, \"{}\", test_case.description);",
                  "assert!(ok);"),
         {"RST404 3 assertions never reference an expected_ field",
          "RST407 3 assertion messages never include the case description",
          "RST414 3 case identity does not come from test_case.description"}},
        {"members through method calls and nested groups count",
         replaced(w, "assert_eq!(run(&test_case), test_case.expected_total, \"{}\", test_case.description);",
                  "std::assert!(check(case.expected_total), \"{}\", self.description());"),
         {}},
        {"an indexed access or a bare name does not count",
         replaced(w, "assert_eq!(run(&test_case), test_case.expected_total, \"{}\", test_case.description);",
                  "assert_eq!(x, cases[0].expected_total, \"{}\", description);"),
         {"RST404 3 assertions never reference an expected_ field",
          "RST407 3 assertion messages never include the case description",
          "RST414 3 case identity does not come from test_case.description"}},
        {"two case loops",
         replaced(w, "    }\n}\n", "    }\n    for test_case in &test_cases {}\n}\n"),
         {"RST420 3 test executes its cases through 2 paths"}},
        {"a run_cases call instead of the loop",
         replaced(replaced(w, loop, "    _helpers::run_cases(&test_cases, |test_case| {\n"), "    }\n}\n",
                  "    });\n}\n"),
         {}},
        {"a loop over other cases is no executor",
         replaced(w, "in test_cases", "in cases.iter()"),
         {"RST420 3 test executes its cases through 0 paths"}},
        {"a helpers file checks every function for branches only",
         "fn build() { loop { break; } }\nfn other() { for x in y {} }\n",
         {"RST104 1 test code contains a bare loop"},
         RustFileKind::test_helpers_file},
        {"harness files yield nothing", "#[test]\nfn bad() { if x {} }\n", {}, RustFileKind::test_harness},
        {"test types files yield nothing", "#[test]\nfn bad() { if x {} }\n", {}, RustFileKind::test_types_file},
    };
    const GroupRun run;
    // EXPECT_EQ does not stop the loop, so the remaining rows still run after a failure, and the
    // streamed description tells which row failed.
    for (const BodyCase& c : cases)
        EXPECT_EQ(run(check_test_bodies, source_file("crates/app/tests/login/cases.rs", c.source), c.kind, false),
                  c.expected)
            << c.description;
}

TEST(RustTestBodies, TestCaseTablesAreInlineTypedAndLocal) {
    const std::string w = well_formed;
    // Must equal the binding line of well_formed character for character, because replaced looks
    // it up as text.
    const std::string table = "    let test_cases = [LoginTestCase { description: \"a\", expected_total: 1 }];\n";
    // Two rules judge the element type separately. RST403 looks at the name: LoginCase fails,
    // while a bare TestCase passes. RST413 looks at the origin: an import by name or a path
    // through test_types passes, a glob does not. `Case` has neither and draws both. A
    // destructuring loop has no single name to print, so its messages contain an empty one,
    // visible as the double space in "binds  instead". When test_cases is bound twice, the later
    // binding is judged.
    const BodyCase cases[] = {
        {"no binding",
         replaced(replaced(w, table, ""), "in test_cases", "in cases"),
         {"RST401 3 test declares no test_cases binding",
          "RST405 3 test has no local test_cases parametrization binding",
          "RST420 3 test executes its cases through 0 paths"}},
        {"an empty array",
         replaced(w, table, "    let test_cases: [LoginTestCase; 0] = [];\n"),
         {"RST411 4 test_cases must be a visible non-empty array literal"}},
        {"a vector macro",
         replaced(w, table, "    let test_cases = vec![LoginTestCase { a: 1 }];\n"),
         {"RST408 4 test_cases values are not an inline array literal"}},
        {"no initialiser",
         replaced(w, table, "    let test_cases;\n"),
         {"RST408 4 test_cases values are not an inline array literal"}},
        {"a borrowed array literal", replaced(w, "= [LoginTestCase", "= &[LoginTestCase"), {}},
        {"the later binding counts",
         replaced(w, table, "    let test_cases = vec![];\n    let mut test_cases = [LoginTestCase { a: 1 }];\n"),
         {}},
        {"a loop binding another name",
         replaced(w, "for test_case in test_cases", "for case in &test_cases"),
         {"RST402 5 case loop binds case", "RST406 5 case executor binds case instead of test_case"}},
        {"a destructuring loop binds no name",
         replaced(w, "for test_case in test_cases", "for (index, test_case) in test_cases.iter().enumerate()"),
         {"RST402 5 case loop binds ", "RST406 5 case executor binds  instead of test_case"}},
        {"a tuple element",
         replaced(w, "[LoginTestCase { description: \"a\", expected_total: 1 }]", "[\n        (\"a\", 1),\n    ]"),
         {"RST412 5 test case is not a named struct literal"}},
        {"a glob import does not own the type",
         replaced(w, "test_types::LoginTestCase;", "test_types::*;"),
         {"RST413 4 test case constructor is not owned by local test_types"}},
        {"a path through test_types",
         replaced(replaced(w, "use super::test_types::LoginTestCase;\n", ""), "[LoginTestCase",
                  "[test_types::LoginTestCase"),
         {}},
        {"an imported type of another name",
         replaced(replaced(w, "LoginTestCase;", "LoginCase;"), "[LoginTestCase", "[LoginCase"),
         {"RST403 4 test case constructor does not name a TestCase type"}},
        {"a local struct",
         replaced(w, "[LoginTestCase", "[Case"),
         {"RST403 4 test case constructor does not name a TestCase type",
          "RST413 4 test case constructor is not owned by local test_types"}},
        {"a renaming import brings the type's own name",
         replaced(w, "test_types::LoginTestCase;", "test_types::{LoginTestCase as Login, Other};"),
         {}},
        {"a struct named exactly TestCase",
         replaced(replaced(w, "LoginTestCase;", "TestCase;"), "[LoginTestCase", "[TestCase"),
         {}},
    };
    const GroupRun run;
    // No row here sets a kind, so the source text is the only thing that differs between runs.
    for (const BodyCase& c : cases)
        EXPECT_EQ(run(check_test_bodies, source_file("crates/app/tests/login/cases.rs", c.source), c.kind, false),
                  c.expected)
            << c.description;
}

}  // namespace
}  // namespace quorv::rust_rules
