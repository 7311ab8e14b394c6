/*
 * Checks the summary of a module's declarations: its public surface, imports, calls that run on
 * import, classes and type aliases, top-level statements and the calls made by main. Most tests
 * parse a snippet and compare one or two fields of the summary with expected values. Import
 * collection is also tested directly on a parsed body, because it separates runtime imports from
 * those visible to annotations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A temporary handle lives until the end of the full expression, so it may be passed here inside a
// single EXPECT. A reference kept for later statements needs a handle held in a local.
const ModuleDeclarations& declarations_of(const PythonModuleFactsHandle& facts) { return module_declarations(*facts); }

TEST(ModuleDeclarationsSurface, DocstringOnlyAndReexportOnly) {
    struct Case {
        const char* source;
        bool docstring_only;
        bool reexport_only;
        std::size_t statements;
    };
    const char* reexport =
        "\"\"\"Doc.\"\"\"\nfrom __future__ import annotations\nfrom .a import b\n__all__ = [\"b\"]\n";
    // The docstring is not counted as a statement, so the shared re-export source has 3: two
    // imports and __all__. An empty module counts as docstring-only. Re-export-only needs both an
    // import from another module and an __all__, and one further statement such as x = 1 ends it.
    const Case cases[] = {
        {"", true, false, 0},
        {"\"\"\"Doc.\"\"\"\n", true, false, 0},
        {"\"\"\"Doc.\"\"\"\nimport os\n", false, false, 1},
        {reexport, false, true, 3},
        {"from .a import b\n__all__: list[str] = [\"b\"]\n", false, true, 2},
        {"\"\"\"Doc.\"\"\"\nfrom .a import b\n__all__ = [\"b\"]\nx = 1\n", false, false, 3},
        {"\"\"\"Doc.\"\"\"\nfrom __future__ import annotations\nfrom .a import b\n", false, false, 2},
        {"from __future__ import annotations\n__all__ = []\n", false, false, 2},
    };
    for (const Case& surface : cases) {
        auto facts = testing::parse_snippet(surface.source);
        const ModuleDeclarations& declarations = declarations_of(facts);
        EXPECT_EQ(declarations.docstring_only, surface.docstring_only) << surface.source;
        EXPECT_EQ(declarations.reexport_only, surface.reexport_only) << surface.source;
        EXPECT_EQ(declarations.statements.size(), surface.statements) << surface.source;
    }
    EXPECT_THAT(declarations_of(testing::parse_snippet(reexport)).all_names, ElementsAre("b"));
}

TEST(ModuleDeclarationsSurface, AllNamesComeFromStringElementsOfDisplays) {
    struct Case {
        const char* source;
        std::vector<std::string> names;
        std::size_t all_assignments;
    };
    // Only string elements are taken, so b is skipped in the tuple. A call on the right gives no
    // names but still counts as an assignment. In the fourth case the set and the chained
    // assignment count, giving a and c, while += does not. An __all__ nested under an if is
    // ignored.
    const Case cases[] = {
        {"__all__ = (\"a\", b, \"c\")\n", {"a", "c"}, 1},
        {"__all__: list[str] = [\"a\"]\n", {"a"}, 1},
        {"__all__ = names()\n", {}, 1},
        {"__all__ = {\"a\"}\n__all__ += [\"b\"]\n__all__ = x = [\"c\"]\n", {"a", "c"}, 2},
        {"if x:\n    __all__ = [\"a\"]\n", {}, 0},
    };
    for (const Case& all : cases) {
        auto facts = testing::parse_snippet(all.source);
        const ModuleDeclarations& declarations = declarations_of(facts);
        EXPECT_EQ(declarations.all_names, all.names) << all.source;
        EXPECT_EQ(declarations.all_assignments.size(), all.all_assignments) << all.source;
    }
}

TEST(ModuleDeclarationsImports, RuntimeImportNames) {
    struct Case {
        const char* source;
        std::vector<std::string> names;
    };
    // These are the names bound at run time, so import a.b.c gives a, not c. Star imports add
    // nothing, and neither do imports inside functions. The else branch of a TYPE_CHECKING test
    // does run, so its B is listed, but an elif with another condition adds nothing.
    const Case cases[] = {
        {"import a.b.c\n", {"a"}},
        {"import a.b as ab\n", {"ab"}},
        {"from x import y as z, w\n", {"z", "w"}},
        {"from x import *\n", {}},
        {"from . import m\n", {"m"}},
        {"if TYPE_CHECKING:\n    from a import B\nelse:\n    from c import B\n", {"B"}},
        {"if typing.TYPE_CHECKING:\n    import a\nelif x:\n    import b\n", {}},
        {"def f():\n    import hidden\n", {}},
    };
    for (const Case& imports : cases) {
        EXPECT_EQ(declarations_of(testing::parse_snippet(imports.source)).runtime_import_names, imports.names)
            << imports.source;
    }
}

TEST(ModuleDeclarationsImports, TypeCheckingImportsGoOnlyToTheAnnotationList) {
    auto facts = testing::parse_snippet(
        "import os\nif TYPE_CHECKING:\n    from a import B\nelse:\n    from c import B as C\n"
        "if x:\n    if TYPE_CHECKING:\n        import nested\n");
    // The plain import lands in both lists, the guarded one only in annotation and the one under
    // else only in runtime. The TYPE_CHECKING block nested inside if x reaches neither.
    ModuleImportLists lists = collect_module_imports(facts->body());
    ModuleImport os{{{"os", std::nullopt}}, std::nullopt, 0, false};
    ModuleImport from_a{{{"B", std::nullopt}}, "a", 0, true};
    ModuleImport from_c{{{"B", "C"}}, "c", 0, true};
    EXPECT_THAT(lists.runtime, ElementsAre(os, from_c));
    EXPECT_THAT(lists.annotation, ElementsAre(os, from_a));
    ModuleImportLists relative =
        collect_module_imports(testing::parse_snippet("from ..pkg import x\nfrom . import y\n")->body());
    // The level is the number of leading dots. With dots alone there is no module name, which is
    // nullopt and not an empty string.
    EXPECT_THAT(relative.runtime, ElementsAre(ModuleImport{{{"x", std::nullopt}}, "pkg", 2, true},
                                              ModuleImport{{{"y", std::nullopt}}, std::nullopt, 1, true}));
}

// One whole dotted part must equal main, so app.main.run matches and app.maintenance does not. A
// plain import main does not count. Aliases replace the original names, and a star import is kept
// as an asterisk, unlike in the runtime names.
TEST(ModuleDeclarationsImports, MainImportNamesNeedAMainModulePart) {
    EXPECT_THAT(
        declarations_of(testing::parse_snippet("from app.main.run import run as start, stop\n")).main_import_names,
        ElementsAre("start", "stop"));
    EXPECT_THAT(declarations_of(testing::parse_snippet("from main import *\n")).main_import_names, ElementsAre("*"));
    EXPECT_THAT(
        declarations_of(testing::parse_snippet("from app.maintenance import x\nimport main\n")).main_import_names,
        IsEmpty());
}

TEST(ModuleDeclarationsImportTime, StandaloneCallsThatRunOnImport) {
    struct Case {
        const char* source;
        std::vector<SourcePosition> calls;
    };
    const Case cases[] = {
        {"print(\"x\")\n", {{1, 0}}},
        {"class A:\n    print(\"x\")\n", {{2, 4}}},
        {"for i in x:\n    print(i)\n", {{2, 4}}},
        {"if DEBUG:\n    print(\"x\")\nelse:\n    go()\n", {{2, 4}, {4, 4}}},
        {"def f():\n    print(\"x\")\n", {}},
        {"if __name__ == \"__main__\":\n    main()\n", {}},
        {"if TYPE_CHECKING:\n    setup()\n", {}},
        {"if __name__ == \"__main__\":\n    main()\nelse:\n    other()\n", {{4, 4}}},
        {"if a:\n    one()\nelif __name__ == \"__main__\":\n    two()\nelif b:\n    three()\nelse:\n    four()\n",
         {{2, 4}, {6, 4}, {8, 4}}},
        {"if __name__ == \"__main__\":\n    main()\nelif TYPE_CHECKING:\n    two()\nelse:\n    three()\n", {{6, 4}}},
        {"x = setup()\n", {}},
        {"async def f():\n    pass\nawait run()\n", {}},
        {"try:\n    a()\nexcept E:\n    b()\n", {{2, 4}, {4, 4}}},
        {"with c:\n    f(lambda: g())\n", {{2, 4}}},
    };
    for (const Case& import_time : cases) {
        EXPECT_EQ(declarations_of(testing::parse_snippet(import_time.source)).import_time_calls, import_time.calls)
            << import_time.source;
    }
}

TEST(ModuleDeclarationsClasses, ModelTypeAndExceptionClasses) {
    struct Case {
        const char* source;
        std::size_t models;
        std::vector<TypeDeclaration> types;
        std::size_t exceptions;
    };
    const Case cases[] = {
        {"class Color(Enum):\n    RED = 1\n", 0, {{1, 0, false}}, 0},
        {"@dataclass\nclass Color(Enum):\n    RED = 1\n", 1, {}, 0},
        {"class _Hidden(Protocol):\n    pass\n", 0, {{1, 0, true}}, 0},
        {"class User(BaseModel, Enum):\n    pass\n", 1, {}, 0},
        {"class _User(pydantic.BaseModel[T]):\n    pass\n", 0, {}, 0},
        {"@dataclasses.dataclass(frozen=True)\nclass Point:\n    x: int\n", 1, {}, 0},
        {"class ParseError(ValueError):\n    pass\n", 0, {}, 1},
        {"class Broken(errors.MyError):\n    pass\n", 0, {}, 1},
        {"class Exception:\n    pass\n", 0, {}, 1},
        {"class ErrorLog:\n    pass\n", 0, {}, 0},
        {"def f():\n    class Inner(typing.NamedTuple):\n        x: int\n", 0, {{2, 4, false}}, 0},
    };
    for (const Case& classes : cases) {
        auto facts = testing::parse_snippet(classes.source);
        const ModuleDeclarations& declarations = declarations_of(facts);
        EXPECT_EQ(declarations.model_classes.size(), classes.models) << classes.source;
        EXPECT_EQ(declarations.type_declarations, classes.types) << classes.source;
        EXPECT_EQ(declarations.exception_classes.size(), classes.exceptions) << classes.source;
    }
}

TEST(ModuleDeclarationsClasses, TypeAssignmentsFollowTheirClassesInThreePasses) {
    auto facts = testing::parse_snippet(
        "type Vector = list[float]\nVector2: TypeAlias = list[float]\nUserId = NewType(\"UserId\", int)\n"
        "_Vector: TypeAlias = list[float]\ntype _Private = int\nclass K(Enum):\n    pass\n"
        "Key: Final = typing.NewType(\"Key\", str)\n",
        {3, 12});
    EXPECT_THAT(declarations_of(facts).type_declarations,
                ElementsAre(TypeDeclaration{6, 0, false}, TypeDeclaration{3, 0, false}, TypeDeclaration{2, 0, false},
                            TypeDeclaration{8, 0, false}, TypeDeclaration{1, 0, false}));
}

TEST(ModuleDeclarationsStatements, DescribesEachTopLevelStatement) {
    auto facts = testing::parse_snippet(
        "\"\"\"Doc.\"\"\"\na = b = c.d = 1\nx: int = 2\nimport os\n@rules.rule(\"X\")\ndef check():\n    pass\n"
        "@dataclass\nclass Model:\n    pass\nif TYPE_CHECKING:\n    import typing\nif __name__ == \"__main__\":\n    "
        "run()\n"
        "\"text\"\ntype T = int\n");
    const std::vector<StatementDeclaration>& statements = declarations_of(facts).statements;
    // The module docstring is not among the nine. Stopping here on a wrong size protects the
    // indexing below.
    ASSERT_EQ(statements.size(), 9u);
    // The target c.d is an attribute, not a plain name, so it is left out.
    EXPECT_THAT(statements[0].assigned_names, ElementsAre("a", "b"));
    EXPECT_TRUE(statements[0].is_assignment);
    EXPECT_EQ(statements[0].line, 2u);
    EXPECT_THAT(statements[1].assigned_names, ElementsAre("x"));
    EXPECT_TRUE(statements[1].is_assignment);
    EXPECT_TRUE(statements[2].is_import);
    EXPECT_EQ(statements[3].function_name, "check");
    EXPECT_TRUE(statements[3].is_rule);
    EXPECT_EQ(statements[3].line, 6u);  // at the def keyword, after the decorator
    EXPECT_EQ(statements[4].class_name, "Model");
    EXPECT_TRUE(statements[4].is_dataclass);
    EXPECT_TRUE(statements[4].is_model_class);
    // A TYPE_CHECKING block that holds imports sets both flags, while the main guard that follows
    // sets only is_guard.
    EXPECT_TRUE(statements[5].is_type_checking_imports);
    EXPECT_TRUE(statements[5].is_guard);
    EXPECT_FALSE(statements[6].is_type_checking_imports);
    EXPECT_TRUE(statements[6].is_guard);
    // Only the leading string is the docstring; this later one stays in the list as a statement of
    // its own.
    EXPECT_TRUE(statements[7].is_string_statement);
    EXPECT_TRUE(statements[8].is_type_statement);
    EXPECT_FALSE(statements[8].is_assignment);
}

TEST(ModuleDeclarationsStatements, GuardTestsAreExact) {
    struct Case {
        const char* test;
        bool guard;
    };
    // The test must have exactly one of two forms. Swapped operands, a typing prefix, a negation
    // and a chained comparison all fail, although the import and call lists use their own
    // conditions.
    const Case cases[] = {
        {"__name__ == \"__main__\"", true},       {"TYPE_CHECKING", true},      {"\"__main__\" == __name__", false},
        {"typing.TYPE_CHECKING", false},          {"not TYPE_CHECKING", false}, {"__name__ != \"__main__\"", false},
        {"__name__ == \"__main__\" == x", false},
    };
    for (const Case& guard : cases) {
        std::string source = std::string("if ") + guard.test + ":\n    pass\n";
        EXPECT_EQ(declarations_of(testing::parse_snippet(source)).statements.at(0).is_guard, guard.guard) << guard.test;
    }
}

TEST(ModuleDeclarationsMain, CallsOfTheFirstMainFunction) {
    auto facts = testing::parse_snippet("def main():\n    run()\n    tasks.go()\ndef main():\n    other()\n");
    // The second main is ignored. A dotted callee such as tasks.go has no name here but keeps its
    // position.
    EXPECT_THAT(declarations_of(facts).main_calls, ElementsAre(MainCall{"run", 2, 4}, MainCall{std::nullopt, 3, 4}));
    auto nested = testing::parse_snippet("def main(x=default()):\n    def inner():\n        deep()\n    factory()()\n");
    EXPECT_THAT(declarations_of(nested).main_calls,
                ElementsAre(MainCall{"default", 1, 11}, MainCall{std::nullopt, 4, 4}, MainCall{"deep", 3, 8},
                            MainCall{"factory", 4, 4}));
}

TEST(ModuleDeclarationsSurface, ClassCountCountsOnlyModuleLevelClasses) {
    auto facts = testing::parse_snippet(
        "class A:\n    class B:\n        pass\ndef f():\n    class C:\n        pass\nclass D:\n    pass\n");
    // A and D count; B sits inside a class and C inside a function.
    EXPECT_EQ(declarations_of(facts).class_count, 2u);
    EXPECT_EQ(declarations_of(testing::parse_snippet("\"\"\"Doc.\"\"\"\n")).class_count, 0u);
}

}  // namespace
}  // namespace quorv::python
