/*
 * Compiles glob patterns and checks which texts they match, always as a whole and not as a
 * substring. One table of pattern, text and answer drives the parameterized test under the default
 * options. Separate tests cover compile errors, the option that lets stars cross slashes, a
 * pattern that is costly to backtrack, and sets of globs. Compiling gives either a glob or an
 * error message, so the parameterized test asserts success before it matches.
 */
#include "support/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorv::support {
namespace {

struct MatchCase {
    const char* pattern;
    const char* text;
    bool expected;
};

class GlobMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, MatchesWholeText) {
    const auto& c = GetParam();
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob) << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.expected) << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    PathSemantics, GlobMatch,
    testing::Values(
        MatchCase{"src/*.py", "src/a.py", true}, MatchCase{"src/*.py", "src/pkg/a.py", false},
        MatchCase{"src/?.py", "src/a.py", true}, MatchCase{"src/?.py", "src/ab.py", false},
        MatchCase{"a?b", "a/b", false}, MatchCase{"src/**/*.py", "src/a.py", true},
        MatchCase{"src/**/*.py", "src/pkg/sub/a.py", true}, MatchCase{"**/conftest.py", "conftest.py", true},
        MatchCase{"**/conftest.py", "tests/unit/conftest.py", true},
        MatchCase{"**/conftest.py", "tests/unit/xconftest.py", false}, MatchCase{"tests/**", "tests/a/b.py", true},
        MatchCase{"tests/**", "tests", false}, MatchCase{"Tests/**", "tests/a.py", false},
        MatchCase{"**", "any/thing/at/all.py", true}, MatchCase{"**", "", true}, MatchCase{"a/**/b", "a/b", true},
        MatchCase{"a/**/b", "a/x/y/b", true}, MatchCase{"a/**/b", "ab", false},
        // A "**" inside a component reads as a plain star.
        MatchCase{"src/a**b", "src/axxb", true}, MatchCase{"src/a**b", "src/a/b", false},
        MatchCase{"[a-c].py", "b.py", true}, MatchCase{"[a-c].py", "d.py", false}, MatchCase{"[!a-c].py", "d.py", true},
        MatchCase{"[!a-c].py", "a.py", false}, MatchCase{"[]a].py", "].py", true}, MatchCase{"[a-].py", "-.py", true},
        MatchCase{"dir\\name", "dir\\name", true},  // no escapes
        MatchCase{"{a,b}", "{a,b}", true},          // braces are ordinary here
        MatchCase{"caf?.py", "caf\xc3\xa9.py", true}, MatchCase{"*.py", "a.PY", false}));

TEST(Glob, CompileFailuresNameTheGlob) {
    auto unclosed = Glob::compile("src/[ab");
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error(), "error parsing glob 'src/[ab': unclosed character class; missing ']'");
    // A range must run upwards; 'z' to 'a' is refused at compile time instead of becoming a class
    // that matches nothing.
    auto range = Glob::compile("**/[z-a].py");
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error(), "error parsing glob '**/[z-a].py': invalid range; 'z' > 'a'");
}

TEST(Glob, WithoutLiteralSeparatorStarsCrossEverything) {
    // With the separator rule off, the star takes "sub.module" whole.
    auto glob = Glob::compile("pkg.*", GlobOptions{.literal_separator = false});
    ASSERT_TRUE(glob);
    EXPECT_TRUE(glob->matches("pkg.sub.module"));
    EXPECT_FALSE(glob->matches("other.pkg"));
}

TEST(Glob, LongTextsStayLinear) {
    // A backtracking matcher explodes on this pair; ours answers at once.
    auto glob = Glob::compile("*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(glob);
    // The text holds no 'b', so the match must fail, and a backtracking matcher would first try
    // every way of sharing the letters among the stars.
    EXPECT_FALSE(glob->matches(std::string(2000, 'a')));
}

TEST(GlobSet, MatchesWhenAnyGlobDoes) {
    GlobSet set;
    // A set without globs matches nothing.
    EXPECT_FALSE(set.matches("a.py"));
    set.add(*Glob::compile("src/*.py"));
    set.add(*Glob::compile("**/test_*.py"));
    EXPECT_TRUE(set.matches("tests/unit/test_a.py"));
    EXPECT_TRUE(set.matches("src/a.py"));
    EXPECT_FALSE(set.matches("lib/a.py"));
}

}  // namespace
}  // namespace quorv::support
