/*
 * Checks the two views kept of a module's imports: a list of import statements with their names
 * and positions, and a sequence that mixes references to that list with uses of private
 * capitalised attributes. The sequence refers to imports by index, so the tests fix the order of
 * both. Snippets are parsed through a helper that keeps every handle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/import_facts.hpp"

namespace quorv::python {
namespace {

using import_sequence::Import;
using import_sequence::PrivateAttribute;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The static vector holds each handle until the program ends, so the returned reference stays
// usable after this call.
const ImportFacts& facts_of(const char* source) {
    static std::vector<PythonModuleFactsHandle> kept;
    kept.push_back(testing::parse_snippet(source));
    return import_facts(*kept.back());
}

TEST(ImportFactsStatements, ModuleNamesLevelAndLocalNames) {
    struct Case {
        const char* source;
        ImportFact expected;
    };
    // A plain import has no module part and keeps its dotted path as the name, with the last part
    // as local name: a.b.c gives c. The level counts leading dots. The final flag is false for
    // imports nested in an if or a function.
    const Case cases[] = {
        {"from . import x\n", {{}, {{"x", "x"}}, 1, 0, 1, true, true}},
        {"from ..pkg.sub import a as b, c\n", {{"pkg", "sub"}, {{"a", "b"}, {"c", "c"}}, 1, 0, 2, true, true}},
        {"import a.b.c\n", {{}, {{"a.b.c", "c"}}, 1, 0, 0, false, true}},
        {"import a.b as ab, os\n", {{}, {{"a.b", "ab"}, {"os", "os"}}, 1, 0, 0, false, true}},
        {"from x import *\n", {{"x"}, {{"*", "*"}}, 1, 0, 0, true, true}},
        {"if TYPE_CHECKING:\n    from a import B\n", {{"a"}, {{"B", "B"}}, 2, 4, 0, true, false}},
        {"def f():\n    import os\n", {{}, {{"os", "os"}}, 2, 4, 0, false, false}},
    };
    for (const Case& statement : cases) {
        EXPECT_THAT(facts_of(statement.source).imports, ElementsAre(statement.expected)) << statement.source;
    }
}

TEST(ImportFactsStatements, FromImportsComeFirstWhileTheSequenceFollowsTheWalk) {
    const ImportFacts& facts = facts_of("import os\nfrom x import y\ndef f():\n    from z import w\nimport q\n");
    ASSERT_EQ(facts.imports.size(), 4u);
    EXPECT_EQ(facts.imports[0].module, std::vector<std::string>{"x"});
    EXPECT_EQ(facts.imports[1].module, std::vector<std::string>{"z"});
    EXPECT_EQ(facts.imports[2].names[0].name, "os");
    EXPECT_EQ(facts.imports[3].names[0].name, "q");
    // Entries follow a walk by depth, so the nested import from z comes last although it stands
    // before import q. The numbers index imports, where from-imports come first: os is entry 2.
    EXPECT_THAT(facts.sequence, ElementsAre(ImportSequenceEntry{Import{2}}, ImportSequenceEntry{Import{0}},
                                            ImportSequenceEntry{Import{3}}, ImportSequenceEntry{Import{1}}));
}

TEST(ImportFactsSequence, PrivateCapitalisedAttributesWithTheirRoots) {
    struct Case {
        const char* source;
        std::vector<ImportSequenceEntry> sequence;
    };
    // An attribute qualifies when an uppercase letter, also a non-ASCII one, follows a single
    // underscore. The root is the name at the start of the chain, and nullopt when the chain
    // starts with a call or subscript. In a._B._C the outer attribute _C is visited first.
    const Case cases[] = {
        {"value = helpers._Internal\n", {PrivateAttribute{"_Internal", "helpers", 1, 8}}},
        {"value = helpers._internal\nhelpers.__dict__\nhelpers._\nx._1\n", {}},
        {"make()._Thing\n", {PrivateAttribute{"_Thing", std::nullopt, 1, 0}}},
        {"items[0]._Thing\n", {PrivateAttribute{"_Thing", std::nullopt, 1, 0}}},
        {"a._B._C\n", {PrivateAttribute{"_C", "a", 1, 0}, PrivateAttribute{"_B", "a", 1, 0}}},
        {"x._\xc3\x84\n", {PrivateAttribute{"_\xc3\x84", "x", 1, 0}}},
        // The top-level import is nearer the root of the walk than line 2.
        {"def f():\n    return helpers._Internal\nimport helpers\n",
         {Import{0}, PrivateAttribute{"_Internal", "helpers", 2, 11}}},
    };
    for (const Case& attribute : cases) {
        EXPECT_EQ(facts_of(attribute.source).sequence, attribute.sequence) << attribute.source;
    }
}

TEST(ImportFactsSequence, EmptyModuleGivesEmptyLists) {
    const ImportFacts& facts = facts_of("x = 1\n");
    EXPECT_THAT(facts.imports, IsEmpty());
    EXPECT_THAT(facts.sequence, IsEmpty());
}

}  // namespace
}  // namespace quorv::python
