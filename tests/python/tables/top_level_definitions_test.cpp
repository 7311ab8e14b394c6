/*
 * Checks two lists taken from a module's top level: its functions, with a flag for a meaningful
 * return annotation, and the calls in function bodies whose result is thrown away. Both come from
 * one TopLevelDefinitions value per snippet, which definitions_of fetches by reference. The
 * discarded calls are matched to a function of the module or to an imported one, so many snippets
 * differ just in how the name is bound.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/top_level_definitions.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const TopLevelDefinitions& definitions_of(const std::string& source) {
    // The handles are kept until the program ends, because the returned reference points into the
    // parsed facts and callers go on using it after this function returns.
    static std::vector<PythonModuleFactsHandle> kept;
    kept.push_back(testing::parse_snippet(source));
    return top_level_definitions(*kept.back());
}

TEST(TopLevelFunctions, MeaningfulReturnAnnotations) {
    struct Case {
        const char* signature;
        bool meaningful;
    };
    // None, NoReturn and Never mean that there is no result to use, also when quoted or written
    // with a module prefix. Other annotations count as meaningful, even the empty string and
    // Never[int], which is a subscript and not the bare name.
    const Case cases[] = {
        {"def f()", false},
        {"def f() -> None", false},
        {"def f() -> \"None\"", false},
        {"def f() -> typing.NoReturn", false},
        {"def f() -> \"typing.NoReturn\"", false},
        {"def f() -> Never", false},
        {"def f() -> int", true},
        {"def f() -> \"int\"", true},
        {"def f() -> \"\"", true},
        {"def f() -> Optional[int]", true},
        {"def f() -> int | None", true},
        {"def f() -> Never[int]", true},
        {"async def f() -> int", true},
    };
    for (const Case& function : cases) {
        const std::string source = std::string(function.signature) + ":\n    pass\n";
        EXPECT_THAT(definitions_of(source).functions, ElementsAre(TopLevelFunction{"f", function.meaningful}))
            << source;
    }
}

TEST(TopLevelFunctions, OnlyStatementsOfTheModuleBody) {
    const TopLevelDefinitions& definitions = definitions_of(
        "class A:\n    def m(self): pass\nif TYPE_CHECKING:\n    def hidden(): pass\ndef outer():\n"
        "    def inner(): pass\n");
    // The method, the function under the if and the nested function are all missing: a def has to
    // be a direct statement of the module body.
    EXPECT_THAT(definitions.functions, ElementsAre(TopLevelFunction{"outer", false}));
}

TEST(DiscardedCalls, CalleesResolveThroughTheModuleBody) {
    struct Case {
        const char* source;
        std::vector<DiscardedCall> calls;
    };
    // An expected record holds the function's original name, its module (none for a function of
    // this module), line and column. An alias is undone, so fetch is reported as load, and await
    // is looked through. Parameters, local assignments and local imports hide the module's name,
    // and a later def replaces an earlier import. Calls whose value is used, or that sit in a
    // nested function or lambda, give nothing, but a call inside a loop does.
    const Case cases[] = {
        {"def refresh() -> int: ...\ndef main():\n    refresh()\n", {{"refresh", std::nullopt, 3, 4}}},
        {"from pkg.service import load as fetch\ndef main():\n    fetch()\n", {{"load", "pkg.service", 3, 4}}},
        {"from pkg.service import load as fetch\nasync def main():\n    await fetch()\n",
         {{"load", "pkg.service", 3, 4}}},
        {"import pkg.service as svc\ndef main():\n    svc.load()\n", {{"load", "pkg.service", 3, 4}}},
        {"import pkg.service\ndef main():\n    pkg.service.load()\n", {}},
        {"import service\ndef main():\n    service.load()\n", {{"load", "service", 3, 4}}},
        {"from . import refresh\ndef main():\n    refresh()\n", {}},
        {"def main(refresh):\n    refresh()\n", {}},
        {"def main():\n    refresh = make()\n    refresh()\n", {}},
        {"def refresh(): ...\ndef main():\n    result = refresh()\n    print(refresh())\n    return refresh()\n", {}},
        {"def refresh(): ...\ndef main():\n    for x in y:\n        refresh()\n", {{"refresh", std::nullopt, 4, 8}}},
        {"def refresh(): ...\ndef main():\n    def inner():\n        refresh()\n    f = lambda: refresh()\n", {}},
        {"from pkg import refresh\ndef refresh(): ...\ndef main():\n    refresh()\n",
         {{"refresh", std::nullopt, 4, 4}}},
        {"def main():\n    from pkg import refresh\n    refresh()\n", {}},
    };
    for (const Case& module : cases) {
        EXPECT_EQ(definitions_of(module.source).discarded_calls, module.calls) << module.source;
    }
}

TEST(DiscardedCalls, ModuleWithoutFunctionsGivesEmptyLists) {
    const TopLevelDefinitions& definitions = definitions_of("import os\nos.getcwd()\n");
    EXPECT_THAT(definitions.functions, IsEmpty());
    // os.getcwd() also drops its result, but it stands at module level and not in a function body.
    EXPECT_THAT(definitions.discarded_calls, IsEmpty());
}

}  // namespace
}  // namespace quorv::python
