/*
 * Parses Python snippets and checks two tables built from them: dataclass_facts, which lists
 * module-level dataclasses, and class_declarations, which also lists classes nested in functions.
 * Each test holds the parsed module in a local handle for as long as it reads the returned
 * reference. The list size is asserted before elements are indexed, so a wrong count ends the test
 * instead of reading past the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/class_declarations.hpp"
#include "python/tables/dataclass_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DataclassFacts, FrozenAndPlainDecorators) {
    struct Case {
        const char* decorators;
        bool frozen;
        bool plain;
    };
    // Frozen needs a literal True, so frozen=FROZEN counts as false. Plain means the decorator is
    // written as bare dataclass, with or without arguments, and not through a module prefix. With
    // two dataclass decorators the upper one decides: @dataclass above @dataclass(frozen=True)
    // gives false.
    const Case cases[] = {
        {"@dataclass(frozen=True, slots=True)\n", true, true},
        {"@dataclasses.dataclass(frozen=True)\n", true, false},
        {"@dataclass(frozen=False)\n", false, true},
        {"@dataclass(frozen=FROZEN)\n", false, true},
        {"@dataclass\n", false, true},
        {"@other\n@dataclass(frozen=True)\n", true, true},
        {"@dataclass\n@dataclass(frozen=True)\n", false, true},
        {"@pydantic.dataclasses.dataclass(frozen=True)\n", true, false},
        {"@dataclass(**options, frozen=True)\n", true, true},
    };
    for (const Case& test : cases) {
        auto facts = testing::parse_snippet(std::string(test.decorators) + "class Result:\n    x: int\n");
        const std::vector<DataclassDeclaration>& dataclasses = dataclass_facts(*facts);
        ASSERT_EQ(dataclasses.size(), 1u) << test.decorators;
        EXPECT_EQ(dataclasses[0].frozen, test.frozen) << test.decorators;
        EXPECT_EQ(dataclasses[0].plain_decorator, test.plain) << test.decorators;
    }
}

TEST(DataclassFacts, FieldsPositionsAndModuleLevelOnly) {
    auto facts = testing::parse_snippet(
        "@dataclass\n"
        "class A:\n"
        "    x: int = 0\n"
        "    y = 1\n"
        "    z: ClassVar[int]\n"
        "    self.w: int\n"
        "class Plain:\n"
        "    x: int\n"
        "def make():\n"
        "    @dataclass\n"
        "    class Inner:\n"
        "        x: int\n"
        "class Outer:\n"
        "    @dataclass\n"
        "    class Nested:\n"
        "        x: int\n");
    const std::vector<DataclassDeclaration>& dataclasses = dataclass_facts(*facts);
    ASSERT_EQ(dataclasses.size(), 1u);
    EXPECT_EQ(dataclasses[0], (DataclassDeclaration{"A", {"x", "z"}, 2, 0, false, true}));
}

TEST(ClassDeclarations, BasesDecoratorsMethodsAndNesting) {
    auto facts = testing::parse_snippet(
        "class A(Base, typing.Generic[T], metaclass=Meta):\n"
        "    @property\n"
        "    @x.setter\n"
        "    @(lambda f: f)\n"
        "    def m(self): pass\n"
        "    async def n(self): pass\n"
        "    if flag:\n"
        "        def hidden(self): pass\n"
        "@register()\n"
        "class B(make_base()):\n"
        "    pass\n"
        "def f():\n"
        "    @dataclass\n"
        "    class Inner:\n"
        "        pass\n");
    const std::vector<ClassDeclaration>& classes = class_declarations(*facts);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].name, "A");
    // A base keeps only its last name without subscript, so typing.Generic[T] becomes Generic, and
    // the metaclass keyword is left out.
    EXPECT_THAT(classes[0].bases, ElementsAre("Base", "Generic"));
    ASSERT_EQ(classes[0].methods.size(), 2u);
    // Decorators keep their dotted form, and the lambda is dropped for want of a name. The numbers
    // are the class position, 1:0, then that of def, 5:4. The method hidden stands under an if and
    // is not counted.
    EXPECT_EQ(classes[0].methods[0], (MethodDeclaration{"m", {"property", "x.setter"}, "A", 1, 0, 5, 4}));
    EXPECT_EQ(classes[0].methods[1].name, "n");
    EXPECT_TRUE(classes[0].top_level);

    EXPECT_EQ(classes[1].name, "B");
    // A base that is a call, make_base(), gives no name, whereas the decorator call register() is
    // listed without its parentheses.
    EXPECT_THAT(classes[1].bases, IsEmpty());
    EXPECT_THAT(classes[1].decorators, ElementsAre("register"));
    EXPECT_EQ(classes[1].line, 10u);

    EXPECT_EQ(classes[2].name, "Inner");
    EXPECT_FALSE(classes[2].top_level);
    EXPECT_THAT(classes[2].decorators, ElementsAre("dataclass"));
}

}  // namespace
}  // namespace quorv::python
