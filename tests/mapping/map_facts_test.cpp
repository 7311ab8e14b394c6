/*
 * Checks which facts are drawn from Python source for the map: functions, classes, imports, and
 * for each function its signature, statements and calls. Every test feeds a short source through
 * parse(), which parses it as Python 3.12 and runs extract_map_facts over the module body, or
 * through syntax_of() when only one function matters. The small helpers flatten statements, sets
 * and maps into lists of strings, so that a test compares whole results, extra entries included.
 */
#include "mapping/map_facts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/syntax/python_parse.hpp"

namespace quorv::mapping {
namespace {

// Keeps the source beside the tree and the facts made from it. As parse() builds it on the heap,
// the text keeps its address when the result is returned, so anything that points into it stays
// valid as long as the Parsed lives.
struct Parsed {
    std::string text;
    python::syntax::ParsedModule module;
    MapFileFacts facts;
};

// The text is moved into its final place before it is parsed, and the facts are extracted from the
// stored module. Source that does not parse fails the test and returns with empty facts.
std::unique_ptr<Parsed> parse(std::string text) {
    auto parsed = std::make_unique<Parsed>();
    parsed->text = std::move(text);
    auto module = python::syntax::parse_python_module(parsed->text, {3, 12});
    EXPECT_TRUE(module.has_value()) << parsed->text;
    if (!module) return parsed;
    parsed->module = std::move(*module);
    parsed->facts = extract_map_facts(parsed->module.body, python::LineIndex::of(parsed->text), parsed->text);
    return parsed;
}

// The single function of a source.
FunctionSyntax syntax_of(const std::string& source) {
    // The syntax is returned by value and the parsed source dies here, so callers use a
    // FunctionSyntax that has outlived its source text. If no function is found, an empty syntax
    // is returned instead of reading the front of an empty list.
    auto parsed = parse(source);
    EXPECT_EQ(parsed->facts.functions.size(), 1u) << source;
    return parsed->facts.functions.empty() ? FunctionSyntax{} : parsed->facts.functions.front().syntax;
}

// Keeps the order of the statement's calls, which the tests on call order rely on.
std::vector<std::string> callee_spellings(const MappingStatement& statement) {
    std::vector<std::string> spellings;
    for (const MappingCall& call : statement.calls) spellings.emplace_back(call.callee.spelling);
    return spellings;
}

// Lists the names in the set's own iteration order, so expected lists must follow that order.
std::vector<std::string> names(const TextSet& set) { return {set.begin(), set.end()}; }

// Works for class and instance attributes alike, and lists the keys in the map's iteration order.
template <class Map>
std::vector<std::string> keys(const Map& map) {
    std::vector<std::string> found;
    for (const auto& [key, value] : map) found.push_back(key);
    return found;
}

// Functions come in source order, written as owner:name with nothing before the colon for a module
// function. A method of an inner class, a function under an `if` and a nested function are all
// left out, and so is the inner class itself.
TEST(MapFacts, ListsModuleFunctionsAndMethodsOfModuleClassesOnly) {
    auto parsed = parse(
        "def a(): pass\n"
        "class C:\n"
        "    def m(self): pass\n"
        "    async def n(self): pass\n"
        "    class Inner:\n"
        "        def hidden(self): pass\n"
        "if TYPE_CHECKING:\n"
        "    def typed(): pass\n"
        "def b():\n"
        "    def nested(): pass\n");
    std::vector<std::string> found;
    for (const MapFunctionFacts& function : parsed->facts.functions) {
        found.push_back(function.owning_class.value_or("") + ":" + function.name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{":a", "C:m", "C:n", ":b"}));
    ASSERT_EQ(parsed->facts.classes.size(), 1u);
    EXPECT_EQ(parsed->facts.classes[0].name, "C");
}

// Parameters are not listed as written: the keyword-only `key` comes before `args`, though *args
// precedes it in the source, and `kw` comes last.
TEST(MapFacts, SignaturesAndLines) {
    FunctionSyntax syntax = syntax_of("def run(self, /, a: Repo, *args, key=None, **kw) -> Out: pass\n");
    std::vector<std::string> parameters;
    for (const MappingParameter& parameter : syntax.parameters) parameters.push_back(parameter.name);
    EXPECT_EQ(parameters, (std::vector<std::string>{"self", "a", "key", "args", "kw"}));
    EXPECT_EQ(syntax.parameters[1].annotation->spelling, "Repo");
    EXPECT_EQ(syntax.returns->spelling, "Out");

    EXPECT_EQ(syntax_of("x = 1\n\n@decorate(\n  1)\n# comment\ndef f(): pass\n").line, 6u);
}

// Eight statements from ten lines of body, as the `for` and the inner `def` each count as one with
// their contents. A binding name needs a single plain target, so tuple and chained assignments
// have none. `x += 1` names x but gives no value.
TEST(MapFacts, StatementBindingsAndControlFlow) {
    FunctionSyntax syntax = syntax_of(
        "def f(items):\n"
        "    x = make()\n"
        "    a, b = g()\n"
        "    x += 1\n"
        "    y: Repo = Repo()\n"
        "    a = b = h()\n"
        "    for item in items:\n"
        "        process(item)\n"
        "    raise Error()\n"
        "    def inner():\n"
        "        z = 1\n");
    const auto& s = syntax.statements;
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0].binding_name, "x");
    EXPECT_EQ(s[0].binding_value->kind, ExpressionKind::Call);
    EXPECT_EQ(s[0].binding_value->child->kind, ExpressionKind::Name);
    EXPECT_EQ(callee_spellings(s[0]), (std::vector<std::string>{"make"}));
    EXPECT_FALSE(s[1].binding_name.has_value());
    EXPECT_EQ(names(s[1].assigned_names), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s[2].binding_name, "x");
    EXPECT_FALSE(s[2].binding_value.has_value());
    EXPECT_EQ(s[3].binding_annotation->spelling, "Repo");
    EXPECT_EQ(s[3].binding_value->spelling, "Repo()");
    EXPECT_FALSE(s[4].binding_name.has_value());
    // The loop's target and the calls of its body are gathered into the one statement, which is
    // marked as control flow. `raise` is not.
    EXPECT_TRUE(s[5].control_flow);
    EXPECT_EQ(names(s[5].assigned_names), (std::vector<std::string>{"item"}));
    EXPECT_EQ(callee_spellings(s[5]), (std::vector<std::string>{"process"}));
    EXPECT_FALSE(s[6].control_flow);
    EXPECT_EQ(callee_spellings(s[6]), (std::vector<std::string>{"Error"}));
    EXPECT_TRUE(s[7].calls.empty());
    // The inner function's z counts as assigned here, although calls inside nested functions are
    // not collected.
    EXPECT_EQ(names(s[7].assigned_names), (std::vector<std::string>{"z"}));
}

// An outer call comes before the calls within it, so a.b().c() gives a.b().c first. Children
// follow the order of Python's syntax tree, not the text: all dict keys before the values, and the
// condition of `x() if y() else z()` before both branches. A lambda's body is skipped, but a
// comprehension's calls are kept.
TEST(MapFacts, CallsInPreOrderOutsideNestedScopes) {
    struct Case {
        std::string body;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"f(g(x))", {"f", "g"}},
        {"{a(): b(), c(): d()}", {"a", "c", "b", "d"}},
        {"x() if y() else z()", {"y", "x", "z"}},
        {"a.b().c()", {"a.b().c", "a.b"}},
        {"lambda: f()", {}},
        {"[g(v) for v in h()]", {"g", "h"}},
    };
    for (const Case& c : cases) {
        FunctionSyntax syntax = syntax_of("def f():\n    " + c.body + "\n");
        EXPECT_EQ(callee_spellings(syntax.statements.at(0)), c.calls) << c.body;
    }
    FunctionSyntax chain = syntax_of("def f():\n    a.b(\n    ).c()\n");
    EXPECT_EQ(chain.statements[0].calls[0].line, 2u);
    EXPECT_EQ(chain.statements[0].calls[1].line, 2u);
}

// Parts are given only for a chain that starts at a name, so a callee resting on a string or a
// subscript has none and is followed through its children: Store()[0].run goes from attribute to
// subscript to call. String values come without quotes, and adjacent literals are joined, so 'a'
// 'b' gives ab.
TEST(MapFacts, ExpressionKindsPartsAndStringValues) {
    FunctionSyntax syntax = syntax_of("def f():\n    '{}'.format(1)\n    Store()[0].run()\n    ('a' 'b').strip()\n");
    const MappingExpression& format = syntax.statements[0].calls[0].callee;
    EXPECT_EQ(format.kind, ExpressionKind::Attribute);
    EXPECT_TRUE(format.parts.empty());
    EXPECT_EQ(format.child->kind, ExpressionKind::String);
    EXPECT_EQ(format.child->string_value, "{}");

    const MappingExpression& run = syntax.statements[1].calls[0].callee;
    EXPECT_EQ(run.child->kind, ExpressionKind::Subscript);
    EXPECT_TRUE(run.child->parts.empty());
    EXPECT_EQ(run.child->child->kind, ExpressionKind::Call);

    EXPECT_EQ(syntax.statements[2].calls[0].callee.child->string_value, "ab");
}

// An annotation is dropped if the same name is assigned in the class body, before or after it, or
// as a local inside a method. Only `kept` escapes all three. The metaclass keyword is not counted
// as a base.
TEST(MapFacts, ClassAttributesKeepOnlyUnshadowedAnnotations) {
    auto parsed = parse(
        "class C(Base, metaclass=Meta):\n"
        "    kept: Logger\n"
        "    late: Logger\n"
        "    late = None\n"
        "    early = None\n"
        "    early: Logger\n"
        "    def method(self):\n"
        "        local = 1\n"
        "    local: Logger\n");
    const MapClassFacts& facts = parsed->facts.classes.at(0);
    EXPECT_EQ(facts.bases.size(), 1u);
    EXPECT_EQ(keys(facts.class_attributes), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(facts.class_attributes.at("kept").annotation);
}

// An attribute survives when all its assignments name the same class, as two of Database() do. A
// None, a different class, an assignment under an `if` or a chained assignment drops it. With an
// annotation, the value may be any call.
TEST(MapFacts, InstanceAttributesSurviveOnlyAgreeingAssignments) {
    struct Case {
        std::string methods;
        std::vector<std::string> attributes;
    };
    const std::vector<Case> cases = {
        {"    def __init__(self):\n        self.db = Database()\n    def reset(self):\n        self.db = Database()\n",
         {"db"}},
        {"    def __init__(self):\n        self.db = Database()\n    def reset(self):\n        self.db = None\n", {}},
        {"    def __init__(self):\n        if x:\n            self.db = Database()\n", {}},
        {"    def __init__(self):\n        self.a = self.b = Client()\n", {}},
        {"    def __init__(self):\n        self.log: Logger = make()\n", {"log"}},
        {"    def __init__(self):\n        self.db = Database()\n        self.db = Other()\n", {}},
    };
    for (const Case& c : cases) {
        auto parsed = parse("class C:\n" + c.methods);
        EXPECT_EQ(keys(parsed->facts.classes.at(0).instance_attributes), c.attributes) << c.methods;
    }
    auto parsed = parse("class C:\n    def __init__(self):\n        self.db = Database()\n");
    const ClassReference& db = parsed->facts.classes[0].instance_attributes.at("db");
    // The reference names the class being called, without the parentheses, and its annotation flag
    // is false because it was taken from a value.
    EXPECT_EQ(db.expression.spelling, "Database");
    EXPECT_FALSE(db.annotation);
}

// The unguarded `import os` goes into both lists, which is why each has two entries and the
// guarded import stands at index 1. The TYPE_CHECKING branch reaches the annotation list only, its
// `else` the runtime list only.
TEST(MapFacts, ImportListsSeparateRuntimeAndTypeCheckingImports) {
    auto parsed = parse(
        "import os\n"
        "if TYPE_CHECKING:\n"
        "    from a import B\n"
        "else:\n"
        "    from c import D\n");
    EXPECT_EQ(parsed->facts.imports.runtime.size(), 2u);
    EXPECT_EQ(parsed->facts.imports.annotation.size(), 2u);
    EXPECT_EQ(parsed->facts.imports.runtime[1].module, "c");
    EXPECT_EQ(parsed->facts.imports.annotation[1].module, "a");
}

}  // namespace
}  // namespace quorv::mapping
