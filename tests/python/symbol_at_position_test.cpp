#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "python/module_facts_fixture.hpp"
#include "python/symbol_at_position.hpp"

namespace quorv::python {
namespace {

constexpr const char* kSource =
    "import os\n"                   // 1
    "\n"                            // 2
    "class C:\n"                    // 3
    "    size = 1\n"                // 4
    "    @staticmethod\n"           // 5
    "    def m():\n"                // 6
    "        return 1\n"            // 7
    "\n"                            // 8
    "def outer():\n"                // 9
    "    def inner():\n"            // 10
    "        pass\n"                // 11
    "    x = 1\n"                   // 12
    "    class Inner:\n"            // 13
    "        def method(self):\n"   // 14
    "            pass\n"            // 15
    "\n"                            // 16
    "if os:\n"                      // 17
    "    def guarded():\n"          // 18
    "        try:\n"                // 19
    "            pass\n"            // 20
    "        except ValueError:\n"  // 21
    "            def handler():\n"  // 22
    "                pass\n"        // 23
    "async def last(): pass\n"      // 24
    "@decorate\n"                   // 25
    "class Outer:\n"                // 26
    "    class Inner:\n"            // 27
    "        def m(self): pass\n";  // 28

struct PositionCase {
    std::uint32_t line;
    std::uint32_t column;
    std::optional<std::string> symbol;
};

TEST(SymbolAtPosition, InnermostFunctionThroughClassesAndFunctions) {
    auto facts = testing::parse_snippet(kSource);
    ASSERT_NE(facts, nullptr);
    const std::vector<PositionCase> cases = {
        {1, 0, std::nullopt},  // module level
        {4, 4, std::nullopt},  // class body outside its methods
        {3, 0, std::nullopt},  // the class statement line
        {5, 4, "C.m"},         // the decorator belongs to the method
        {5, 3, std::nullopt},  // before the decorator
        {7, 8, "C.m"},
        {10, 4, "outer.inner"},  // first column of a definition is inside it
        {11, 8, "outer.inner"},
        {12, 4, "outer"},  // after inner's end
        {15, 12, "outer.Inner.method"},
        {18, 8, "guarded"},           // under an if block: no qualifying part
        {23, 16, "guarded.handler"},  // inside an except handler
        {24, 18, "last"},
        {24, 22, std::nullopt},     // exactly at the end of the range
        {28, 22, "Outer.Inner.m"},  // a method of a nested class
        {25, 0, std::nullopt},      // a class decorator is no function
        {90, 0, std::nullopt},      // beyond the end of the file
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line << ":" << c.column);
        EXPECT_EQ(symbol_at_position(*facts, c.line, c.column), c.symbol);
    }
}

}  // namespace
}  // namespace quorv::python
