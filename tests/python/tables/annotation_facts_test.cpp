/*
 * Parses short Python snippets and checks which names annotation_facts lists as lacking a type
 * annotation: parameters, returns, module variables, class attributes and function locals. Each
 * test goes through facts_of, which keeps the parsed module alive while the returned facts are
 * read. Where positions do not matter, names_of cuts the entries down to names before the
 * comparison; locals are compared together with their scalar literal flag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/annotation_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Order and duplicates survive, so an expected {"X", "X"} demands two separate entries.
std::vector<std::string> names_of(const std::vector<NamedPosition>& positions) {
    std::vector<std::string> names;
    for (const NamedPosition& position : positions) names.push_back(position.name);
    return names;
}

// The handle goes into a static vector because callers read the returned reference after this
// function ends; a local handle would be destroyed on return. The modules therefore pile up until
// the program exits.
const AnnotationFacts& facts_of(const char* source) {
    static std::vector<PythonModuleFactsHandle> kept;
    kept.push_back(testing::parse_snippet(source));
    return annotation_facts(*kept.back());
}

// The exemption needs a class around the function and the receiver in first place: def m(this,
// self) inside a class reports both names. It covers parameters only, so __init__(self) is still
// listed for its missing return. Starred parameters follow the others, hence (*args, a, **kw)
// gives a, args, kw.
TEST(AnnotationFactsParameters, ReceiversAreExemptOnlyInsideClasses) {
    struct Case {
        const char* source;
        std::vector<std::string> parameters;
        std::vector<std::string> returns;
    };
    const Case cases[] = {
        {"class A:\n    def m(self, x):\n        pass\n", {"x"}, {"m"}},
        {"def m(self, x):\n    pass\n", {"self", "x"}, {"m"}},
        {"class A:\n    def m(this, self):\n        pass\n", {"this", "self"}, {"m"}},
        {"class A:\n    @classmethod\n    def m(cls, /, y: int) -> None:\n        pass\n", {}, {}},
        {"def f(*args, a, **kw):\n    pass\n", {"a", "args", "kw"}, {"f"}},
        {"def f(p, /, q, *, r):\n    pass\n", {"p", "q", "r"}, {"f"}},
        {"class A:\n    def __init__(self):\n        pass\n", {}, {"__init__"}},
        {"def outer():\n    class A:\n        def m(self):\n            pass\n", {}, {"outer", "m"}},
        {"f = lambda x: x\n", {}, {}},
    };
    for (const Case& parameters : cases) {
        const AnnotationFacts& facts = facts_of(parameters.source);
        EXPECT_EQ(names_of(facts.unannotated_parameters), parameters.parameters) << parameters.source;
        EXPECT_EQ(names_of(facts.missing_return_annotations), parameters.returns) << parameters.source;
    }
}

TEST(AnnotationFactsParameters, PositionsAreTheParameterAndTheDefinitionKeyword) {
    const AnnotationFacts& facts = facts_of("@decorate\nasync def run(a, b: int = 1, c=2):\n    pass\n");
    EXPECT_THAT(facts.unannotated_parameters, ElementsAre(NamedPosition{"a", 2, 14}, NamedPosition{"c", 2, 29}));
    EXPECT_THAT(facts.missing_return_annotations, ElementsAre(NamedPosition{"run", 2, 0}));
}

TEST(AnnotationFactsModule, ModuleVariablesAreDirectPlainTargets) {
    struct Case {
        const char* source;
        std::vector<std::string> variables;
    };
    // Only bare names count, so the chain a = b.c = d[0] = e yields a and e, and tuple targets
    // yield nothing. Rebinding is not merged: X assigned twice is listed twice.
    const Case cases[] = {
        {"__all__ = []\n__version__ = \"1\"\n__slots__ = ()\n__match_args__ = ()\n", {}},
        {"__test__ = False\n", {"__test__"}},
        {"a, b = 1, 2\n", {}},
        {"X = 1\nX = 2\n", {"X", "X"}},
        {"X += 1\n", {"X"}},
        {"a = b.c = d[0] = e = 1\n", {"a", "e"}},
        {"x: int = 1\n", {}},
        {"if __name__ == \"__main__\":\n    x = 1\n", {}},
    };
    for (const Case& variables : cases) {
        EXPECT_EQ(names_of(facts_of(variables.source).module_variables), variables.variables) << variables.source;
    }
    // The name bound under the module-level if must not turn up as a function local either.
    EXPECT_THAT(facts_of("if __name__ == \"__main__\":\n    x = 1\n").unannotated_locals, IsEmpty());
}

TEST(AnnotationFactsClasses, ClassAttributesSkipEnumsAndClassExemptions) {
    struct Case {
        const char* source;
        std::vector<std::string> attributes;
    };
    // The enum exemption looks at a class's own positional bases: metaclass=Enum does not trigger
    // it, and Inner nested in an Enum still reports A. Exempt names differ from module level,
    // where __all__ is skipped and __test__ is reported; here it is the other way round.
    const Case cases[] = {
        {"class Color(Enum):\n    RED = 1\n", {}},
        {"class Color(enum.StrEnum):\n    RED = \"r\"\n", {}},
        {"class Color(IntEnum):\n    RED = 1\n", {"RED"}},
        {"class A(metaclass=Enum):\n    X = 1\n", {"X"}},
        {"class A:\n    __test__ = False\n    __slots__ = ()\n    __all__ = []\n    y: int = 1\n    z += 1\n",
         {"__all__", "z"}},
        {"class E(Enum):\n    class Inner:\n        A = 1\n    B = 2\n", {"A"}},
        {"def f():\n    if x:\n        class L:\n            K = 1\n", {"K"}},
        {"class A:\n    X = 1\n    class B:\n        Y = 2\n", {"X", "Y"}},
    };
    for (const Case& attributes : cases) {
        EXPECT_EQ(names_of(facts_of(attributes.source).class_attributes), attributes.attributes) << attributes.source;
    }
}

struct LocalCase {
    const char* body;
    std::vector<std::pair<std::string, bool>> locals;
};

class AnnotationFactsLocalsTest : public ::testing::TestWithParam<LocalCase> {};

TEST_P(AnnotationFactsLocalsTest, FirstBindingsWithTheScalarLiteralFlag) {
    // The body must bring its own four-space indentation. The header supplies one unannotated
    // parameter, p, and one annotated, q, which the cases rely on.
    std::string source = std::string("def f(p, q: int):\n") + GetParam().body;
    std::vector<std::pair<std::string, bool>> locals;
    for (const LocalBinding& binding : facts_of(source.c_str()).unannotated_locals) {
        locals.emplace_back(binding.name, binding.scalar_literal);
    }
    EXPECT_EQ(locals, GetParam().locals) << source;
}

// Only a name's first binding counts, and an earlier annotation silences it: q = 1 gives nothing
// because q is annotated in the header. A signed number is still a scalar literal, while None, ~1
// and chained targets are not. A nested function has its own scope, so x appears twice. A plain
// class body shares names with the function around it, so h: int there hides the later h = 3; an
// Enum body is skipped, so h is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationFactsLocalsTest,
    ::testing::Values(
        LocalCase{"    x = 1\n", {{"x", true}}}, LocalCase{"    x = -1.5\n", {{"x", true}}},
        LocalCase{"    x = 'text'\n", {{"x", true}}}, LocalCase{"    x = f'{p}'\n", {{"x", true}}},
        LocalCase{"    x = True\n", {{"x", true}}}, LocalCase{"    x = b'raw'\n", {{"x", true}}},
        LocalCase{"    x = None\n", {{"x", false}}}, LocalCase{"    x = not p\n", {{"x", false}}},
        LocalCase{"    x = ~1\n", {{"x", false}}}, LocalCase{"    x = [1]\n", {{"x", false}}},
        LocalCase{"    x = p\n", {{"x", false}}}, LocalCase{"    a = b = 1\n", {{"a", false}, {"b", false}}},
        LocalCase{"    x = 1\n    x = 2\n", {{"x", true}}}, LocalCase{"    x += 1\n", {{"x", false}}},
        LocalCase{"    _ = 1\n", {}}, LocalCase{"    x: int = 0\n    x = 1\n", {}},
        LocalCase{"    y: int\n    y = 1\n", {}}, LocalCase{"    q = 1\n    p = 2\n", {{"p", true}}},
        LocalCase{"    self = 1\n", {{"self", true}}}, LocalCase{"    for i in p:\n        i = 1\n", {{"i", true}}},
        LocalCase{"    if p:\n        a = 1\n    elif q:\n        b = 2\n    else:\n        c = 3\n",
                  {{"a", true}, {"b", true}, {"c", true}}},
        LocalCase{"    try:\n        a = 1\n    except E:\n        b = 2\n    finally:\n        c = 3\n",
                  {{"a", true}, {"b", true}, {"c", true}}},
        LocalCase{"    match p:\n        case 1:\n            m = 1\n", {{"m", true}}},
        LocalCase{"    x = 1\n    def g():\n        x = 2\n", {{"x", true}, {"x", true}}},
        LocalCase{"    class C:\n        k = 1\n        h: int = 2\n    h = 3\n    k = 4\n", {{"k", true}}},
        LocalCase{"    class E(Enum):\n        h: int = 2\n    h = 3\n", {{"h", true}}},
        LocalCase{"    g = lambda: 1\n    [z := 1 for _ in p]\n", {{"g", false}}}));

}  // namespace
}  // namespace quorv::python
