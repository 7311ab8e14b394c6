/*
 * Checks the annotation and hygiene rules on small Python snippets. A table pairs each faulty
 * snippet with a corrected twin; both are parsed and run through the rule dispatcher with a single
 * code selected, and the findings are reduced to line, column and message for comparison. The
 * remaining tests cover what the table cannot show: the effect of the root kind, codes that a
 * family refuses, the prefixes of directive comments and the order in which findings are built.
 */
#include "python_rules/families/annotations_hygiene.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/tables/annotation_facts.hpp"
#include "python_rules/engine/dispatcher.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

// Lines count from 1 and columns from 0. An unset message means that the rule supplies no text and
// leaves it to the catalogue.
struct Expected {
    std::uint32_t line;
    std::uint32_t column;
    std::optional<std::string> message;
};

// The root kind is given as configuration text, because some rules depend on it; the corrected
// source runs under the same kind, so silence there comes from the change in the code.
struct RuleCase {
    std::string code;
    std::string root_kind;
    std::string source;
    std::vector<Expected> expected;
    // The same code with the fault removed.
    std::string corrected;
};

// Selects one code, so a finding of another rule cannot slip into the result. The context holds
// nothing but the root kind.
support::Result<NativeFindings> dispatch(const std::string& code, const std::string& root_kind, std::string source) {
    auto facts = testing::parse_python(std::move(source));
    if (!facts) return support::fail("snippet did not parse");
    NativeRuleContext context;
    context.root_kind = configuration::parse_root_kind(root_kind).value();
    return run_native_rules(*facts, std::vector{code}, context, {});
}

// Also checks what the rules in the table have in common: findings bear the code asked for, and
// they set neither a remediation nor a path, since they concern the unit itself.
std::vector<Expected> observed(const NativeFindings& findings, const std::string& code) {
    std::vector<Expected> seen;
    for (const NativeFinding& finding : findings) {
        EXPECT_EQ(finding.code, code);
        EXPECT_FALSE(finding.remediation.has_value());
        EXPECT_FALSE(finding.path.has_value());
        seen.push_back({finding.line, finding.column, finding.message});
    }
    return seen;
}

// Expected is a plain aggregate without a comparison of its own, and EXPECT_EQ on two vectors
// needs one for the elements.
bool operator==(const Expected& left, const Expected& right) {
    return left.line == right.line && left.column == right.column && left.message == right.message;
}

// Found by googletest through the argument type; without it a failed comparison would print the
// raw bytes of the struct.
void PrintTo(const Expected& expected, std::ostream* out) {
    *out << expected.line << ":" << expected.column << " " << expected.message.value_or("<catalogue>");
}

// Positions point at the offending part, not at the start of the statement: in "if count > 7:" the
// 7 is at column 11, and in "rows = [" the bracket is at column 7. Some rows hold a near miss as
// well: QFA103 reports list() but not the plain count = 0, QFH008 accepts a comparison with 1, and
// the twin of QFH002 consists of comments that count as directives.
const std::vector<RuleCase> rule_cases{
    {"QFA001",
     "root",
     "def pay(amount) -> None:\n    pass\n",
     {{1, 8, "function parameter 'amount' must define a type annotation"}},
     "def pay(amount: int) -> None:\n    pass\n"},
    {"QFA002",
     "root",
     "def pay(amount: int):\n    pass\n",
     {{1, 0, "function 'pay' must define a return type annotation"}},
     "def pay(amount: int) -> None:\n    pass\n"},
    {"QFA101",
     "root",
     "total = compute()\n",
     {{1, 0, "module-level variable 'total' must define a type annotation"}},
     "total: int = compute()\n"},
    {"QFA102",
     "root",
     "class Invoice:\n    size = compute()\n",
     {{2, 4, "class attribute 'size' must define a type annotation"}},
     "class Invoice:\n    size: int = compute()\n"},
    {"QFA103",
     "test",
     "def pay() -> None:\n    count = 0\n    items = list()\n",
     {{3, 4, "local variable 'items' must define a type annotation on first binding"}},
     "def pay() -> None:\n    count = 0\n    items: list[int] = list()\n"},
    {"QFH001",
     "root",
     "def pay() -> None:\n    \"\"\"Pay.\n\n    Really.\"\"\"\n",
     {{2, 4, std::nullopt}},
     "def pay() -> None:\n    \"\"\"Pay.\"\"\"\n"},
    {"QFH002",
     "root",
     "# remember the fees\nx: int = 1  # and here\n",
     {{1, 0, std::nullopt}, {2, 12, std::nullopt}},
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n# coding: utf-8\nx: int = 1  # noqa\n"
     "y: int = 2  # type: ignore\n# pyright: basic\n# pylint: disable=all\n# pragma: no cover\n"},
    {"QFH003",
     "root",
     "def pay() -> None:\n    raise ValueError('no')\n",
     {{2, 4, std::nullopt}},
     "def pay() -> None:\n    raise PaymentError('no')\n"},
    {"QFH004",
     "root",
     "def pay(x: int) -> None:\n    assert x\n",
     {{2, 4, std::nullopt}},
     "def pay(x: int) -> None:\n    if not x:\n        raise PaymentError()\n"},
    {"QFH005",
     "root",
     "def probe() -> None:\n    try:\n        load()\n    except Exception:\n        return None\n",
     {{4, 4, std::nullopt}},
     "def probe() -> None:\n    try:\n        load()\n    except LoadError:\n        return None\n"},
    {"QFH006",
     "tooling",
     "rows = [y for x in grid for y in x]\n",
     {{1, 7, std::nullopt}},
     "rows = [x for x in grid if x]\n"},
    {"QFH007", "root", "if mode == 'fast':\n    go()\n", {{1, 11, std::nullopt}}, "if mode == Mode.FAST:\n    go()\n"},
    {"QFH008", "root", "if count > 7:\n    go()\n", {{1, 11, std::nullopt}}, "if count > 1:\n    go()\n"},
    {"QFH009",
     "root",
     "import app\napp.setup()\n",
     {{2, 0, std::nullopt}},
     "import app\n\ndef main() -> None:\n    app.setup()\n"},
};

TEST(AnnotationsHygiene, EachRuleReportsItsFactsAndIsSilentOnTheCorrectedTwin) {
    for (const RuleCase& test : rule_cases) {
        // Names the code in failure output, as all rows share this one test body.
        SCOPED_TRACE(test.code);
        auto findings = dispatch(test.code, test.root_kind, test.source);
        ASSERT_TRUE(findings.has_value()) << findings.error();
        EXPECT_EQ(observed(*findings, test.code), test.expected);
        auto corrected = dispatch(test.code, test.root_kind, test.corrected);
        ASSERT_TRUE(corrected.has_value()) << corrected.error();
        EXPECT_TRUE(corrected->empty()) << corrected->size() << " findings on the corrected source";
    }
}

TEST(AnnotationsHygiene, ComplexComprehensionsCountOnlyInTooling) {
    // Same source as the QFH006 row of the table, which reports it under tooling; only the root
    // kind differs.
    for (std::string root_kind : {"root", "test"}) {
        auto findings = dispatch("QFH006", root_kind, "rows = [y for x in grid for y in x]\n");
        ASSERT_TRUE(findings.has_value());
        EXPECT_TRUE(findings->empty()) << root_kind;
    }
}

TEST(AnnotationsHygiene, HygieneCodesOutsideTheTableAreRefused) {
    auto facts = testing::parse_python("assert x\n");
    NativeRuleContext context;
    const NativeRuleInput input{*facts, context, {}};
    // A family answers "not mine" for a code it does not implement, whether that is an unused
    // number, a code of the other family or a cut-off one such as QFA00. Codes are therefore
    // matched whole, not by prefix.
    EXPECT_TRUE(is_not_mine(run_hygiene_rules(input, "QFH010")));
    EXPECT_TRUE(is_not_mine(run_hygiene_rules(input, "QFA001")));
    EXPECT_TRUE(is_not_mine(run_annotation_rules(input, "QFH004")));
    EXPECT_TRUE(is_not_mine(run_annotation_rules(input, "QFA00")));
    // Nobody claims it, so it is ignored.
    auto ignored = run_native_rules(*facts, std::vector{"QFH010"s}, context, {});
    ASSERT_TRUE(ignored.has_value());
    EXPECT_TRUE(ignored->empty());
}

TEST(AnnotationsHygiene, DirectiveCommentsByExactPrefix) {
    struct Case {
        std::string text;
        bool directive;
    };
    // The prefix must match to the letter: a missing space, a second space or capitals turn a
    // directive into an ordinary comment, and "# typ" is too short to contain its prefix. Whatever
    // follows the prefix is free, so "#!" alone is enough.
    const std::vector<Case> cases{
        {"#", false},
        {"#!", true},
        {"#!/bin/sh", true},
        {"# -*- coding: latin-1 -*-", true},
        {"# coding: utf-8", true},
        {"# noqa: E501", true},
        {"# type: ignore", true},
        {"# pyright: strict", true},
        {"# pylint: skip", true},
        {"# pragma: no cover", true},
        {"#noqa", false},
        {"#  noqa", false},
        {"# NOQA", false},
        {"# TODO later", false},
        {"# typ", false},
    };
    for (const Case& test : cases) EXPECT_EQ(is_directive_comment(test.text), test.directive) << test.text;
}

TEST(AnnotationsHygiene, BuildersKeepListOrderAndEmptyListsGiveNothing) {
    // The names are deliberately out of line order; the findings must come out as b, then a, which
    // shows that the builder does not sort.
    const std::vector<python::NamedPosition> names{{"b", 2, 1}, {"a", 1, 5}};
    auto findings = collect_annotation_kind_findings(names, "QFA102", "class attribute");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0], (NativeFinding{"QFA102", "class attribute 'b' must define a type annotation", std::nullopt,
                                          std::nullopt, 2, 1}));
    EXPECT_EQ(findings[1].line, 1u);
    EXPECT_TRUE(collect_parameter_annotation_findings({}).empty());
    // The list is not empty here: an entry whose last flag is true gives no finding.
    EXPECT_TRUE(collect_qfa103_findings({{"n", 1, 0, true}}).empty());
}

}  // namespace
}  // namespace quorv::python_rules
