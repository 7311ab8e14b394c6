/*
 * Checks turning a parsed Python expression back into text. Each snippet goes through
 * parse_python_expression and then render_expression, and the tests sort the outcomes into three
 * groups: text that comes back unchanged, text that comes back in one settled form, and
 * expressions that yield no text at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "python/expression_rendering.hpp"
#include "python/module_facts.hpp"

namespace quorv::python {
namespace {

// A parse failure returns "<unparsed>" rather than nullopt, so a snippet that does not parse
// cannot pass as one the renderer refused.
std::optional<std::string> rendered(const std::string& text) {
    auto parsed = parse_python_expression(text, {3, 12});
    EXPECT_TRUE(parsed.has_value()) << text;
    if (!parsed || parsed->expression == nullptr) return "<unparsed>";
    return render_expression(*parsed->expression);
}

TEST(ExpressionRendering, SupportedAnnotationsRenderAsWritten) {
    // Parentheses stay where dropping them would change the tree, as in a - (b - c). The comma in
    // x[a,] must stay too, since x[a] has no tuple.
    const char* unchanged[] = {
        "Iterator[int]",
        "dict[str, list[int]]",
        "tuple[int, ...]",
        "typing.Optional[Foo]",
        "Callable[[int], str]",
        "Annotated[int, Field(gt=0)]",
        "Annotated[int, Field(**opts)]",
        "int | None",
        "(a | b) & c",
        "a - (b - c)",
        "a ** (b ** c)",
        "x[a,]",
        "f(*args)",
        "Literal[None, True, False]",
        "()",
        "(a,)",
        "[]",
        "1.0",
        "2.5j",
        "0.0001",
        "Literal[1, 'a']",
        "f()[0].g",
    };
    for (const char* text : unchanged) EXPECT_EQ(rendered(text), std::optional<std::string>(text)) << text;
}

TEST(ExpressionRendering, NormalisedForms) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Redundant parentheses go from (a - b) - c, while a nested power gains them. Strings take
    // single quotes unless they hold a single quote and no double quote; with both, the single
    // quote is escaped. Adjacent parts are joined, so 'a' 'b' gives 'ab'.
    const Case cases[] = {
        {"(a - b) - c", "a - b - c"},
        {"a ** b ** c", "a ** (b ** c)"},
        {"x[(a, b)]", "x[a, b]"},
        {"Literal[\"it's\"]", "Literal[\"it's\"]"},
        {"Literal[\"say \\\"hi\\\"\"]", "Literal['say \"hi\"']"},
        {"Literal['both \\' and \"']", "Literal['both \\' and \"']"},
        {"Literal['a\\tb\\n\\x01\\\\']", "Literal['a\\tb\\n\\x01\\\\']"},
        {"Literal['']", "Literal['']"},
        {"Literal['a' 'b']", "Literal['ab']"},
        {"1e15", "1000000000000000.0"},
        {"0.5", "0.5"},
        {"2j", "2j"},
        {"0.0", "0.0"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(rendered(test.text), std::optional<std::string>(test.expected)) << test.text;
}

TEST(ExpressionRendering, UnsupportedPartsMakeTheWholeTextAbsent) {
    // Floats are refused just outside the range rendered above: 1e15 and 0.0001 have a text, 1e16
    // and 0.00001 have none.
    const char* refused[] = {
        "'s'[0]", "(a | b).c",     "Literal[-1]",    "x[1:2]",        "1e16",  "0.00001",
        "'é'",    "a if b else c", "lambda: 0",      "{1: 2}",        "f'x'",  "b'x'",
        "a < b",  "not a",         "[x for x in y]", "(lambda: 0)()", "1e400",
    };
    for (const char* text : refused) EXPECT_EQ(rendered(text), std::nullopt) << text;
}

TEST(ExpressionRendering, LongChainsStayBoundedAndAbsent) {
    std::string chain = "a";
    // Makes 5001 operands joined by 5000 operators, which nest to the left one level per operator.
    // Parsing must succeed and the renderer must give up cleanly.
    for (int index = 0; index < 5000; ++index) chain += " | a";
    auto parsed = parse_python_expression(chain, {3, 12});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(render_expression(*parsed->expression), std::nullopt);
}

}  // namespace
}  // namespace quorv::python
