/*
 * Pins which children each kind of syntax node lists and in what order, which is not always source
 * order. Snippets are parsed, children_of is applied once or several times, and the nodes are
 * compared as "Kind text" labels. Single-statement and single-expression snippets run as parameter
 * tables, while nested structures such as elif chains, format specs and patterns are walked step
 * by step. A node passed to children_of must belong to facts that are still in scope.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/navigation/navigation_fixture.hpp"

namespace quorv::python {
namespace {

using testing::children_of;
using ::testing::ElementsAre;
using testing::labels;

// Packs a list of labels into one string, so that several lists can be compared in a single
// matcher. An empty list gives an empty string.
std::string fmt_labels(const std::vector<SyntaxNodeRef>& nodes, std::string_view source) {
    std::string joined;
    // The right side is evaluated before the append, so the first label sees an empty string and
    // gets no bar in front.
    for (const std::string& label : labels(nodes, source)) joined += (joined.empty() ? "" : "|") + label;
    return joined;
}

// The children of the first statement of a snippet.
std::vector<std::string> statement_children(const PythonModuleFactsHandle& facts) {
    return labels(children_of(SyntaxNodeRef::statement(*facts->body().front())), facts->source());
}

// The children of the value of a one-expression snippet.
std::vector<std::string> expression_children(const PythonModuleFactsHandle& facts) {
    // The first statement has to be an expression statement, because its value is read directly.
    const auto* statement = syntax::node_cast<syntax::ExprStmt>(facts->body().front());
    return labels(children_of(SyntaxNodeRef::expression(*statement->value)), facts->source());
}

TEST(SyntaxChildren, ElifChainNestsOneLevelPerClauseAndEndsWithTheElseBody) {
    auto facts = testing::parse_snippet("if a:\n    x\nelif b:\n    y\nelse:\n    z\n");
    std::vector<SyntaxNodeRef> children = children_of(SyntaxNodeRef::statement(*facts->body().front()));
    // Both the elif and the else lie inside one chain node, so the if statement has three
    // children, not four.
    EXPECT_THAT(labels(children, facts->source()),
                ElementsAre("Expression a", "Statement x", "ElifElseChain elif b:\n    y\nelse:\n    z"));
    // The chain yields the test and body of its first clause. What is left is only an else, so its
    // statement follows directly, without a node of its own.
    EXPECT_THAT(labels(children_of(children.back()), facts->source()),
                ElementsAre("Expression b", "Statement y", "Statement z"));
}

TEST(SyntaxChildren, ElseAloneGivesItsStatementsDirectly) {
    auto facts = testing::parse_snippet("if a:\n    x\nelse:\n    z\n");
    // A chain node appears only when there is an elif; a plain else adds its statements straight
    // after the if body.
    EXPECT_THAT(statement_children(facts), ElementsAre("Expression a", "Statement x", "Statement z"));
}

TEST(SyntaxChildren, SecondElifGetsAChainOfItsOwn) {
    auto facts = testing::parse_snippet("if a:\n    x\nelif b:\n    y\nelif c:\n    w\n");
    // The last child of the if is the chain for elif b, and its own last child is the chain for
    // elif c. Each level thus drops one leading clause.
    std::vector<SyntaxNodeRef> chain =
        children_of(children_of(SyntaxNodeRef::statement(*facts->body().front())).back());
    EXPECT_THAT(labels(chain, facts->source()),
                ElementsAre("Expression b", "Statement y", "ElifElseChain elif c:\n    w"));
    EXPECT_THAT(labels(children_of(chain.back()), facts->source()), ElementsAre("Expression c", "Statement w"));
}

// One table row: a snippet and the labels expected for the children of its first statement or
// expression, in order.
struct ChildrenCase {
    const char* source;
    std::vector<std::string> children;
};

class SyntaxChildrenStatementTest : public ::testing::TestWithParam<ChildrenCase> {};

TEST_P(SyntaxChildrenStatementTest, ListsChildrenInTheFixedOrder) {
    auto facts = testing::parse_snippet(GetParam().source);
    EXPECT_EQ(statement_children(facts), GetParam().children);
}

// Several rows differ from source order. A function lists parameters and body before its
// decorators, return annotation and type parameters, and a class lists bases, keywords and body
// before its decorators. The else and finally bodies appear as bare statements, while an except
// clause keeps a handler node. The names of a global statement are not nodes, so that list is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Statements, SyntaxChildrenStatementTest,
    ::testing::Values(
        ChildrenCase{"@d\ndef f[T](a: int) -> R:\n    pass\n",
                     {"Parameters a: int", "Statement pass", "Expression d", "Expression R", "TypeParam T"}},
        ChildrenCase{"@d\nclass C(B, metaclass=M):\n    pass\n",
                     {"Expression B", "Keyword metaclass=M", "Statement pass", "Expression d"}},
        ChildrenCase{"for x in y:\n    a\nelse:\n    b\n",
                     {"Expression x", "Expression y", "Statement a", "Statement b"}},
        ChildrenCase{"with a as b, c:\n    d\n", {"WithItem a as b", "WithItem c", "Statement d"}},
        ChildrenCase{"try:\n    a\nexcept E:\n    b\nelse:\n    c\nfinally:\n    d\n",
                     {"Statement a", "ExceptHandler except E:\n    b", "Statement c", "Statement d"}},
        ChildrenCase{"match s:\n    case 1:\n        a\n", {"Expression s", "MatchCase case 1:\n        a"}},
        ChildrenCase{"x: int = 1\n", {"Expression x", "Expression int", "Expression 1"}},
        ChildrenCase{"from m import a as b, c\n", {"Alias a as b", "Alias c"}},
        ChildrenCase{"raise E from c\n", {"Expression E", "Expression c"}},
        ChildrenCase{"type V[T] = list[T]\n", {"Expression V", "TypeParam T", "Expression list[T]"}},
        ChildrenCase{"global g\n", {}}));

class SyntaxChildrenExpressionTest : public ::testing::TestWithParam<ChildrenCase> {};

TEST_P(SyntaxChildrenExpressionTest, ListsChildrenInTheFixedOrder) {
    // The target is 3.14 because the table contains a t-string, which older targets reject.
    auto facts = testing::parse_snippet(GetParam().source, {3, 14});
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(expression_children(facts), GetParam().children);
}

// A conditional expression lists its test first, although the source starts with the value. A bare
// generator argument is a CallGenerator, while one with its own parentheses is an ordinary
// expression. An attribute lists only its object, a lambda without parameters still has a
// NoParameters child, and a t-string lists nothing.
INSTANTIATE_TEST_SUITE_P(
    Expressions, SyntaxChildrenExpressionTest,
    ::testing::Values(
        // Keys first, then values; a ** entry has no key.
        ChildrenCase{"{k: 1, **m, j: 2}\n",
                     {"Expression k", "Expression j", "Expression 1", "Expression m", "Expression 2"}},
        ChildrenCase{"f(x for x in y)\n", {"Expression f", "CallGenerator (x for x in y)"}},
        ChildrenCase{"f((x for x in y))\n", {"Expression f", "Expression (x for x in y)"}},
        ChildrenCase{"f(a, *b, c=d, **e)\n",
                     {"Expression f", "Expression a", "Expression *b", "Keyword c=d", "Keyword **e"}},
        ChildrenCase{"lambda: 0\n", {"NoParameters", "Expression 0"}},
        ChildrenCase{"a if c else b\n", {"Expression c", "Expression a", "Expression b"}},
        ChildrenCase{"[e for x in y if z]\n", {"Expression e", "Comprehension for x in y if z"}},
        ChildrenCase{"{k: v for k in y}\n", {"Expression k", "Expression v", "Comprehension for k in y"}},
        ChildrenCase{"a < b < c\n", {"Expression a", "Expression b", "Expression c"}},
        ChildrenCase{"a[1:2]\n", {"Expression a", "Expression 1:2"}}, ChildrenCase{"x.y\n", {"Expression x"}},
        ChildrenCase{
            "t'{x}'\n",
            {},
        }),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SyntaxChildren, ParametersListDefaultsAfterTheirGroups) {
    auto facts = testing::parse_snippet("def f(a, b=1, *args, c, d=2, **kw):\n    pass\n");
    const auto* function = syntax::node_cast<syntax::FunctionDef>(facts->body().front());
    auto children = children_of(SyntaxNodeRef::of(SyntaxKind::Parameters, *function->parameters));
    // Defaults are separate children, not parts of their parameters. The keyword-only default 2
    // follows c and d but precedes kw, and the positional default 1 comes after everything else.
    EXPECT_THAT(labels(children, facts->source()),
                ElementsAre("Parameter a", "Parameter b", "Parameter args", "Parameter c", "Parameter d",
                            "Expression 2", "Parameter kw", "Expression 1"));
}

TEST(SyntaxChildren, FStringLiteralRunsMergeAcrossStringParts) {
    auto facts = testing::parse_snippet("f'a{x}b' 'c'\n");
    // The text after {x} and the next string form a single run. Its label is a slice of the
    // source, so it includes the quotes and the space between the two parts.
    EXPECT_THAT(expression_children(facts), ElementsAre("LiteralText a", "Interpolation {x}", "LiteralText b' 'c'"));
}

TEST(SyntaxChildren, FormatSpecIsWalkedLikeAnFString) {
    auto facts = testing::parse_snippet("f'{x:>{w}d}'\n");
    std::vector<SyntaxNodeRef> interpolation = children_of(
        children_of(SyntaxNodeRef::expression(*syntax::node_cast<syntax::ExprStmt>(facts->body().front())->value))
            .front());
    // The two children are the expression x and the spec.
    ASSERT_EQ(interpolation.size(), 2u);
    EXPECT_EQ(interpolation[1].kind(), SyntaxKind::FormatSpec);
    // The leading > starts after the colon, and the nested field splits the remaining text.
    EXPECT_THAT(labels(children_of(interpolation[1]), facts->source()),
                ElementsAre("LiteralText >", "Interpolation {w}", "LiteralText d"));
}

// The children of every child of the first statement, flattened.
std::vector<std::string> grandchildren(const PythonModuleFactsHandle& facts) {
    std::vector<std::string> out;
    for (SyntaxNodeRef child : children_of(SyntaxNodeRef::statement(*facts->body().front()))) {
        // Children without children of their own, such as pass, add nothing, so they can stay in
        // the snippets.
        for (const std::string& label : labels(children_of(child), facts->source())) out.push_back(label);
    }
    return out;
}

TEST(SyntaxChildren, AuxiliaryNodesListTheirParts) {
    struct Case {
        const char* source;
        std::vector<std::string> grandchildren;
    };
    // Bound names are not nodes: e in the except clause and k in the class keyword are missing
    // from the lists. A guard comes between the pattern and the body. For the function, the
    // parameters are listed before the bound and default of T, while Ts and P contribute nothing.
    const Case cases[] = {
        {"try:\n    pass\nexcept E as e:\n    a\n", {"Expression E", "Statement a"}},
        {"with a as (b, c):\n    pass\n", {"Expression a", "Expression (b, c)"}},
        {"match s:\n    case [x] if g:\n        a\n", {"Pattern [x]", "Expression g", "Statement a"}},
        {"class C(k=v):\n    pass\n", {"Expression v"}},
        {"def f[T: int = str, *Ts, **P](a: int, *b: str):\n    pass\n",
         {"Parameter a: int", "Parameter b: str", "Expression int", "Expression str"}},
    };
    for (const Case& auxiliary : cases) {
        auto facts = testing::parse_snippet(auxiliary.source, {3, 14});
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(grandchildren(facts), auxiliary.grandchildren) << auxiliary.source;
    }
    auto facts = testing::parse_snippet("def f[T: int = str, *Ts = (), **P](): pass\n", {3, 14});
    const auto* function = syntax::node_cast<syntax::FunctionDef>(facts->body().front());
    std::vector<std::string> type_params;
    for (const syntax::TypeParam* parameter : function->type_params) {
        // Joining per type parameter keeps the lists apart, which the flattened helper above
        // cannot do.
        type_params.push_back(
            fmt_labels(children_of(SyntaxNodeRef::of(SyntaxKind::TypeParam, *parameter)), facts->source()));
    }
    // T gives its bound and then its default, Ts only a default, and P neither, hence the empty
    // string.
    EXPECT_THAT(type_params, ElementsAre("Expression int|Expression str", "Expression ()", ""));
    auto comprehension = testing::parse_snippet("[e for x in y if a if b]\n");
    // The statement's first child is the list comprehension; the last child of that is its for
    // clause.
    std::vector<SyntaxNodeRef> clauses =
        children_of(children_of(SyntaxNodeRef::statement(*comprehension->body().front())).front());
    // All conditions of one clause follow the iterable in source order.
    EXPECT_THAT(labels(children_of(clauses.back()), comprehension->source()),
                ElementsAre("Expression x", "Expression y", "Expression a", "Expression b"));
}

TEST(SyntaxChildren, PatternsListTheirParts) {
    auto facts = testing::parse_snippet("match s:\n    case P(1, y=[a, *r]) | {'k': v} as w:\n        pass\n");
    const auto* match = syntax::node_cast<syntax::Match>(facts->body().front());
    // The outermost pattern is the "as w" binding, so the two alternatives are found one level
    // below it.
    const auto* alias = syntax::node_cast<syntax::MatchAs>(match->cases[0]->pattern);
    ASSERT_NE(alias, nullptr);
    auto alternatives = children_of(SyntaxNodeRef::of(SyntaxKind::Pattern, *alias->pattern));
    EXPECT_THAT(labels(alternatives, facts->source()), ElementsAre("Pattern P(1, y=[a, *r])", "Pattern {'k': v}"));
    // The keyword pattern y=[a, *r] appears as its value only; the name y is not listed.
    EXPECT_THAT(labels(children_of(alternatives[0]), facts->source()),
                ElementsAre("Expression P", "Pattern 1", "Pattern [a, *r]"));
    EXPECT_THAT(labels(children_of(alternatives[1]), facts->source()), ElementsAre("Expression 'k'", "Pattern v"));
}

}  // namespace
}  // namespace quorv::python
