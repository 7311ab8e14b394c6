/*
 * Exercises run_test_rules on snippets posing as files of a Python test tree, then checks
 * is_given_when_then_test_name on its own. test_context supplies the unit path and prepared
 * answers about the _test_types.py beside it, answer runs one rule, and positions reduces the
 * findings to line and column. Two tables pair faulty modules with corrected ones, the first for
 * rules about a module and the second for rules about single test functions. The other tests cover
 * missing answers, support files, runtime files and refused codes.
 */
#include "python_rules/families/testing.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python_rules/families/testing_parametrize.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

// Holds no message, so the tables compare places only. The test for __init__.py compares one
// complete finding, text included.
struct At {
    std::uint32_t line;
    std::uint32_t column;
    friend bool operator==(const At&, const At&) = default;
};

// Must remain beside At, in its namespace, for GoogleTest to find it when a comparison fails.
void PrintTo(const At& at, std::ostream* out) { *out << at.line << ":" << at.column; }

// The local _test_types.py of a unit: whether it exists and the dataclasses it declares.
struct LocalTypes {
    bool exists = true;
    // Matches the type used by good_module and good_arguments, so a context built with defaults
    // accepts their cases as local.
    std::vector<std::string> dataclasses{"InvoiceCase"};
};

// Fills in both facts about the local types module in advance. A test that needs them unanswered
// has to build its context by hand.
NativeRuleContext test_context(const std::string& unit_path, const LocalTypes& local = {},
                               configuration::RootKind root_kind = configuration::RootKind::Test) {
    NativeRuleContext context;
    context.root_kind = root_kind;
    context.unit_path = unit_path;
    // Replaces the file name, so tests/unit/test_pay.py gives tests/unit/_test_types.py. unit_path
    // needs a slash: without one rfind returns npos and the whole name would be kept as the
    // directory.
    const std::string types = unit_path.substr(0, unit_path.rfind('/')) + "/_test_types.py";
    // Answers are lists of strings, so a yes or no is stored as a list with the single word true
    // or false.
    context.repository_facts[repository_fact_key(RepositoryQueryKind::IsFile, types, "")] = {local.exists ? "true"
                                                                                                          : "false"};
    context.repository_facts[repository_fact_key(RepositoryQueryKind::Dataclasses, types, "")] = local.dataclasses;
    return context;
}

FamilyAnswer answer(const std::string& code, const std::string& source, const NativeRuleContext& context) {
    auto facts = testing::parse_python(source);
    // A snippet that fails to parse becomes an error and not a findings list, so positions records
    // a failure and the mistake does not pass for silence.
    if (!facts) return FamilyError{"snippet did not parse"};
    return run_test_rules(NativeRuleInput{*facts, context, {}}, code);
}

std::vector<At> positions(const std::string& code, const std::string& source, const NativeRuleContext& context) {
    FamilyAnswer found = answer(code, source, context);
    const auto* findings = std::get_if<NativeFindings>(&found);
    if (findings == nullptr) {
        // Records the failure without ending the test, and the empty list returned next keeps the
        // null pointer from being used.
        ADD_FAILURE() << code << " gave no findings list";
        return {};
    }
    std::vector<At> seen;
    for (const NativeFinding& finding : *findings) {
        // These fields are absent from At and would go unnoticed if they were not checked before
        // the finding is reduced to its position.
        EXPECT_EQ(finding.code, code);
        EXPECT_FALSE(finding.path.has_value());
        EXPECT_FALSE(finding.remediation.has_value());
        seen.push_back({finding.line, finding.column});
    }
    return seen;
}

// A test module every per-test and module rule accepts.
const std::string good_module =
    "import pytest\n"
    "\n"
    "from tests.unit._test_types import InvoiceCase\n"
    "\n"
    "_LIMIT = 3\n"
    "\n"
    "\n"
    "@pytest.mark.parametrize(\n"
    "    \"test_case\",\n"
    "    [InvoiceCase(description=\"one\", expected_total=1)],\n"
    "    ids=lambda case: case.description,\n"
    ")\n"
    "def test_given_invoice_when_paying_then_total(test_case: InvoiceCase) -> None:\n"
    "    assert pay(test_case) == test_case.expected_total\n";

// A test whose decorator and signature are given; the body asserts the expected field.
std::string parametrized(const std::string& decorator, const std::string& signature = "test_case: InvoiceCase") {
    return "import pytest\nfrom tests.unit._test_types import InvoiceCase\n@pytest.mark.parametrize(" + decorator +
           ")\ndef test_given_a_when_b_then_c(" + signature + ") -> None:\n    assert test_case.expected_total\n";
}

// Satisfies the rules about names, values and ids together, so a row can spoil one part and use
// this as its corrected form. Like good_module it must be defined before the tables that copy it.
const std::string good_arguments = "\"test_case\", [InvoiceCase()], ids=lambda case: case.description";

// unit_path belongs to the case because the file name decides which rules apply, as with
// conftest.py or _test_types.py.
struct RuleCase {
    std::string code;
    std::string unit_path;
    std::string source;
    std::vector<At> expected;
    // The same module with the fault removed.
    std::string corrected;
};

const std::vector<RuleCase> module_cases{
    {"QFT103",
     "tests/unit/test_pay.py",
     "def build():\n    pass\n\ndef test_given_a_when_b_then_c():\n    pass\n",
     {{1, 0}},
     good_module},
    {"QFT104",
     "tests/unit/test_pay.py",
     "def test_given_a_when_b_then_c(x):\n    if x:\n        pass\n    y = 1 if x else 2\n"
     "def test_given_d_when_e_then_f(x):\n    match x:\n        case 1:\n            pass\n",
     {{2, 4}, {4, 8}, {6, 4}},
     good_module},
    {"QFT104",
     "tests/unit/helpers.py",
     "def build(x):\n    if x:\n        return 1\n    return 2\n",
     {{2, 4}},
     "def build(x):\n    return x\n"},
    {"QFT102",
     "tests/unit/conftest.py",
     "from .helpers import build\nimport os\ndef f():\n    from ..x import y\n",
     {{1, 0}, {4, 4}},
     "from tests.unit.helpers import build\nimport os\n"},
    {"QFT201",
     "tests/unit/_test_types.py",
     "from dataclasses import dataclass\n@dataclass\nclass Case:\n    descriptions: str\n    expected_total: int\n",
     {{3, 0}},
     "from dataclasses import dataclass\n@dataclass\nclass Case:\n    description: str\n"},
    {"QFT202",
     "tests/unit/_test_types.py",
     "from dataclasses import dataclass\n@dataclass\nclass Case:\n    description: str\n    expected: int\n",
     {{3, 0}},
     "from dataclasses import dataclass\n@dataclass\nclass Case:\n    expected_total: int\n"},
    {"QFT203",
     "tests/unit/test_pay.py",
     "from tests.other._test_types import Case\nfrom tests.unit._test_types import Mine\nfrom ._test_types import Rel\n"
     "def f():\n    from tests.other._test_types import Nested\n",
     {{1, 0}},
     good_module},
    {"QFT105",
     "tests/unit/test_pay.py",
     "def test_given_a_when_b_then_c():\n    pass\n_LIMIT = 3\n",
     {{3, 0}},
     good_module},
    {"QFT106",
     "tests/unit/conftest.py",
     "rows = [y for x in grid for y in x]\n",
     {{1, 7}},
     "rows = [x for x in grid]\n"},
    {"QFT204", "tests/unit/test_pay.py", good_module, {}, good_module},
    {"QFT205",
     "tests/unit/scenario_models.py",
     "from dataclasses import dataclass\n\ndef build():\n    pass\n\n@dataclass\nclass Scenario:\n    name: str\n",
     {{3, 0}},
     "from dataclasses import dataclass\n\n@dataclass\nclass Scenario:\n    name: str\n"},
    {"QFT301", "tests/unit/check_pay.py", "", {{0, 0}}, ""},
};

TEST(TestsFamily, ModuleRulesReportTheirFactsAndAreSilentOnTheCorrectedTwin) {
    for (const RuleCase& test : module_cases) {
        SCOPED_TRACE(test.code + " " + test.unit_path);
        EXPECT_EQ(positions(test.code, test.source, test_context(test.unit_path)), test.expected);
        // The fault in the QFT301 row is the file name check_pay.py, so its corrected twin is the
        // same empty source under a proper name. The other rows keep their path.
        const std::string corrected_path =
            test.code == "QFT301" ? std::string("tests/unit/test_pay.py") : test.unit_path;
        EXPECT_EQ(positions(test.code, test.corrected, test_context(corrected_path)), std::vector<At>{});
    }
}

TEST(TestsFamily, InitModuleMustBeEmptyOrDocstringOnly) {
    const NativeRuleContext context = test_context("tests/unit/__init__.py");
    const FamilyAnswer reported = answer("QFT101", "import os\n", context);
    ASSERT_TRUE(std::holds_alternative<NativeFindings>(reported));
    // Compares the whole finding because positions would drop the message. The two nullopt entries
    // are the unset optional fields and the zeros are line and column.
    EXPECT_EQ(
        std::get<NativeFindings>(reported),
        (NativeFindings{{"QFT101", "__init__.py must be empty or docstring-only", std::nullopt, std::nullopt, 0, 0}}));
    EXPECT_EQ(positions("QFT101", "\"\"\"Unit tests.\"\"\"\n", context), std::vector<At>{});
    // An empty file and one holding just a docstring both pass; the import in the first check is
    // what gets reported.
    EXPECT_EQ(positions("QFT101", "", context), std::vector<At>{});
    // Only the package module is held to it.
    EXPECT_EQ(positions("QFT101", "import os\n", test_context("tests/unit/test_pay.py")), std::vector<At>{});
}

TEST(TestsFamily, MissingLocalTestTypesIsReportedOncePerTestModule) {
    // The list of dataclasses is emptied too, so the prepared answers do not contradict each
    // other.
    const LocalTypes missing{false, {}};
    EXPECT_EQ(positions("QFT204", good_module, test_context("tests/unit/test_pay.py", missing)),
              (std::vector<At>{{0, 0}}));
    // An unanswered query reads as missing.
    NativeRuleContext unanswered;
    // Built by hand because test_context would store an answer. The rule must treat the absence of
    // an answer like a plain false and report at 0:0.
    unanswered.root_kind = configuration::RootKind::Test;
    unanswered.unit_path = "tests/unit/test_pay.py";
    EXPECT_EQ(positions("QFT204", good_module, unanswered), (std::vector<At>{{0, 0}}));
    // conftest.py is no test module, so the same missing types file is not reported for it.
    EXPECT_EQ(positions("QFT204", "", test_context("tests/unit/conftest.py", missing)), std::vector<At>{});
}

TEST(TestsFamily, SupportFilesAreSkippedWhereTheRuleSaysSo) {
    const std::string source =
        "def build():\n    if x:\n        pass\n"
        "def test_given_a_when_b_then_c():\n    pass\n_LIMIT = 3\nrows = [y for x in g for y in x]\n";
    // With the types module missing QFT204 would have something to report, so its silence below
    // shows that support files are skipped.
    const LocalTypes missing{false, {}};
    for (const char* file : {"__init__.py", "conftest.py", "_test_types.py", "helpers.py", "_test_helpers.py"}) {
        SCOPED_TRACE(file);
        const NativeRuleContext context = test_context(std::string("tests/unit/") + file, missing);
        for (const char* code : {"QFT103", "QFT105", "QFT204", "QFT301", "QFT302", "QFT401"}) {
            EXPECT_EQ(positions(code, source, context), std::vector<At>{}) << code;
        }
        // The counterpart to the skipped codes: QFT106 still reports the comprehension in each of
        // the five files.
        EXPECT_EQ(positions("QFT106", source, context), (std::vector<At>{{7, 7}}));
    }
    // Helper modules answer the conditional rule for the whole module; the other support files not at all.
    EXPECT_EQ(positions("QFT104", source, test_context("tests/unit/_test_helpers.py")), (std::vector<At>{{2, 4}}));
    // conftest.py is not judged at all by this rule. In test_pay.py only test functions are, and
    // the if belongs to build, so that file is silent as well.
    EXPECT_EQ(positions("QFT104", source, test_context("tests/unit/conftest.py")), std::vector<At>{});
    EXPECT_EQ(positions("QFT104", source, test_context("tests/unit/test_pay.py")), std::vector<At>{});
}

TEST(TestsFamily, CodesOfOtherFamiliesAreRefusedAndRuntimeFilesGetNothing) {
    // Besides other prefixes and wrong lengths the list holds QFT409 and QFT410, which lie between
    // codes this family answers. A check by numeric range would wrongly accept them.
    for (const char* code : {"QFT409", "QFT410", "QFT999", "QFT40", "QFT4011", "QFA001", "QFR001"}) {
        EXPECT_TRUE(is_not_mine(answer(code, good_module, test_context("tests/unit/test_pay.py")))) << code;
    }
    // The path lies outside the tests and the types module is marked missing, so QFT204 would have
    // cause to report if the root kind were not considered.
    const NativeRuleContext runtime =
        test_context("src/billing/check.py", {false, {}}, configuration::RootKind::Runtime);
    for (const char* code : {"QFT001", "QFT101", "QFT103", "QFT204", "QFT301", "QFT302", "QFT401", "QFT413"}) {
        const FamilyAnswer answered = answer(code, "def build():\n    pass\n", runtime);
        // A runtime file must get an empty findings list and not a refusal. The assertion is fatal
        // because std::get on the next line throws if the variant holds something else.
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(answered)) << code;
        EXPECT_TRUE(std::get<NativeFindings>(answered).empty()) << code;
    }
    // Layout codes stay with this family even when the layout checks leave them unanswered.
    EXPECT_FALSE(is_not_mine(answer("QFT001", good_module, test_context("tests/unit/test_pay.py"))));
}

// Findings about the test as a whole point at its def line, which is 4 for parametrized sources.
// QFT412 and QFT413 point at the single case instead. In the QFT413 row types.InvoiceCase() starts
// at column 39, the dict at 60, OtherCase() at 64 and make() at 77; the dict is missing from the
// findings because QFT412 covers it. QFT408 objects to the bare name CASES but accepts a
// comprehension over it.
const std::vector<RuleCase> test_function_cases{
    {"QFT302", "tests/unit/test_pay.py", "def test_cart_total():\n    pass\n", {{1, 0}}, good_module},
    {"QFT401",
     "tests/unit/test_pay.py",
     "@pytest.mark.slow\ndef test_given_a_when_b_then_c():\n    pass\n",
     {{2, 0}},
     good_module},
    {"QFT402",
     "tests/unit/test_pay.py",
     parametrized(good_arguments, "case: InvoiceCase"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT403",
     "tests/unit/test_pay.py",
     parametrized(good_arguments, "test_case: OtherCase"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT403",
     "tests/unit/test_pay.py",
     parametrized(good_arguments, "test_case"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT404",
     "tests/unit/test_pay.py",
     "@pytest.mark.parametrize(\"test_case\", [])\ndef test_given_a_when_b_then_c(test_case):\n"
     "    assert test_case.expected\n",
     {{2, 0}},
     parametrized(good_arguments)},
    {"QFT405", "tests/unit/test_pay.py", parametrized("\"test_case\""), {{4, 0}}, parametrized(good_arguments)},
    {"QFT406",
     "tests/unit/test_pay.py",
     parametrized("\"test_case, total\", [InvoiceCase()], ids=lambda case: case.description"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT407",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", [InvoiceCase()]"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT408",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", CASES, ids=lambda case: case.description"),
     {{4, 0}},
     parametrized("\"test_case\", [c for c in CASES], ids=lambda case: case.description")},
    {"QFT411",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", (), ids=lambda case: case.description"),
     {{4, 0}},
     parametrized(good_arguments)},
    {"QFT412",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", [{\"a\": 1}, InvoiceCase(), {}], ids=lambda case: case.description"),
     {{3, 39}, {3, 64}},
     parametrized(good_arguments)},
    {"QFT413",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", [types.InvoiceCase(), {}, OtherCase(), make()], ids=lambda case: case.description"),
     {{3, 39}, {3, 64}, {3, 77}},
     parametrized(good_arguments)},
    {"QFT414",
     "tests/unit/test_pay.py",
     parametrized("\"test_case\", [InvoiceCase()], ids=str"),
     {{4, 0}},
     parametrized(good_arguments)},
};

TEST(TestsFamily, PerTestRulesReportTheirTestAndAreSilentOnTheCorrectedTwin) {
    for (const RuleCase& test : test_function_cases) {
        // The code alone would not identify a row, as QFT403 appears twice: once with another type
        // and once with no annotation.
        SCOPED_TRACE(test.code + "\n" + test.source);
        EXPECT_EQ(positions(test.code, test.source, test_context(test.unit_path)), test.expected);
        EXPECT_EQ(positions(test.code, test.corrected, test_context(test.unit_path)), std::vector<At>{});
    }
}

TEST(TestsFamily, ArgumentRulesNeedNamesAndValues) {
    // The decorator has a name but no values. That fault belongs to QFT405, so the rules listed
    // here must stay silent and not report the same test again.
    const std::string names_only = parametrized("\"names\"", "other");
    for (const char* code : {"QFT406", "QFT407", "QFT408", "QFT411", "QFT412", "QFT413", "QFT414"}) {
        EXPECT_EQ(positions(code, names_only, test_context("tests/unit/test_pay.py")), std::vector<At>{}) << code;
    }
    // Values from elsewhere: neither the cases nor the ids can be judged.
    const std::string elsewhere = parametrized("\"test_case\", CASES, ids=str");
    // QFT408 is left out on purpose, since it does report a bare name in place of a list. QFT414
    // is included: ids=str is a fault with listed cases but is not judged here.
    for (const char* code : {"QFT411", "QFT412", "QFT413", "QFT414"}) {
        EXPECT_EQ(positions(code, elsewhere, test_context("tests/unit/test_pay.py")), std::vector<At>{}) << code;
    }
    // A test without parametrize is judged only on its name and the missing decorator.
    const std::string plain = "def test_given_a_when_b_then_c(x):\n    pass\n";
    // QFT401 is the code that reports a missing decorator, so it is not in this list.
    for (const char* code : {"QFT402", "QFT403", "QFT404", "QFT405", "QFT407", "QFT413"}) {
        EXPECT_EQ(positions(code, plain, test_context("tests/unit/test_pay.py")), std::vector<At>{}) << code;
    }
}

// A case is local when its name, traced back through the import, is a dataclass of the
// _test_types.py in the test's own directory. The name used in the snippet is Case throughout, so
// only the import line and the prepared facts decide.
TEST(TestsFamily, LocalTestCaseTypesComeFromTheOwnTestTypesModule) {
    struct Case {
        std::string imports;
        LocalTypes local;
        std::vector<At> expected;
    };
    const std::string cases = "[Case()], ids=lambda case: case.description";
    const std::vector<Case> table{
        // Imported under an alias from the own module.
        {"from tests.unit._test_types import InvoiceCase as Case\n", {}, {}},
        // The same name from another directory's module.
        {"from tests.other._test_types import InvoiceCase as Case\n", {}, {{3, 39}}},
        // Imported from the own module but not one of its dataclasses.
        {"from tests.unit._test_types import Case\n", {}, {{3, 39}}},
        // No local _test_types.py: every case is foreign.
        {"from tests.unit._test_types import InvoiceCase as Case\n", {false, {}}, {{3, 39}}},
    };
    for (const Case& test : table) {
        SCOPED_TRACE(test.imports);
        const std::string source = "import pytest\n" + test.imports + "@pytest.mark.parametrize(\"test_case\", " +
                                   cases +
                                   ")\ndef test_given_a_when_b_then_c(test_case: Case) -> None:\n"
                                   "    assert test_case.expected_total\n";
        const NativeRuleContext context = test_context("tests/unit/test_pay.py", test.local);
        EXPECT_EQ(positions("QFT413", source, context), test.expected);
        // Both rules depend on the same origin of Case, so one expectation serves for both: QFT413
        // points at the case and QFT403 at the test whose annotation uses the type.
        const std::vector<At> at_test = test.expected.empty() ? std::vector<At>{} : std::vector<At>{{4, 0}};
        EXPECT_EQ(positions("QFT403", source, context), at_test);
    }
}

TEST(TestsFamily, GivenWhenThenNames) {
    struct Case {
        const char* name;
        bool passes;
    };
    // The three parts must appear in order and none may be empty, so a doubled underscore after
    // given or when fails, as does a name ending in then_. A second then is accepted as part of
    // the last section. The prefix is case-sensitive, so Test_ fails.
    const Case cases[] = {
        {"test_given_cart_when_paying_then_total", true},
        {"test_given_a_when_b_then_c", true},
        {"test_given_a_when_b_then_c_then_d", true},
        {"test_cart_total", false},
        {"test_given__when_b_then_c", false},
        {"test_given_a_when__then_c", false},
        {"test_given_a_when_b_then_", false},
        {"test_given_a_then_b_when_c", false},
        {"test_given_", false},
        {"Test_given_a_when_b_then_c", false},
    };
    // The name is streamed because the loop shares one assertion, and true against false would not
    // tell which entry failed.
    for (const Case& name : cases) EXPECT_EQ(is_given_when_then_test_name(name.name), name.passes) << name.name;
}

}  // namespace
}  // namespace quorv::python_rules
