/*
 * Checks the two position lists that control_flow_facts draws from a Python module: comprehensions
 * judged complex, and conditionals inside top-level functions and classes. Every test parses its
 * snippet through control_flow_of. Whole lists of positions are compared in order, except in the
 * table of single comprehensions, where only the count matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/control_flow_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The result is returned by value because the parsed module is a temporary that is gone once this
// function returns.
ControlFlowFacts control_flow_of(const std::string& source) {
    return control_flow_facts(*testing::parse_snippet(source));
}

TEST(ControlFlowFactsComprehensions, ComplexComprehensions) {
    struct Case {
        const char* expression;
        bool complex;
    };
    // A second for clause or a comprehension nested anywhere inside makes one complex, even when
    // it hides in a lambda within the iterable; a filter alone does not. A nested pair counts
    // once, since the inner one is simple by itself.
    const Case cases[] = {
        {"[x for x in a for y in b]", true},
        {"[[y for y in x] for x in a]", true},
        {"{k: [v for v in vs] for k, vs in items}", true},
        {"sum(y for x in a for y in x)", true},
        {"[x for x in (lambda: (i for i in a))()]", true},
        {"[f(x) for x in a if x]", false},
        {"{x for x in a}", false},
        {"f(x for x in a)", false},
    };
    for (const Case& comprehension : cases) {
        ControlFlowFacts facts = control_flow_of(std::string("value = ") + comprehension.expression + "\n");
        EXPECT_EQ(facts.complex_comprehensions.size(), comprehension.complex ? 1u : 0u) << comprehension.expression;
    }
}

TEST(ControlFlowFactsComprehensions, GroupedByKindThenWalkOrder) {
    ControlFlowFacts facts = control_flow_of(
        "g = (x for x in a for y in b)\n"
        "s = sum(x for x in a for y in b)\n"
        "d = {k: v for k in a for v in b}\n"
        "t = {x for x in a for y in b}\n"
        "l = [x for x in a for y in b]\n");
    EXPECT_THAT(facts.complex_comprehensions,
                ElementsAre(SourcePosition{5, 4}, SourcePosition{4, 4}, SourcePosition{3, 4}, SourcePosition{1, 4},
                            SourcePosition{2, 7}));
}

struct ConditionalCase {
    const char* source;
    std::vector<SourcePosition> positions;
};

class ControlFlowFactsConditionalTest : public ::testing::TestWithParam<ConditionalCase> {};

TEST_P(ControlFlowFactsConditionalTest, ConditionalPositionsOfTopLevelDefinitions) {
    EXPECT_EQ(control_flow_of(GetParam().source).conditional_positions, GetParam().positions) << GetParam().source;
}

// Each if and elif gives a position, else does not, and loops, try and assert give none.
// Decorators, parameter defaults and functions defined under a module-level if are left out. In
// the case expecting {2, 11}, the conditional expression and its filtered comprehension start at
// the same place, yet the position appears once. A filter followed by another for clause gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlFlowFactsConditionalTest,
    ::testing::Values(
        ConditionalCase{"def f():\n    if a:\n        x\n    elif b:\n        y\n    else:\n        z\n",
                        {{2, 4}, {4, 4}}},
        ConditionalCase{"def f():\n    if a:\n        x\n    elif b:\n        y\n    elif c:\n        z\n",
                        {{2, 4}, {4, 4}, {6, 4}}},
        ConditionalCase{"def f():\n    while a:\n        pass\n    for x in y:\n        pass\n    try:\n        pass\n"
                        "    finally:\n        pass\n    assert a and b\n",
                        {}},
        ConditionalCase{"class C:\n    def m(self):\n        match x:\n            case 1:\n                pass\n",
                        {{3, 8}}},
        ConditionalCase{"if a:\n    def f():\n        return 1 if b else 2\n", {}},
        ConditionalCase{"@decorate(1 if a else 2)\ndef f():\n    pass\n", {}},
        ConditionalCase{"def f():\n    return [x for x in a if x] if c else []\n", {{2, 11}}},
        ConditionalCase{"def f():\n    return [x for x in a if x for y in b]\n", {}},
        ConditionalCase{"def f():\n    def g():\n        return sum(x for x in a if x)\n", {{3, 18}}},
        ConditionalCase{"def f(a=1 if b else 2):\n    pass\n", {}}, ConditionalCase{"x = [y for y in z if y]\n", {}}));

// The module-level if must leave the conditional list empty, because only code within definitions
// is searched.
TEST(ControlFlowFacts, ModuleWithoutDefinitionsOrComprehensionsIsEmpty) {
    ControlFlowFacts facts = control_flow_of("x = 1\nif x:\n    y = 2\n");
    EXPECT_THAT(facts.complex_comprehensions, IsEmpty());
    EXPECT_THAT(facts.conditional_positions, IsEmpty());
}

}  // namespace
}  // namespace quorv::python
