/*
 * Checks how one path is expressed relative to another by running a table of path and base pairs
 * through two functions that must agree. Matching goes by whole components, so "/repo/src" is not
 * under "/repo/sr", and a path with ".." on either side gets no answer. A second test covers the
 * yes-or-no form on short relative texts.
 */
#include <gtest/gtest.h>

#include "repository_io/relative_path.hpp"

using quorv::repository_io::lies_beneath;
using quorv::repository_io::relative_path_text;
using quorv::repository_io::relative_text;

namespace {

struct Case {
    const char* path;
    const char* base;
    const char* expected;  // nullptr: no answer
};

TEST(RelativePath, AnswersByWholeComponents) {
    const Case cases[] = {
        {"/repo", "/repo", ""},
        {"/repo/", "/repo", ""},
        {"/repo/.", "/repo", ""},
        {"/repo/src/a.py", "/repo", "src/a.py"},
        {"/repo/./src//a.py", "/repo/", "src/a.py"},
        {"/repo/src/a.py", "/repo/src/a.py/x", nullptr},
        {"/repo/src/a.py", "/rep", nullptr},
        {"/repo/x/../src", "/repo", nullptr},
        {"/repo/src", "/repo/x/..", nullptr},
        {"src/a.py", "/repo", nullptr},
        {"src/a.py", "src", "a.py"},
        {"/repo/Web/x", "/repo/web", nullptr},
        {"/", "/", ""},
        {"/repo/src", "/", "repo/src"},
        {"/repo/src", "/repo/sr", nullptr},
        {"/repo/src", "/repo/src/a", nullptr},
        {"a/b", "a", "b"},
        {"/a/b", "a", nullptr},
        {"a/b", "/a", nullptr},
        {"/repo/a:b/c", "/repo", "a:b/c"},
        {"/repo/a\\b", "/repo", "a\\b"},
        // Windows forms reach the textual fallback, case-sensitively.
        {"C:\\repo\\src\\a.py", "\\\\?\\C:\\repo", "src/a.py"},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share", "x"},
        {"\\\\?\\unc\\server\\share\\x", "\\\\server\\share", "x"},
        {"C:\\Repo\\x", "C:\\repo", nullptr},
    };
    for (const Case& c : cases) {
        auto answer = relative_path_text(c.path, c.base);
        // Both entry points must give the same answer, including the same refusal, so a change to
        // one has to be made in the other.
        EXPECT_EQ(relative_text(c.path, c.base), answer) << c.path << " against " << c.base << " as texts";
        // No answer differs from an empty one: "" means the path is the base itself, as with
        // "/repo/." against "/repo".
        if (c.expected == nullptr) {
            EXPECT_FALSE(answer.has_value()) << c.path << " against " << c.base << " gave " << answer.value_or("");
        } else {
            ASSERT_TRUE(answer.has_value()) << c.path << " against " << c.base;
            EXPECT_EQ(*answer, c.expected) << c.path << " against " << c.base;
        }
    }
}

TEST(RelativePath, LiesBeneathTextForms) {
    // "." as the base holds any relative path, though it is no textual prefix of "src/a.py".
    EXPECT_TRUE(lies_beneath("src/a.py", "."));
    EXPECT_TRUE(lies_beneath("src", "src"));
    EXPECT_TRUE(lies_beneath("src/a.py", "src"));
    EXPECT_FALSE(lies_beneath("srcx/a.py", "src"));
    EXPECT_FALSE(lies_beneath("src", "src/a.py"));
}

}  // namespace
