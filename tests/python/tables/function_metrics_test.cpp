/*
 * Runs small Python snippets through the per-function metrics table and compares the counts,
 * order, positions and dunder flags with worked answers. The table tests parse a snippet into a
 * facts handle, build the table from it and reduce each row to five comparable numbers. Call
 * naming is checked separately on single expressions, with no module around them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/function_metrics.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Measures {
    std::uint32_t statements;
    std::uint32_t distinct_calls;
    std::uint32_t locals;
    std::uint32_t arguments;
    std::uint32_t positional_arguments;
    friend bool operator==(const Measures&, const Measures&) = default;
};

// Fills Measures by position, so this order must match its fields. All five have the same type,
// and a swapped pair would still compile.
Measures measures_of(const FunctionMetrics& metrics) {
    return {metrics.statements, metrics.distinct_calls, metrics.locals, metrics.arguments,
            metrics.positional_arguments};
}

// GoogleTest finds this operator through the argument's namespace and uses it to print readable
// numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Measures& m) {
    return out << "{" << m.statements << ", " << m.distinct_calls << ", " << m.locals << ", " << m.arguments << ", "
               << m.positional_arguments << "}";
}

TEST(FunctionMetrics, MeasuresOfTheFirstFunction) {
    struct Case {
        const char* source;
        Measures expected;
    };
    // An elif counts as a nested if, giving 5 for if, x, elif, y and z, while else adds nothing.
    // Calls are distinct by name and include decorators: g()() adds only g, since its outer call
    // has no name. Tuple targets add no locals. Arguments leave out self and cls wherever they
    // stand, but include *args and **kw.
    const Case cases[] = {
        {"def f():\n    pass\n", {1, 0, 0, 0, 0}},
        {"def f():\n    if a:\n        x\n    elif b:\n        y\n    else:\n        z\n", {5, 0, 0, 0, 0}},
        {"def f():\n    if a:\n        x\n    else:\n        z\n", {3, 0, 0, 0, 0}},
        {"@app.get('/')\ndef f():\n    pass\n", {1, 1, 0, 0, 0}},
        {"def f():\n    print(1)\n    print(2)\n    log.info(3)\n", {3, 2, 0, 0, 0}},
        {"def f():\n    self.save()\n    save()\n    f().strip()\n    items[0].append(1)\n    g()()\n",
         {5, 6, 0, 0, 0}},
        {"def f():\n    a, b = 1, 2\n", {1, 0, 0, 0, 0}},
        {"def f():\n    a = b = 1\n    x += 1\n    y: int\n    for i in r:\n        pass\n", {5, 0, 3, 0, 0}},
        {"def m(self, a, *args, b, **kw):\n    pass\n", {1, 0, 0, 4, 1}},
        {"def m(a, /, cls, b, *, c):\n    pass\n", {1, 0, 0, 3, 2}},
    };
    for (const Case& test : cases) {
        auto facts = testing::parse_snippet(test.source);
        const FunctionMetricsTable& table = function_metrics(*facts);
        // Stops the test before front() is called on an empty list.
        ASSERT_FALSE(table.functions.empty()) << test.source;
        EXPECT_EQ(measures_of(table.functions.front()), test.expected) << test.source;
    }
}

TEST(FunctionMetrics, NestedNodesCountForEveryEnclosingFunction) {
    auto facts = testing::parse_snippet("def outer():\n    def inner():\n        x = 1\n");
    const FunctionMetricsTable& table = function_metrics(*facts);
    ASSERT_EQ(table.functions.size(), 2u);
    EXPECT_EQ(table.functions[0].name, "outer");
    // Both the inner def and its assignment belong to outer, hence 2 statements, and x counts as a
    // local of both functions.
    EXPECT_EQ(measures_of(table.functions[0]), (Measures{2, 0, 1, 0, 0}));
    EXPECT_EQ(measures_of(table.functions[1]), (Measures{1, 0, 1, 0, 0}));
    EXPECT_THAT(table.top_level, ElementsAre(0u));
}

TEST(FunctionMetrics, OrderPositionsTopLevelAndDunders) {
    auto facts = testing::parse_snippet(
        "async def first():\n    pass\n"
        "class C:\n    def __init__(self):\n        pass\n"
        "@decorated\ndef __(x):\n    pass\n"
        "def _private_(): pass\n"
        "def __x(): pass\n");
    const FunctionMetricsTable& table = function_metrics(*facts);
    std::vector<std::string> names;
    for (const FunctionMetrics& metrics : table.functions) names.push_back(metrics.name);
    // Synchronous functions come first, shallower ones before the method, and async functions
    // follow.
    EXPECT_THAT(names, ElementsAre("__", "_private_", "__x", "__init__", "first"));
    EXPECT_EQ(table.functions[0].line, 7u);
    EXPECT_EQ(table.functions[0].column, 0u);
    EXPECT_EQ(table.functions[3].line, 4u);
    EXPECT_EQ(table.functions[3].column, 4u);
    EXPECT_THAT(table.top_level, ElementsAre(4u, 0u, 1u, 2u));
    std::vector<bool> dunders;
    for (const FunctionMetrics& metrics : table.functions) dunders.push_back(metrics.is_dunder);
    EXPECT_THAT(dunders, ElementsAre(true, false, false, true, false));

    auto method_only = testing::parse_snippet("class C:\n    def m(self): pass\n");
    EXPECT_THAT(function_metrics(*method_only).top_level, IsEmpty());
}

TEST(FunctionMetrics, CallNames) {
    struct Case {
        const char* callee;
        std::optional<std::string> name;
    };
    // The name is the longest dotted run of plain names at the right end, so a.b().c.d stops at
    // the call and gives c.d. A callee ending in a call, subscript or lambda has none.
    const Case cases[] = {
        {"f", "f"},
        {"os.path.join", "os.path.join"},
        {"f().strip", "strip"},
        {"items[0].append", "append"},
        {"a.b().c.d", "c.d"},
        {"f()", std::nullopt},
        {"items[0]", std::nullopt},
        {"(lambda: 0)", std::nullopt},
    };
    for (const Case& test : cases) {
        auto parsed = parse_python_expression(test.callee, {3, 12});
        ASSERT_TRUE(parsed.has_value()) << test.callee;
        EXPECT_EQ(call_name(parsed->expression), test.name) << test.callee;
    }
}

}  // namespace
}  // namespace quorv::python
