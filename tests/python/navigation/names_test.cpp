/*
 * Checks three name helpers on small parsed snippets: reading a dotted name from an expression,
 * listing the function definitions in a breadth-first node list, and collecting a function's
 * parameter names. Each test keeps the parsed facts in scope while it uses nodes taken from their
 * body.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;

TEST(DottedName, ReadsNameChainsThroughCalls) {
    struct Case {
        const char* source;
        const char* dotted;
    };
    const Case cases[] = {
        {"a\n", "a"},      {"a.b.c\n", "a.b.c"},   {"a.b().c\n", "a.b.c"},  {"f()\n", "f"}, {"f()()\n", "f"},
        {"a[0].c\n", "c"}, {"'s'.join\n", "join"}, {"(lambda: 0)()\n", ""}, {"a[0]\n", ""}, {"1\n", ""},
    };
    for (const Case& name_case : cases) {
        auto facts = testing::parse_snippet(name_case.source);
        const auto* statement = syntax::node_cast<syntax::ExprStmt>(facts->body().front());
        // Calls are looked through, so a.b().c gives a.b.c. A subscript or literal drops what lies
        // to its left: a[0].c gives c, and a[0] alone gives the empty string.
        EXPECT_EQ(dotted_name(statement->value), name_case.dotted) << name_case.source;
    }
    EXPECT_EQ(dotted_name(nullptr), "");
}

TEST(FunctionDefinitionIndices, SynchronousFunctionsComeFirst) {
    auto facts = testing::parse_snippet(
        "async def a():\n    pass\ndef b():\n    async def c():\n        pass\n    def d():\n        pass\nclass E:\n  "
        "  pass\n");
    std::vector<SyntaxNodeRef> nodes = breadth_first_nodes(SyntaxNodeRef::module_node(facts->body()));
    std::vector<std::string_view> names;
    for (std::size_t index : function_definition_indices(nodes))
        names.push_back(nodes[index].as<syntax::FunctionDef>()->name.text);
    // Breadth first the functions come as a, b, c, d. Moving b and d ahead keeps the order inside
    // both groups.
    EXPECT_THAT(names, ElementsAre("b", "d", "a", "c"));
}

TEST(ParameterNames, IncludeStarredParametersAndDropReceiversForScopes) {
    auto facts = testing::parse_snippet("def f(self, a, /, b, *args, c, cls, **kw):\n    pass\n");
    const auto& function = *syntax::node_cast<syntax::FunctionDef>(facts->body().front());
    // The names are sorted, not in declaration order.
    EXPECT_THAT(parameter_names(function.parameters), ElementsAre("a", "args", "b", "c", "cls", "kw", "self"));
    // Here cls is keyword-only and is still dropped.
    EXPECT_THAT(function_scope_names(function), ElementsAre("a", "args", "b", "c", "kw"));
    EXPECT_TRUE(parameter_names(nullptr).empty());
}

}  // namespace
}  // namespace quorv::python
