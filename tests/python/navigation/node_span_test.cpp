/*
 * Checks how syntax nodes map to line and column spans. Each test parses a snippet, reaches a node
 * through the module body or children_of, and compares the result of span_of with positions
 * counted by hand. Lines count from 1 and columns from 0, and the end column is the one just after
 * the last character.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/navigation/navigation_fixture.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using testing::children_of;

// Line index and source must come from the module that owns the node, since they turn its offsets
// into lines and columns.
std::optional<NodeSpan> span_of(const PythonModuleFactsHandle& facts, SyntaxNodeRef node) {
    return node_span(node, facts->line_index(), facts->source());
}

TEST(NodeSpan, DecoratedDefinitionStartsAtItsKeyword) {
    struct Case {
        const char* source;
        SourcePosition keyword;
    };
    const Case cases[] = {
        {"@decorator\ndef f():\n    pass\n", {2, 0}},
        {"@decorator\n# a comment\n\ndef f():\n    pass\n", {4, 0}},
        {"@decorator(1)  # trailing\nasync def f():\n    pass\n", {2, 0}},
        {"@a\n@b\nclass C:\n    pass\n", {3, 0}},
        {"@(lambda f: f)\ndef f():\n    pass\n", {2, 0}},
        {"@((a.b))  # trailing\nclass C:\n    pass\n", {2, 0}},
        {"def f():\n    pass\n", {1, 0}},
    };
    for (const Case& span_case : cases) {
        auto facts = testing::parse_snippet(span_case.source);
        auto span = span_of(facts, SyntaxNodeRef::statement(*facts->body().front()));
        ASSERT_TRUE(span.has_value());
        EXPECT_EQ((SourcePosition{span->start_line, span->start_column}), span_case.keyword) << span_case.source;
    }
}

TEST(NodeSpan, StatementSpanCoversTheStatement) {
    auto facts = testing::parse_snippet("x = 1\nif y:\n    pass\n");
    EXPECT_EQ(span_of(facts, SyntaxNodeRef::statement(*facts->body()[1])), (NodeSpan{2, 0, 3, 8}));
}

TEST(NodeSpan, KindsWithoutSpanGiveNothing) {
    auto facts = testing::parse_snippet("def f(a):\n    return lambda: [x for x in a]\n");
    const auto* function = syntax::node_cast<syntax::FunctionDef>(facts->body().front());
    EXPECT_FALSE(span_of(facts, SyntaxNodeRef::module_node(facts->body())).has_value());
    EXPECT_FALSE(span_of(facts, SyntaxNodeRef::of(SyntaxKind::Parameters, *function->parameters)).has_value());
    EXPECT_FALSE(span_of(facts, SyntaxNodeRef::no_parameters()).has_value());
    EXPECT_FALSE(span_of(facts, SyntaxNodeRef::elif_else_chain({})).has_value());
    // Where no span exists, the fallback is the start of the module.
    EXPECT_EQ(start_position_or_default(SyntaxNodeRef::no_parameters(), facts->line_index(), facts->source()),
              (SourcePosition{1, 0}));
}

TEST(NodeSpan, ParameterCoversItsAnnotationAndItsParentheses) {
    auto facts = testing::parse_snippet("def f(a, b: (int), c=1):\n    pass\n");
    const auto* function = syntax::node_cast<syntax::FunctionDef>(facts->body().front());
    auto parameter = [&](std::size_t index) {
        return span_of(facts, SyntaxNodeRef::of(SyntaxKind::Parameter, *function->parameters->args[index]));
    };
    EXPECT_EQ(parameter(0), (NodeSpan{1, 6, 1, 7}));
    // b stands at column 9 and the closing parenthesis at 16, so the end is 17.
    EXPECT_EQ(parameter(1), (NodeSpan{1, 9, 1, 17}));
    EXPECT_EQ(parameter(2), (NodeSpan{1, 19, 1, 20}));  // the default is not part of it
}

TEST(NodeSpan, FormatSpecIncludesItsColonAndCallGeneratorItsParentheses) {
    auto facts = testing::parse_snippet("f'{x:>3}'\nsum(y for y in z)\n");
    auto fstring = SyntaxNodeRef::expression(*syntax::node_cast<syntax::ExprStmt>(facts->body()[0])->value);
    // The first child of the f-string is its interpolation, whose last child is the format spec.
    SyntaxNodeRef spec = children_of(children_of(fstring).front()).back();
    ASSERT_EQ(spec.kind(), SyntaxKind::FormatSpec);
    // The colon is at column 4 and the 3 at column 6; the closing brace at 7 stays outside.
    EXPECT_EQ(span_of(facts, spec), (NodeSpan{1, 4, 1, 7}));
    auto call = SyntaxNodeRef::expression(*syntax::node_cast<syntax::ExprStmt>(facts->body()[1])->value);
    SyntaxNodeRef generator = children_of(call).back();
    ASSERT_EQ(generator.kind(), SyntaxKind::CallGenerator);
    // The opening parenthesis of sum( is column 3, and the 14 characters through the closing one
    // end at 17.
    EXPECT_EQ(span_of(facts, generator), (NodeSpan{2, 3, 2, 17}));
}

TEST(NodeSpan, ElifChainRunsFromItsFirstClauseToTheLastClause) {
    auto facts = testing::parse_snippet("if a:\n    x\nelif b:\n    y\nelse:\n    z\n");
    SyntaxNodeRef chain = children_of(SyntaxNodeRef::statement(*facts->body().front())).back();
    EXPECT_EQ(span_of(facts, chain), (NodeSpan{3, 0, 6, 5}));
}

}  // namespace
}  // namespace quorv::python
