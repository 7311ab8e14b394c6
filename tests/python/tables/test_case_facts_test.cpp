/*
 * Checks two tables about Python test modules: the facts gathered for each test function, and the
 * layout of the module's top-level statements. Small helpers parse a snippet and hand back copies
 * of the first test, its parametrize decorator or its rule case records, so most tests are tables
 * of snippets with expected fields. When a snippet yields nothing the helpers add a failure and
 * return an empty value, which lets the rest of the table run. Positions are line from 1 and
 * column from 0, counted in the complete generated source, including lines that a helper puts in
 * front.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/module_facts_fixture.hpp"
#include "python/tables/test_case_facts.hpp"
#include "python/tables/test_module_layout.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the order of the table, because the caller checks order as well as membership.
std::vector<std::string> test_names(const std::vector<TestFunctionFact>& functions) {
    std::vector<std::string> names;
    for (const TestFunctionFact& function : functions) names.push_back(function.name);
    return names;
}

// The one test function of a snippet, or the first.
TestFunctionFact first_test(const std::string& source) {
    auto facts = testing::parse_snippet(source);
    // An empty fact is returned when there is no parse result, so the dereference below is not
    // reached.
    if (!facts) return {};
    const std::vector<TestFunctionFact>& functions = test_case_facts(*facts);
    if (functions.empty()) {
        ADD_FAILURE() << "no test function in:\n" << source;
        return {};
    }
    // Returned by value, since facts is destroyed at the end of this function.
    return functions.front();
}

ParametrizeFact parametrize_of(const std::string& decorator) {
    TestFunctionFact test = first_test("import pytest\n@" + decorator + "\ndef test_x(test_case):\n    pass\n");
    if (!test.parametrize) {
        ADD_FAILURE() << "no parametrize in " << decorator;
        return {};
    }
    return *test.parametrize;
}

TEST(TestCaseFacts, WhichFunctionsAreTestsAndInWhatOrder) {
    auto facts = testing::parse_snippet(
        "async def test_b():\n    pass\n"
        "def test_a():\n    pass\n"
        "def test():\n    pass\n"
        "def Test_x():\n    pass\n"
        "class TestInvoice:\n    def test_reads(self):\n        pass\n");
    // The async test comes last although it is written first, and a method of a test class counts.
    // The bare name test and the capitalised Test_x do not qualify.
    EXPECT_THAT(test_names(test_case_facts(*facts)), ElementsAre("test_a", "test_reads", "test_b"));
}

TEST(TestCaseFacts, ParametersAndTestCaseAnnotation) {
    struct Case {
        const char* signature;
        std::vector<std::string> parameters;
        std::optional<std::string> annotation;
    };
    // Just parameters that can be passed both by position and by keyword are listed: in (a, /, b,
    // *args, c, **kwargs) that leaves b. The annotation is kept when it is a plain name on
    // test_case; a dotted, quoted or subscripted one gives no value.
    const Case cases[] = {
        {"def test_x(test_case: Case)", {"test_case"}, "Case"},
        {"def test_x(test_case: types.Case)", {"test_case"}, std::nullopt},
        {"def test_x(test_case: 'Case')", {"test_case"}, std::nullopt},
        {"def test_x(test_case: list[Case])", {"test_case"}, std::nullopt},
        {"def test_x(other: Case)", {"other"}, std::nullopt},
        {"def test_x(a, /, b, *args, c, **kwargs)", {"b"}, std::nullopt},
        {"def test_x(*, test_case: Case)", {}, std::nullopt},
    };
    for (const Case& signature : cases) {
        const TestFunctionFact test = first_test(std::string(signature.signature) + ":\n    pass\n");
        EXPECT_EQ(test.parameters, signature.parameters) << signature.signature;
        EXPECT_EQ(test.test_case_annotation, signature.annotation) << signature.signature;
    }
}

TEST(TestCaseFacts, ParametrizeArgumentsAndValueShapes) {
    struct Case {
        const char* decorator;
        std::optional<std::string> argnames;
        std::uint32_t positional_count;
        bool comprehension;
        bool sequence;
        bool empty;
        std::size_t cases;
    };
    // The columns after the decorator are names, positional count, comprehension, sequence
    // literal, empty sequence and number of cases. A comprehension or generator counts as one case
    // whatever it would produce, while a set literal or a plain name gives none. Arguments passed
    // by keyword are not read, so argvalues=[a] leaves everything at its default.
    const Case cases[] = {
        {"pytest.mark.parametrize(\"test_case\", CASES)", "test_case", 2, false, false, false, 0},
        {"pytest.mark.parametrize(\"a, b\", [])", "a, b", 2, false, true, true, 0},
        {"pytest.mark.parametrize(\"test_case\", ())", "test_case", 2, false, true, true, 0},
        {"pytest.mark.parametrize(\"test_case\", (x for x in items))", "test_case", 2, true, false, false, 1},
        {"pytest.mark.parametrize(\"test_case\", [x for x in items])", "test_case", 2, true, false, false, 1},
        {"pytest.mark.parametrize(\"test_case\", {k: v for k, v in items})", "test_case", 2, true, false, false, 1},
        {"pytest.mark.parametrize(\"test_case\", {a, b})", "test_case", 2, false, false, false, 0},
        {"pytest.mark.parametrize(\"test_case\")", "test_case", 1, false, false, false, 0},
        {"pytest.mark.parametrize(names, [a, b], ids=None)", std::nullopt, 2, false, true, false, 2},
        {"pytest.mark.parametrize(argnames=\"test_case\", argvalues=[a])", std::nullopt, 0, false, false, false, 0},
    };
    for (const Case& shape : cases) {
        const ParametrizeFact fact = parametrize_of(shape.decorator);
        EXPECT_EQ(fact.argnames, shape.argnames) << shape.decorator;
        EXPECT_EQ(fact.positional_count, shape.positional_count) << shape.decorator;
        EXPECT_EQ(fact.values_are_comprehension, shape.comprehension) << shape.decorator;
        EXPECT_EQ(fact.values_are_sequence_literal, shape.sequence) << shape.decorator;
        EXPECT_EQ(fact.values_are_empty_sequence, shape.empty) << shape.decorator;
        EXPECT_EQ(fact.cases.size(), shape.cases) << shape.decorator;
    }
}

TEST(TestCaseFacts, OnlyACallOfPytestMarkParametrizeQualifies) {
    // The full dotted name and the call are both needed: a shortened name, the bare attribute
    // without parentheses and another pytest mark are all turned down.
    for (const char* decorator : {"parametrize(\"test_case\", [a])", "mark.parametrize(\"test_case\", [a])",
                                  "pytest.mark.parametrize", "pytest.mark.skip(\"x\")"}) {
        const TestFunctionFact test = first_test(std::string("@") + decorator + "\ndef test_x(test_case):\n    pass\n");
        EXPECT_FALSE(test.parametrize.has_value()) << decorator;
    }
    // The first qualifying decorator is described.
    const TestFunctionFact test = first_test(
        "@pytest.mark.slow\n@pytest.mark.parametrize(\"first\", [a])\n@pytest.mark.parametrize(\"second\", [b])\n"
        "def test_x(first, second):\n    pass\n");
    // Stops the test here if the value is missing, because the next lines read through it.
    ASSERT_TRUE(test.parametrize.has_value());
    EXPECT_EQ(test.parametrize->argnames, "first");
    // parametrize describes one decorator, but this list has an entry for both, so stacked
    // decorators are not lost.
    EXPECT_EQ(test.rule_case_parametrizations.size(), 2u);
}

TEST(TestCaseFacts, CasesAndIds) {
    const ParametrizeFact fact = parametrize_of(
        "pytest.mark.parametrize(\n    \"test_case\",\n    [Case(1), {\"a\": 1}, {}, types.Case(2), make()(3)],\n"
        "    ids=lambda case: case.description,\n)");
    EXPECT_THAT(fact.cases,
                ElementsAre(ParametrizeCase{"Case", 4, 5, false}, ParametrizeCase{std::nullopt, 4, 14, true},
                            ParametrizeCase{std::nullopt, 4, 24, true}, ParametrizeCase{std::nullopt, 4, 28, false},
                            ParametrizeCase{std::nullopt, 4, 43, false}));
    EXPECT_TRUE(fact.has_ids);
    EXPECT_TRUE(fact.ids_from_description);

    struct Ids {
        const char* keywords;
        bool has_ids;
        bool from_description;
    };
    // The lambda must have one parameter called case and return exactly case.description; a
    // parameter called c, a second parameter or a further attribute fails. ids=str still counts as
    // having ids, **options does not, and of two ids keywords the first one decides.
    const Ids ids[] = {
        {"ids=lambda c: c.description", true, false},
        {"ids=lambda case: case.name", true, false},
        {"ids=lambda case, other: case.description", true, false},
        {"ids=lambda case: case.description.upper", true, false},
        {"ids=str", true, false},
        {"**options", false, false},
        {"ids=lambda case: case.description, ids=str", true, true},
    };
    for (const Ids& keyword : ids) {
        const ParametrizeFact described =
            parametrize_of(std::string("pytest.mark.parametrize(\"test_case\", [a], ") + keyword.keywords + ")");
        EXPECT_EQ(described.has_ids, keyword.has_ids) << keyword.keywords;
        EXPECT_EQ(described.ids_from_description, keyword.from_description) << keyword.keywords;
    }
}

TEST(TestCaseFacts, ReadsExpectedField) {
    struct Case {
        const char* body;
        bool reads;
    };
    // The chain must start at the bare name test_case and reach an attribute beginning with
    // expected_. Reads in the middle of a longer chain, under a lambda or as a callee count. The
    // attribute expected alone does not, and neither does a test_case that is itself an attribute
    // of other.
    const Case cases[] = {
        {"assert result == test_case.expected_total", true},
        {"assert test_case.expected_total.amount == 3", true},
        {"check(lambda: test_case.inner.expected_value)", true},
        {"assert result == test_case.expected", false},
        {"assert result == case.expected_total", false},
        {"assert result == test_case.expected_total()", true},
        {"assert result == other.test_case.expected_total", false},
    };
    for (const Case& read : cases) {
        const TestFunctionFact test = first_test(std::string("def test_x(test_case):\n    ") + read.body + "\n");
        EXPECT_EQ(test.reads_expected_field, read.reads) << read.body;
    }
}

TEST(TestCaseFacts, ConditionalPositionsOfTheOwnBody) {
    const TestFunctionFact test = first_test(
        "def test_x(test_case):\n"
        "    value = 1 if test_case.flag else 2\n"
        "    if value:\n"
        "        pass\n");
    // Both the conditional expression and the if statement are recorded. The first starts at
    // column 12, after four spaces and the eight characters of "value = ".
    EXPECT_THAT(test.conditional_positions, ElementsAre(SourcePosition{2, 12}, SourcePosition{3, 4}));
    EXPECT_EQ(test.line, 1u);
    EXPECT_EQ(test.column, 0u);
}

std::vector<RuleCaseParametrize> rule_cases_of(const std::string& source) {
    auto facts = testing::parse_snippet(source);
    // The null test comes first, so facts is not dereferenced when parsing gave nothing.
    if (!facts || test_case_facts(*facts).empty()) {
        ADD_FAILURE() << "no test function in:\n" << source;
        return {};
    }
    return test_case_facts(*facts).front().rule_case_parametrizations;
}

TEST(TestCaseFacts, RuleCaseConstructionsThroughTheModuleImports) {
    struct Case {
        const char* header;
        const char* values;
        std::size_t rule_cases;
        bool unresolved;
    };
    // The count is all or nothing: one element that is not a known RuleCase, such as make_case(),
    // brings it to 0 and marks the values unresolved. The name has to lead back to quorv itself,
    // directly or through an alias; quorv.testing does not do. A conflicting import or a class of
    // the same name breaks the link, while repeating the same import is harmless. A module
    // constant is followed if it is assigned once, and an empty list is resolved with 0 cases.
    const Case cases[] = {
        {"from quorv import RuleCase\n", "[RuleCase(a), RuleCase(b)]", 2, false},
        {"from quorv import RuleCase\n", "[RuleCase(a), RuleCase(b), make_case()]", 0, true},
        {"from quorv import RuleCase as RC\n", "(RC(a),)", 1, false},
        {"import quorv\n", "[quorv.RuleCase(a)]", 1, false},
        {"import quorv.testing as qt\n", "[qt.RuleCase(a)]", 0, true},
        {"import quorv.testing\n", "[quorv.testing.RuleCase(a)]", 0, true},
        {"from quorv import RuleCase\nfrom other import RuleCase\n", "[RuleCase(a)]", 0, true},
        {"from quorv import RuleCase\nfrom quorv import RuleCase\n", "[RuleCase(a)]", 1, false},
        {"from quorv import RuleCase\nclass RuleCase:\n    pass\n", "[RuleCase(a)]", 0, true},
        {"from quorv import RuleCase\n", "[]", 0, false},
        {"from cases import CASES\n", "CASES", 0, true},
        {"from quorv import RuleCase\nCASES = [RuleCase(a)]\n", "CASES", 1, false},
        {"from quorv import RuleCase\nCASES = [RuleCase(a)]\nCASES = [RuleCase(b)]\n", "CASES", 0, true},
        {"from quorv import RuleCase\n", "build()", 0, true},
    };
    for (const Case& counted : cases) {
        // The decorator names two arguments in one string, so that the last check of the loop can
        // see it split into a list.
        const std::string source = std::string(counted.header) + "@pytest.mark.parametrize(\"rule_case, other\", " +
                                   counted.values + ")\ndef test_x(rule_case):\n    pass\n";
        const std::vector<RuleCaseParametrize> found = rule_cases_of(source);
        // Stops before front() is called on an empty vector.
        ASSERT_EQ(found.size(), 1u) << source;
        EXPECT_EQ(found.front().rule_cases.size(), counted.rule_cases) << source;
        EXPECT_EQ(found.front().values_unresolved, counted.unresolved) << source;
        EXPECT_THAT(found.front().argnames, ElementsAre("rule_case", "other"));
    }
}

TEST(TestCaseFacts, RuleCaseConstantBelowTheDecoratorIsUnresolved) {
    const std::vector<RuleCaseParametrize> found = rule_cases_of(
        "from quorv import RuleCase\n"
        "@pytest.mark.parametrize(\"rule_case\", CASES)\n"
        "def test_x(rule_case):\n    pass\n"
        "CASES = [RuleCase(a)]\n");
    ASSERT_EQ(found.size(), 1u);
    // The constant does exist in the module, but it is assigned below the decorator that uses it,
    // and at that point Python would not have it yet.
    EXPECT_TRUE(found.front().values_unresolved);
    EXPECT_EQ(found.front().line, 2u);
    // The position is that of the call and not of the @ sign, hence column 1.
    EXPECT_EQ(found.front().column, 1u);
    // The @, the 23 characters of pytest.mark.parametrize and the bracket fill columns 0 to 24.
    // The quoted name takes 25 to 35, then a comma and a space, so CASES starts at 38.
    EXPECT_EQ(found.front().values_position, (SourcePosition{2, 38}));

    const std::vector<RuleCaseParametrize> positioned = rule_cases_of(
        "from quorv import RuleCase\n@pytest.mark.parametrize(\"rule_case\", [RuleCase(a)])\ndef test_x(rule_case):\n"
        "    pass\n");
    ASSERT_EQ(positioned.size(), 1u);
    // The list bracket is at column 38 here, so its first element is at 39.
    EXPECT_THAT(positioned.front().rule_cases, ElementsAre(SourcePosition{2, 39}));
    const std::vector<RuleCaseParametrize> without_values =
        rule_cases_of("@pytest.mark.parametrize(\"rule_case\")\ndef test_x(rule_case):\n    pass\n");
    ASSERT_EQ(without_values.size(), 1u);
    // With no values argument there is nothing to resolve, which is told apart from values that
    // could not be resolved.
    EXPECT_FALSE(without_values.front().values_unresolved);
    EXPECT_FALSE(without_values.front().values_position.has_value());
}

TEST(TestCaseFacts, SplitArgumentNames) {
    // Spaces around a name are trimmed and empty pieces dropped, so a doubled or trailing comma
    // adds no name.
    EXPECT_THAT(split_argument_names(" a , b,,c ,"), ElementsAre("a", "b", "c"));
    EXPECT_THAT(split_argument_names(""), IsEmpty());
    EXPECT_THAT(split_argument_names("test_case"), ElementsAre("test_case"));
}

TEST(TestModuleLayout, StatementsOutOfPlace) {
    // The numbers beside the lines are the line numbers used in the expectations below, so an
    // inserted line shifts all that follow it.
    auto facts = testing::parse_snippet(
        "\"\"\"Doc.\"\"\"\n"                   // 1
        "import pytest\n"                      // 2
        "from dataclasses import dataclass\n"  // 3
        "_BEFORE = 1\n"                        // 4
        "@dataclass(frozen=True)\n"            // 5
        "class Case:\n"                        // 6
        "    total: int\n"                     // 7
        "@decorate\n"                          // 8
        "class Plain:\n"                       // 9
        "    pass\n"                           // 10
        "def build():\n"                       // 11
        "    pass\n"                           // 12
        "def test_a():\n"                      // 13
        "    pass\n"                           // 14
        "_LIMIT = 3\n"                         // 15
        "_typed: int = 4\n"                    // 16
        "public, _tuple = 1, 2\n"              // 17
        "async def helper():\n"                // 18
        "    pass\n");                         // 19
    const TestModuleLayout& layout = test_module_layout(*facts);
    EXPECT_THAT(
        layout.other_statements,
        ElementsAre(SourcePosition{4, 0}, SourcePosition{9, 0}, SourcePosition{11, 0}, SourcePosition{13, 0},
                    SourcePosition{15, 0}, SourcePosition{16, 0}, SourcePosition{17, 0}, SourcePosition{18, 0}));
    EXPECT_THAT(layout.non_test_functions, ElementsAre(SourcePosition{11, 0}, SourcePosition{18, 0}));
    // _BEFORE comes ahead of the functions and is not late. _LIMIT and the annotated _typed are,
    // while the tuple assignment is left out although it binds _tuple.
    EXPECT_THAT(layout.late_private_constants, ElementsAre(SourcePosition{15, 0}, SourcePosition{16, 0}));
    EXPECT_FALSE(layout.is_empty_or_docstring_only);
}

TEST(TestModuleLayout, EmptyOrDocstringOnly) {
    struct Case {
        const char* source;
        bool empty_or_docstring;
    };
    // An f-string in first position is not a docstring, so that module does not count as empty,
    // and neither does a docstring followed by an import.
    const Case cases[] = {
        {"", true},
        {"\"\"\"Doc.\"\"\"\n", true},
        {"f\"doc\"\n", false},
        {"\"\"\"Doc.\"\"\"\nimport os\n", false},
        {"import os\n", false},
    };
    for (const Case& module : cases) {
        EXPECT_EQ(test_module_layout(*testing::parse_snippet(module.source)).is_empty_or_docstring_only,
                  module.empty_or_docstring)
            << module.source;
    }
}

}  // namespace
}  // namespace quorv::python
