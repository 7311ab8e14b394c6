/*
 * Checks the lists of source positions gathered for style rules: multiline docstrings, raises of
 * builtin exceptions, asserts, handlers that hide failures, and comparisons with literals. Every
 * test goes through one helper that parses a snippet and returns the facts by value. Statement
 * cases are wrapped in a function, while comparison cases run as parameterised tests on a single
 * line of source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/hygiene_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returning a copy lets the temporary handle die at the end of this statement without leaving the
// caller a dangling reference.
HygieneFacts hygiene_of(const std::string& source) { return hygiene_facts(*testing::parse_snippet(source)); }

TEST(HygieneFactsDocstrings, MultilineDocstringsOfEveryBody) {
    struct Case {
        const char* source;
        std::vector<SourcePosition> docstrings;
    };
    // The string's value decides, not its layout: the second case sits on one source line but
    // contains an escaped newline, so it is listed. Only a plain string that is the first
    // statement counts, which rules out f-strings and bytes.
    const Case cases[] = {
        {"\"\"\"One line.\"\"\"\n", {}},
        {"\"One\\nline.\"\n", {{1, 0}}},
        {"\"\"\"Two\nlines.\"\"\"\n", {{1, 0}}},
        {"x = 1\n\"\"\"Not first.\nstatement\"\"\"\n", {}},
        {"f\"\"\"Not\na docstring.\"\"\"\n", {}},
        {"b\"\"\"Not\na docstring.\"\"\"\n", {}},
        // Module, then functions (synchronous first), then classes.
        {"class C:\n    \"\"\"A\n    b\"\"\"\n    def m(self):\n        \"\"\"M\n        n\"\"\"\n"
         "async def a():\n    \"\"\"A\n    b\"\"\"\n",
         {{5, 8}, {8, 4}, {2, 4}}},
    };
    for (const Case& docstrings : cases) {
        EXPECT_EQ(hygiene_of(docstrings.source).multiline_docstrings, docstrings.docstrings) << docstrings.source;
    }
}

TEST(HygieneFactsStatements, RawRaisesAssertsAndSwallowedProbes) {
    struct Case {
        const char* statement;
        bool raw_raise;
        bool swallowed;
    };
    // A raise counts when it names a builtin exception directly, with or without a call, a cause
    // or a chained with_traceback; a dotted name does not. A handler counts only if it catches
    // exactly Exception, binds no name and has a single statement: continue, or a return of None,
    // {}, () or False. Returning [] or True, or a bare return, is not listed.
    const Case cases[] = {
        {"raise ValueError(message)", true, false},
        {"raise ValueError", true, false},
        {"raise KeyError from error", true, false},
        {"raise ValueError(message).with_traceback(tb)", true, false},
        {"raise errors.ValueError(message)", false, false},
        {"raise MyError(message)", false, false},
        {"raise", false, false},
        {"try:\n        pass\n    except Exception:\n        return None", false, true},
        {"try:\n        pass\n    except Exception:\n        return {}", false, true},
        {"try:\n        pass\n    except Exception:\n        return ()", false, true},
        {"try:\n        pass\n    except Exception:\n        return False", false, true},
        {"for x in y:\n        try:\n            pass\n        except Exception:\n            continue", false, true},
        {"try:\n        pass\n    except Exception:\n        return []", false, false},
        {"try:\n        pass\n    except Exception:\n        return True", false, false},
        {"try:\n        pass\n    except Exception:\n        return", false, false},
        {"try:\n        pass\n    except Exception:\n        pass", false, false},
        {"try:\n        pass\n    except Exception as error:\n        return None", false, false},
        {"try:\n        pass\n    except BaseException:\n        return None", false, false},
        {"try:\n        pass\n    except:\n        return None", false, false},
        {"try:\n        pass\n    except Exception:\n        x = 1\n        return None", false, false},
    };
    for (const Case& statement : cases) {
        // The first line gets its four spaces here, so the later lines of each case must carry
        // their full indentation themselves.
        std::string source = std::string("def f():\n    ") + statement.statement + "\n";
        HygieneFacts facts = hygiene_of(source);
        EXPECT_EQ(facts.raw_builtin_raises.size(), statement.raw_raise ? 1u : 0u) << source;
        EXPECT_EQ(facts.swallowed_exception_probes.size(), statement.swallowed ? 1u : 0u) << source;
    }
}

TEST(HygieneFactsStatements, PositionsOfRaisesAssertsAndHandlers) {
    HygieneFacts facts = hygiene_of(
        "assert x\ndef f():\n    assert y, 'message'\n    raise TypeError()\n    try:\n        pass\n"
        "    except Exception:\n        return None\n");
    EXPECT_THAT(facts.asserts, ElementsAre(SourcePosition{1, 0}, SourcePosition{3, 4}));
    EXPECT_THAT(facts.raw_builtin_raises, ElementsAre(SourcePosition{4, 4}));
    EXPECT_THAT(facts.swallowed_exception_probes, ElementsAre(SourcePosition{7, 4}));
}

// Each expression fills one line, so the expected operands are given by column alone.
struct ComparisonCase {
    const char* expression;
    std::vector<std::uint32_t> string_columns;
    std::vector<std::uint32_t> number_columns;
};

class HygieneFactsComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

std::vector<std::uint32_t> columns_of(const std::vector<SourcePosition>& positions) {
    std::vector<std::uint32_t> columns;
    for (const SourcePosition& position : positions) columns.push_back(position.column);
    return columns;
}

TEST_P(HygieneFactsComparisonTest, ListsLiteralOperands) {
    HygieneFacts facts = hygiene_of(std::string(GetParam().expression) + "\n");
    EXPECT_EQ(columns_of(facts.string_comparisons), GetParam().string_columns) << GetParam().expression;
    EXPECT_EQ(columns_of(facts.magic_number_comparisons), GetParam().number_columns) << GetParam().expression;
}

// The main guard is exempt only as __name__ == '__main__' in that order. Tuples, lists and
// frozenset with one display are opened, so 'b' is found at column 22. The values 0, 1 and -1 pass
// in any spelling, such as 0x1 or 1.0. A negative literal is reported at its sign, and a number
// inside a sum is not an operand. The long integer is 2 to the 64th plus 1, which would pass as 1
// if it wrapped to 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HygieneFactsComparisonTest,
    ::testing::Values(
        ComparisonCase{"x == 'a'", {5}, {}}, ComparisonCase{"__name__ == '__main__'", {}, {}},
        ComparisonCase{"'__main__' == __name__", {0}, {}}, ComparisonCase{"__name__ != '__main__'", {12}, {}},
        ComparisonCase{"x in ('a', frozenset({'b'}))", {6, 22}, {}}, ComparisonCase{"x > 0", {}, {}},
        ComparisonCase{"x == 1", {}, {}}, ComparisonCase{"x != -1", {}, {}}, ComparisonCase{"x == 1.0", {}, {}},
        ComparisonCase{"x == -1.0", {}, {}}, ComparisonCase{"x == 0j", {}, {}}, ComparisonCase{"x == 0x1", {}, {}},
        ComparisonCase{"x > 2", {}, {4}}, ComparisonCase{"x == -2", {}, {5}}, ComparisonCase{"x < 0.5", {}, {4}},
        ComparisonCase{"x == 1j", {}, {5}}, ComparisonCase{"x == +2", {}, {}},
        ComparisonCase{"x in [0, 2, 3]", {}, {9, 12}}, ComparisonCase{"x == len(y) + 2", {}, {}},
        ComparisonCase{"x == 18446744073709551617", {}, {5}}, ComparisonCase{"2 < x < 'a'", {8}, {0}},
        ComparisonCase{"x == f'a'", {}, {}}, ComparisonCase{"x in frozenset('a', 'b')", {}, {}}));

TEST(HygieneFactsComparisons, NestedComparisonsAreEachListed) {
    HygieneFacts facts = hygiene_of("def f():\n    return [y for y in z if y == 'a'] == 'b'\n");
    // The outer comparison comes first although its literal stands further right, at column 41
    // against 33.
    EXPECT_THAT(facts.string_comparisons, ElementsAre(SourcePosition{2, 41}, SourcePosition{2, 33}));
    EXPECT_THAT(hygiene_of("x = 1\n").string_comparisons, IsEmpty());
}

}  // namespace
}  // namespace quorv::python
