/*
 * Feeds small Python sources to extract_python_units and checks the units it returns: their
 * normalised and raw tokens, names and line ranges. Normalising turns names and literals into
 * placeholders, keeps the spelling of what is called, and drops annotations, docstrings and
 * comments. The two token lists run in parallel, so whatever is dropped from one is missing from
 * the other. A text with a syntax error gives no units and leaves the parsed flag false.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dupes/units/python_units.hpp"
#include "support/text.hpp"

namespace quorv::dupes {
namespace {

// The source must hold at least one unit; later units are not looked at.
struct TokenCase {
    const char* label;
    std::string source;
    // The normalised tokens of the first unit, joined by spaces.
    std::string expected;
};

TEST(PythonUnits, NormalisedTokensOfOneUnit) {
    // Some results are easy to misread. An annotated name without a value, y: int, shrinks to $id.
    // The fixed text inside f-strings and t-strings gives no token, only $fstr and the braced
    // parts. match and case count as plain names, so both become $id. $in marks the start of a
    // block, but its end has no token, nor has the last newline of a unit.
    const TokenCase cases[] = {
        {"annotations and arrow removed", "def f(x: int = 1) -> int:\n    return g(x)\n",
         "def $id ( $id = $num ) : $nl $in return g ( $id )"},
        {"docstring and its newline removed; a later string stays",
         "def f():\n    \"\"\"Doc.\"\"\"\n    'later'\n    return 1\n", "def $id ( ) : $nl $in $str $nl return $num"},
        {"implicitly concatenated docstring", "def f():\n    'a' 'b'\n    pass\n", "def $id ( ) : $nl $in pass"},
        {"an f-string first is no docstring", "def f():\n    f'a{b}'\n", "def $id ( ) : $nl $in $fstr { $id }"},
        {"annotated assignments", "def f():\n    x: list[int] = []\n    y: int\n",
         "def $id ( ) : $nl $in $id = [ ] $nl $id"},
        {"called names keep their spelling", "def f(items):\n    print(len(items))\n",
         "def $id ( $id ) : $nl $in print ( len ( $id ) )"},
        {"only the called attribute stays", "def f(obj):\n    obj.attr.method()\n",
         "def $id ( $id ) : $nl $in $id . $id . method ( )"},
        {"a subscript callee keeps nothing", "def f(handlers, key, event):\n    handlers[key](event)\n",
         "def $id ( $id , $id , $id ) : $nl $in $id [ $id ] ( $id )"},
        {"self and methods", "def save(self, item):\n    self.save(item)\n",
         "def $id ( $id , $id ) : $nl $in $id . save ( $id )"},
        {"soft keyword used as a keyword", "def f(command):\n    match command:\n        case 1:\n            pass\n",
         "def $id ( $id ) : $nl $in $id $id : $nl $in $id $num : $nl $in pass"},
        {"t-string parts", "def f(name):\n    return t'hi {name}!'\n",
         "def $id ( $id ) : $nl $in return $fstr { $id }"},
        {"every parameter kind loses its annotation",
         "def f(a: int, /, b: int, *c: int, d: int = 2, **e: int):\n    pass\n",
         "def $id ( $id , / , $id , * $id , $id = $num , ** $id ) : $nl $in pass"},
        {"numbers and bytes", "def f():\n    return 1.5 + 2j + 0x1F, b'x'\n",
         "def $id ( ) : $nl $in return $num + $num + $num , $str"},
        {"comments and bracket newlines are not tokens", "def f(\n    a,  # first\n):\n    return a\n",
         "def $id ( $id , ) : $nl $in return $id"},
    };
    for (const TokenCase& c : cases) {
        ExtractedUnits extracted = extract_python_units(c.source);
        ASSERT_TRUE(extracted.parsed) << c.label;
        // front() on an empty vector is undefined, so the test has to stop here instead of going
        // on.
        ASSERT_FALSE(extracted.units.empty()) << c.label;
        const RawDuplicateUnit& unit = extracted.units.front();
        EXPECT_EQ(support::join(unit.tokens, " "), c.expected) << c.label;
        // Tokens pair up by index: position i of both lists describes the same piece of source.
        EXPECT_EQ(unit.tokens.size(), unit.raw_tokens.size()) << c.label;
    }
}

TEST(PythonUnits, FifteenTokensWithRawTexts) {
    ExtractedUnits extracted = extract_python_units("def f(x: int = 1) -> int:\n    return g(x)\n");
    ASSERT_EQ(extracted.units.size(), 1u);
    const RawDuplicateUnit& unit = extracted.units.front();
    EXPECT_EQ(unit.tokens.size(), 15u);
    // Names and numbers keep their spelling here, but layout has no text of its own and stays $nl
    // and $in. The annotations are gone from the raw list as well, so def f(x = 1): with the same
    // body would give the same raw tokens.
    EXPECT_EQ(support::join(unit.raw_tokens, " "), "def f ( x = 1 ) : $nl $in return g ( x )");
    EXPECT_EQ(unit.start_line, 1u);
    // Lines count from 1 and the end is inclusive; the final line feed does not open a third line.
    EXPECT_EQ(unit.end_line, 2u);
}

struct NamesCase {
    const char* label;
    std::string source;
    std::vector<std::string> names;
};

// Definitions are searched for in class bodies, in both branches of an if and in the else of a
// try. Function bodies, loops, with blocks, except and finally are not entered.
TEST(PythonUnits, WhichDefinitionsBecomeUnits) {
    // Enclosing classes are joined with dots, as in Outer.Inner.save, while an if branch adds
    // nothing to the name. Two definitions of one name stay two units.
    const NamesCase cases[] = {
        {"methods and nested classes",
         "class Outer:\n    def a(self):\n        pass\n    class Inner:\n        def save(self):\n            pass\n",
         {"Outer.a", "Outer.Inner.save"}},
        {"if TYPE_CHECKING else branch",
         "if TYPE_CHECKING:\n    pass\nelse:\n    class A:\n        def m(self):\n            pass\n",
         {"A.m"}},
        {"except, for, with and while are not searched",
         "try:\n    import x\nexcept ImportError:\n    def a():\n        pass\nelse:\n    def b():\n        pass\n"
         "finally:\n    def c():\n        pass\nfor i in x:\n    def d():\n        pass\nwith x:\n    def e():\n"
         "        pass\nwhile True:\n    def g():\n        pass\n",
         {"b"}},
        {"nested functions belong to their unit",
         "def outer():\n    def inner():\n        pass\n    return inner\n",
         {"outer"}},
        {"both branches of one name",
         "if FAST:\n    def f():\n        pass\nelse:\n    def f():\n        pass\n",
         {"f", "f"}},
    };
    for (const NamesCase& c : cases) {
        ExtractedUnits extracted = extract_python_units(c.source);
        std::vector<std::string> names;
        for (const RawDuplicateUnit& unit : extracted.units) names.push_back(unit.name);
        // Compares order and repeats as well as the names. A failed parse shows up here too, since
        // it gives no names and each row expects at least one.
        EXPECT_EQ(names, c.names) << c.label;
    }
}

TEST(PythonUnits, DecoratedDefinitionStartsAtDef) {
    ExtractedUnits extracted = extract_python_units("@decorate(arg)\n@other\nasync def f():\n    await g()\n\nx = 1\n");
    ASSERT_EQ(extracted.units.size(), 1u);
    const RawDuplicateUnit& unit = extracted.units.front();
    EXPECT_EQ(unit.start_line, 3u);
    // The blank line and the statement after the function do not stretch the range.
    EXPECT_EQ(unit.end_line, 4u);
    EXPECT_EQ(support::join(unit.tokens, " "), "async def $id ( ) : $nl $in await g ( )");
}

TEST(PythonUnits, SyntaxErrorAnywhereGivesNoUnits) {
    // A broken definition after a good one, a bracket left open at the end, and an indent that
    // fits no block. In each text f is valid by itself and is still not returned.
    for (const char* source :
         {"def f():\n    pass\n\ndef g(:\n", "def f():\n    pass\nx = (\n", "def f():\n  pass\n    return\n"}) {
        ExtractedUnits extracted = extract_python_units(source);
        EXPECT_FALSE(extracted.parsed) << source;
        EXPECT_TRUE(extracted.units.empty()) << source;
    }
}

}  // namespace
}  // namespace quorv::dupes
