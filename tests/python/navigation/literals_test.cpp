/*
 * Checks how a literal expression is described by a kind name, a value and the index given by the
 * caller. Snippets are parsed, the first statement's expression is taken, and
 * literal_of_expression reads it together with the source text. Expressions that are not literals,
 * and text that does not fit the tree, must yield nothing.
 */
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/navigation/literals.hpp"

namespace quorv::python {
namespace {

// The facts end with this call while the result lives on, so the description must not depend on
// the parsed module. The source must begin with an expression statement.
std::optional<ExpressionLiteral> literal_of(const char* source, std::size_t index = 0) {
    auto facts = testing::parse_snippet(source);
    const auto* statement = syntax::node_cast<syntax::ExprStmt>(facts->body().front());
    return literal_of_expression(facts->source(), index, *statement->value);
}

TEST(LiteralOfExpression, DescribesEachLiteralKind) {
    struct Case {
        const char* source;
        ExpressionLiteral expected;
    };
    // Strings keep their source spelling, with prefix, quotes and the gap between parts, whereas
    // bytes are decoded and joined: b'a' b'\x00' gives 97 and 0. Integers become decimal text, so
    // 0x10 is "16" and values beyond 64 bits lose no digits.
    const Case cases[] = {
        {"'a'  \"b\"\n", {"string", literal::Text{"'a'  \"b\""}, 3}},
        {"r'\\n'\n", {"string", literal::Text{"r'\\n'"}, 3}},
        {"b'a' b'\\x00'\n", {"bytes", literal::Bytes{{'a', 0}}, 3}},
        {"0x10\n", {"integer", literal::Integer{"16"}, 3}},
        {"123456789012345678901234567890\n", {"integer", literal::Integer{"123456789012345678901234567890"}, 3}},
        {"1.5\n", {"float", literal::Float{1.5}, 3}},
        {"2j\n", {"complex", literal::Complex{0.0, 2.0}, 3}},
        {"True\n", {"boolean", literal::Boolean{true}, 3}},
        {"None\n", {"none", literal::NoValue{}, 3}},
        {"...\n", {"ellipsis", literal::NoValue{}, 3}},
    };
    for (const Case& literal_case : cases) {
        // Index 3 differs from the default of 0, so an index that was not passed through would
        // show.
        EXPECT_EQ(literal_of(literal_case.source, 3), literal_case.expected) << literal_case.source;
    }
}

TEST(LiteralOfExpression, NonLiteralsGiveNothing) {
    for (const char* source : {"name\n", "-1\n", "f'x'\n", "[1]\n", "t'x'\n"}) {
        // The target is 3.14 because the t-string would not parse under the fixture's default of
        // 3.12.
        auto facts = testing::parse_snippet(source, {3, 14});
        const auto* statement = syntax::node_cast<syntax::ExprStmt>(facts->body().front());
        EXPECT_FALSE(literal_of_expression(facts->source(), 0, *statement->value).has_value()) << source;
    }
}

TEST(LiteralOfExpression, StringCutOffCharacterBoundariesGivesNothing) {
    // The letter takes two bytes, so with its quotes the literal covers bytes 0 to 4. In the
    // longer text below, offset 4 falls between the two bytes of that letter.
    auto facts = testing::parse_snippet("'\xc3\xa9'\n");
    const auto* statement = syntax::node_cast<syntax::ExprStmt>(facts->body().front());
    EXPECT_TRUE(literal_of_expression(facts->source(), 0, *statement->value).has_value());
    // A text that does not match the tree: the literal's range ends inside a character.
    EXPECT_FALSE(literal_of_expression("abc\xc3\xa9", 0, *statement->value).has_value());
    // Here the text has only 2 bytes, so the range runs past its end.
    EXPECT_FALSE(literal_of_expression("ab", 0, *statement->value).has_value());
}

}  // namespace
}  // namespace quorv::python
