/*
 * Checks how path patterns with brace groups are expanded, matched and compiled into sets.
 * Expansion gives a list of plain patterns or an error that quotes the pattern; path_matches_glob
 * answers a plain yes or no for one pattern, while compile_path_globs turns several into one
 * reusable set and passes errors on. The tests hold no shared state.
 */
#include "support/path_pattern.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::support {
namespace {

using testing::ElementsAre;

TEST(ExpandPathPattern, KeepsLeftToRightOrder) {
    // The leftmost group changes slowest, so both results with `a` come first. Nested groups
    // flatten into the same list, and a comma outside braces is an ordinary character.
    EXPECT_THAT(*expand_path_pattern("{a,b}/{c,d}"), ElementsAre("a/c", "a/d", "b/c", "b/d"));
    EXPECT_THAT(*expand_path_pattern("{a,{b,c}}"), ElementsAre("a", "b", "c"));
    EXPECT_THAT(*expand_path_pattern("src/{a,b}/**"), ElementsAre("src/a/**", "src/b/**"));
    EXPECT_THAT(*expand_path_pattern("a,b"), ElementsAre("a,b"));
}

TEST(ExpandPathPattern, ReportsMalformedGroupsQuotingTheWholePattern) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    // A group needs two alternatives with text in them, so both `{a}` and `{a,}` fail. The full
    // stop behind the pattern belongs to the message.
    const std::vector<Case> cases = {
        {"{a}", "Path glob brace groups must contain at least two non-empty alternatives: {a}."},
        {"{a,}", "Path glob brace groups must contain at least two non-empty alternatives: {a,}."},
        {"a}", "Path glob contains an unmatched closing brace: a}."},
        {"{a,b", "Path glob contains an unmatched opening brace: {a,b."},
        {"{a,b}}", "Path glob contains an unmatched closing brace: {a,b}}."},
    };
    for (const auto& c : cases) {
        auto result = expand_path_pattern(c.pattern);
        ASSERT_FALSE(result) << c.pattern;
        EXPECT_EQ(result.error(), c.message);
    }
}

TEST(ExpandPathPattern, StopsAfterTwoHundredFiftySixAlternatives) {
    // Eight groups of two give 2^8 = 256 results, exactly the limit; a ninth doubles that to 512.
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "{a,b}";
    auto ok = expand_path_pattern(eight);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 256u);
    EXPECT_EQ(ok->front(), "aaaaaaaa");
    EXPECT_EQ(ok->back(), "bbbbbbbb");
    const std::string nine = eight + "{a,b}";
    auto too_many = expand_path_pattern(nine);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Path glob expands to more than 256 alternatives: " + nine + ".");
    // A wide group fails before its alternatives are built.
    std::string wide = "{";
    // A single group of 300 alternatives must hit the limit as well, not just a product of several
    // groups.
    for (int i = 0; i < 300; ++i) wide += (i ? "," : "") + std::to_string(i);
    wide += "}";
    EXPECT_FALSE(expand_path_pattern(wide));
}

TEST(PathMatchesGlob, AnchorsBareNamesAndFailsClosed) {
    // A pattern without a slash matches at any depth. In one with a slash, `*` stays within a
    // directory and `**` crosses them. Case counts, and a malformed pattern gives false, not an
    // error.
    EXPECT_TRUE(path_matches_glob("tests/unit/conftest.py", "conftest.py"));
    EXPECT_FALSE(path_matches_glob("src/pkg/a.py", "src/*.py"));
    EXPECT_TRUE(path_matches_glob("src/pkg/a.py", "src/**/*.py"));
    EXPECT_FALSE(path_matches_glob("src/a.py", "SRC/a.py"));
    EXPECT_TRUE(path_matches_glob("lib/x/a.py", "{src,lib}/**/*.py"));
    EXPECT_FALSE(path_matches_glob("a.py", "{a.py"));
    EXPECT_FALSE(path_matches_glob("b.py", "[b.py"));
}

TEST(CompilePathGlobs, BuildsOneSetOrNamesThePattern) {
    auto empty = compile_path_globs({});
    ASSERT_TRUE(empty);
    // No patterns is a valid input: the set says it is empty and matches nothing.
    EXPECT_TRUE(empty->empty);
    EXPECT_FALSE(empty->matches("a.py"));

    auto set = compile_path_globs({"*_test.py", "pkg/*_x.py"});
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->empty);
    EXPECT_TRUE(set->matches("a_test.py"));
    EXPECT_TRUE(set->matches("pkg/sub/a_test.py"));
    EXPECT_TRUE(set->matches("pkg/a_x.py"));
    EXPECT_FALSE(set->matches("pkg/sub/a_x.py"));

    auto bad = compile_path_globs({"ok.py", "[z-a].py"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid path glob [z-a].py: error parsing glob '**/[z-a].py': invalid range; 'z' > 'a'");
    auto unexpanded = compile_path_globs({"{a"});
    ASSERT_FALSE(unexpanded);
    EXPECT_EQ(unexpanded.error(), "Path glob contains an unmatched opening brace: {a.");
}

}  // namespace
}  // namespace quorv::support
