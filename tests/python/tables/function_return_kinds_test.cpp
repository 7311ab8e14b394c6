/*
 * Checks what is recorded about how each Python function returns: the kind and text of its
 * annotation, the position of its first meaningful return and whether it yields. Each case parses
 * one snippet and reads the first entry through a shared helper. A last test fixes the order of
 * the whole list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/function_return_kinds.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;

// The reference comes from the caller's handle, so callers keep that handle in a local while they
// read the entry.
const FunctionReturnKind& first_kind(const PythonModuleFactsHandle& facts) {
    const std::vector<FunctionReturnKind>& kinds = function_return_kinds(*facts);
    EXPECT_FALSE(kinds.empty());
    return kinds.front();
}

TEST(FunctionReturnKinds, AnnotationKindsAndTexts) {
    struct Case {
        const char* annotation;  // written after "->"; empty for none
        const char* kind;
        std::optional<std::string> text;
    };
    // The outermost name decides the kind, with a module prefix ignored, so list[Iterator[int]] is
    // other. Quoted annotations are unwrapped and classified like plain ones, and a quoted text
    // that does not parse keeps its content as other. An absent annotation has the literal text
    // missing, while nullopt marks one for which no text is produced.
    const Case cases[] = {
        {"", "missing", "missing"},
        {"None", "none", "None"},
        {"NoReturn", "none", "NoReturn"},
        {"typing.Never", "none", "typing.Never"},
        {"bool", "bool", "bool"},
        {"bool | None", "other", "bool | None"},
        {"'bool'", "bool", "bool"},
        {"'Iterator[int]'", "iterator", "Iterator[int]"},
        {"'not valid ('", "other", "not valid ("},
        {"'é'", "other", "é"},
        {"Iterator[int]", "iterator", "Iterator[int]"},
        {"list[Iterator[int]]", "other", "list[Iterator[int]]"},
        {"Optional[Iterator[int]]", "other", "Optional[Iterator[int]]"},
        {"collections.abc.Generator[int, None, None]", "generator", "collections.abc.Generator[int, None, None]"},
        {"AsyncIterator[int]", "async-iterator", "AsyncIterator[int]"},
        {"AsyncGenerator[int, None]", "async-generator", "AsyncGenerator[int, None]"},
        {"TypeGuard[str]", "type-guard", "TypeGuard[str]"},
        {"TypeIs[str]", "type-is", "TypeIs[str]"},
        {"Literal[-1]", "other", std::nullopt},
        {"make()", "other", "make()"},
    };
    for (const Case& test : cases) {
        // An empty annotation must leave out the arrow as well, or the snippet would not be valid
        // Python.
        std::string arrow = *test.annotation == '\0' ? "" : std::string(" -> ") + test.annotation;
        auto facts = testing::parse_snippet("def f()" + arrow + ":\n    pass\n");
        const FunctionReturnKind& kind = first_kind(facts);
        EXPECT_EQ(kind.kind, test.kind) << test.annotation;
        EXPECT_EQ(kind.annotation, test.text) << test.annotation;
    }
}

TEST(FunctionReturnKinds, ReturnPositionsAndYields) {
    struct Case {
        const char* source;
        std::optional<SourcePosition> return_position;
        bool yields;
    };
    const Case cases[] = {
        {"def f():\n    pass\n", std::nullopt, false},
        {"def f():\n    if a:\n        return None\n    return x\n", SourcePosition{4, 4}, false},
        {"def f():\n    if a:\n        return\n", std::nullopt, false},
        {"def f():\n    def g():\n        return 1\n        yield\n    h = lambda: (yield)\n", std::nullopt, false},
        {"def f():\n    class C:\n        x = (yield)\n", std::nullopt, false},
        {"def f():\n    for x in y:\n        yield x\n", std::nullopt, true},
        {"def f():\n    x = yield from g()\n    return x\n", SourcePosition{3, 4}, true},
        {"def f():\n    if a:\n        return 1\n    else:\n        return 2\n", SourcePosition{3, 8}, false},
    };
    for (const Case& test : cases) {
        auto facts = testing::parse_snippet(test.source);
        const FunctionReturnKind& kind = first_kind(facts);
        EXPECT_EQ(kind.return_position, test.return_position) << test.source;
        EXPECT_EQ(kind.yields, test.yields) << test.source;
    }
}

TEST(FunctionReturnKinds, ListFollowsSourcePosition) {
    auto facts = testing::parse_snippet(
        "async def early() -> bool:\n    pass\n"
        "class C:\n    @property\n    def m(self):\n        return 1\n"
        "def late():\n    pass\n");
    std::vector<std::string> names;
    for (const FunctionReturnKind& kind : function_return_kinds(*facts)) names.push_back(kind.name);
    // Async functions and methods stay at their place in the source, with no grouping by kind or
    // depth.
    EXPECT_THAT(names, ElementsAre("early", "m", "late"));
    const FunctionReturnKind& method = function_return_kinds(*facts)[1];
    EXPECT_EQ(method.line, 5u);
    EXPECT_EQ(method.column, 4u);
    EXPECT_EQ(method.return_position, (SourcePosition{6, 8}));
}

}  // namespace
}  // namespace quorv::python
