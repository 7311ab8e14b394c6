/*
 * Checks the table of call facts extracted from small Python snippets. Each test parses a snippet
 * with parse_snippet, passes the result to rule_call_facts and compares the records with values
 * worked out by hand from the snippet text. The tests cover how a callee is split into names, the
 * order of the records, which arguments count as literals, and which classes, functions and loops
 * surround a call. Lines count from 1 and columns from 0, so moving text inside a snippet means
 * recounting the expected positions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/module_facts_fixture.hpp"
#include "python/tables/rule_call_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> callee_names(const std::vector<RuleCallFact>& calls) {
    std::vector<std::string> names;
    for (const RuleCallFact& call : calls) names.push_back(call.callee_name.value_or("<none>"));
    return names;
}

TEST(RuleCallFacts, CalleeShapes) {
    struct Case {
        const char* source;
        CalleeFact callee;
    };
    // Once a subscript or a call breaks the chain, the dotted name shrinks to the last attribute:
    // items[0].append gives "append", while "items" survives as the receiver and in the list of
    // parts.
    const Case cases[] = {
        {"print('x')\n", {"name", "print", "print", std::nullopt, {"print"}}},
        {"client.fetch()\n", {"attribute", "client.fetch", "fetch", "client", {"client", "fetch"}}},
        {"self.client.get()\n", {"attribute", "self.client.get", "get", "client", {"self", "client", "get"}}},
        {"items[0].append(1)\n", {"attribute", "append", "append", "items", {"items", "append"}}},
        {"handlers[0](event)\n", {"subscript", std::nullopt, "handlers", std::nullopt, {"handlers"}}},
        {"self.handlers[0].run()\n", {"attribute", "run", "run", "handlers", {"self", "handlers", "run"}}},
        {"make().run()\n", {"attribute", "run", "run", std::nullopt, {}}},
        {"(lambda: 1)()\n", {"other", std::nullopt, std::nullopt, std::nullopt, {}}},
    };
    for (const Case& shape : cases) {
        // The handle stays in a named local because calls is held by reference and read until the
        // end of the loop body.
        auto facts = testing::parse_snippet(shape.source);
        const std::vector<RuleCallFact>& calls = rule_call_facts(*facts);
        ASSERT_FALSE(calls.empty()) << shape.source;
        // A snippet can hold more than one call. In make().run() the outer run call is nearer the
        // root than make, so front() is the call under test.
        EXPECT_EQ(calls.front().callee, shape.callee) << shape.source;
        EXPECT_EQ(calls.front().callee_name, shape.callee.dotted_name) << shape.source;
    }
}

TEST(RuleCallFacts, WalkOrderStatementsAndSuperCalls) {
    auto facts = testing::parse_snippet("f(g(x))\nh()\nvalue = super().__init__()\n");
    const std::vector<RuleCallFact>& calls = rule_call_facts(*facts);
    // Nearer the root first: f, h, the outer __init__ call, then g and super.
    EXPECT_THAT(callee_names(calls), ElementsAre("f", "h", "__init__", "g", "super"));
    EXPECT_TRUE(calls[0].is_statement);
    EXPECT_TRUE(calls[1].is_statement);
    // The third call is the value of an assignment and the fourth is an argument of f, so neither
    // stands as a statement of its own.
    EXPECT_FALSE(calls[2].is_statement);
    EXPECT_FALSE(calls[3].is_statement);
    // The flag belongs to the super() call itself, not to the __init__ call made on its result.
    EXPECT_FALSE(calls[2].is_super_call);
    EXPECT_TRUE(calls[4].is_super_call);
    EXPECT_EQ(calls[2].line, 3u);
    // "value = " takes eight characters, so the call expression starts at column 8.
    EXPECT_EQ(calls[2].column, 8u);
    EXPECT_THAT(rule_call_facts(*testing::parse_snippet("x = 1\n")), IsEmpty());
}

TEST(RuleCallFacts, LiteralArgumentsKeepTheirPlaceAmongPositionals) {
    auto facts =
        testing::parse_snippet("client.fetch(1, name, 2.5, *rest, r'a' 'b', f'{x}', None, ..., True, key=3)\n");
    // The index counts positional arguments of any kind, so name (1), *rest (3) and the f-string
    // (5) use up a place without giving a literal. That puts None at 6 and True at 8, and key=3 is
    // left out.
    const std::vector<LiteralArgument>& literals = rule_call_facts(*facts).front().literal_arguments;
    ASSERT_EQ(literals.size(), 6u);
    EXPECT_EQ(literals[0], (LiteralArgument{"integer", literal::Integer{"1"}, 0}));
    EXPECT_EQ(literals[1], (LiteralArgument{"float", literal::Float{2.5}, 2}));
    // The text keeps the source spelling, with the r prefix and both adjacent pieces, rather than
    // the evaluated string.
    EXPECT_EQ(literals[2], (LiteralArgument{"string", literal::Text{"r'a' 'b'"}, 4}));
    EXPECT_EQ(literals[3].kind, "none");
    EXPECT_EQ(literals[3].index, 6u);
    EXPECT_EQ(literals[4].kind, "ellipsis");
    EXPECT_EQ(literals[5], (LiteralArgument{"boolean", literal::Boolean{true}, 8}));
}

TEST(RuleCallFacts, OwnersAndLoops) {
    auto facts = testing::parse_snippet(
        "class Loader:\n"                   // 1
        "    def run(self):\n"              // 2
        "        load()\n"                  // 3
        "        def nested():\n"           // 4
        "            inner()\n"             // 5
        "for item in items:\n"              // 6
        "    def in_loop():\n"              // 7
        "        looped()\n"                // 8
        "values = [made(x) for x in xs]\n"  // 9
        "while True:\n"                     // 10
        "    spun()\n");                    // 11
    const std::vector<RuleCallFact>& calls = rule_call_facts(*facts);
    // Returns a copy of the first record with that name. A missing name fails the test without
    // stopping it, and the empty record lets the remaining checks run.
    auto find = [&](const std::string& name) {
        for (const RuleCallFact& call : calls) {
            if (call.callee_name == name) return call;
        }
        ADD_FAILURE() << "no call of " << name;
        return RuleCallFact{};
    };
    const RuleCallFact load = find("load");
    EXPECT_EQ(load.owner_class, (EnclosingDefinition{"Loader", 1, 0}));
    EXPECT_EQ(load.owner_function, (EnclosingDefinition{"run", 2, 4}));
    EXPECT_FALSE(load.in_loop);
    const RuleCallFact inner = find("inner");
    // Enclosing functions are listed from the innermost outwards, so nested comes before run.
    EXPECT_THAT(inner.enclosing_functions,
                ElementsAre(EnclosingDefinition{"nested", 4, 8}, EnclosingDefinition{"run", 2, 4}));
    EXPECT_THAT(inner.enclosing_classes, ElementsAre(EnclosingDefinition{"Loader", 1, 0}));
    // The loop is found through the function defined inside it: looped() counts although the def
    // stands between the call and the for.
    EXPECT_TRUE(find("looped").in_loop);
    EXPECT_TRUE(find("spun").in_loop);
    const RuleCallFact made = find("made");
    // A comprehension does not count as a loop.
    EXPECT_FALSE(made.in_loop);
    EXPECT_FALSE(made.owner_function.has_value());
}

}  // namespace
}  // namespace quorv::python
