/*
 * Checks that comment_facts returns the comments of a Python snippet in source order, each with
 * its text, line and column.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/comment_facts.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;

// Columns count characters, not bytes: the accented name takes three columns though it is five
// bytes long, which puts its comment at 8. A tab is one column. Trailing blanks are cut, inner
// ones kept.
TEST(CommentFacts, ListsEveryCommentWithCharacterColumns) {
    auto facts = testing::parse_snippet(
        "#!/usr/bin/env python\n"
        "x = 1  # trailing   \n"
        "# standalone\n"
        "if x:\n"
        "\t  #   indented\n"
        "    pass\n"
        "\xc3\xa9t\xc3\xa9 = 2 # after a wide name\n");
    EXPECT_THAT(comment_facts(*facts),
                ElementsAre(CommentFact{"#!/usr/bin/env python", 1, 0}, CommentFact{"# trailing", 2, 7},
                            CommentFact{"# standalone", 3, 0}, CommentFact{"#   indented", 5, 3},
                            CommentFact{"# after a wide name", 7, 8}));
}

TEST(CommentFacts, CommentAtTheEndWithoutNewlineAndNoComments) {
    EXPECT_THAT(comment_facts(*testing::parse_snippet("x = 1 #end")), ElementsAre(CommentFact{"#end", 1, 6}));
    EXPECT_TRUE(comment_facts(*testing::parse_snippet("x = '# not a comment'\n")).empty());
}

}  // namespace
}  // namespace quorv::python
