/*
 * Runs the diff reader, the test of units against changed lines, the git-backed collection and the
 * cluster filter on fixed inputs. Diff text becomes a map from path to changed ranges, deletion
 * points and a whole-file flag, and that map decides whether a duplicate unit counts as changed.
 * The cluster filter then looks at the changed flags and paths of the members. Git is replaced by
 * a function that records its arguments, so no repository is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dupes/changed_lines.hpp"

namespace quorv::dupes {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(ChangedLines, HunkHeadersAndPaths) {
    // A count left out means one line, so +7 gives 7 to 7, while +10,3 gives 10 to 12. Both hunks
    // under /dev/null are dropped, and the two malformed headers at the end must add nothing to
    // crlf.py.
    const std::string diff =
        "diff --git a/a.py b/a.py\n"
        "--- a/a.py\n"
        "+++ b/a.py\n"
        "@@ -10,2 +10,3 @@ def f():\n-x\n-y\n+x\n+y\n+z\n"
        "@@ -7 +7 @@\n-a\n+b\n"
        "@@ -5,3 +4,0 @@\n-p\n-q\n-r\n"
        "+++ \"b/caf\\303\\251 \\\"q\\\".py\"\t\n"
        "@@ -1 +1 @@\n-o\n+n\n"
        "+++ /dev/null\n"
        "@@ -1,2 +0,0 @@\n-g\n-h\n"
        "@@ -3 +3 @@\n-a\n+b\n"
        "+++ b/crlf.py\r\n"
        "@@ -1 +1,2 @@\r\n-o\r\n+n\r\n+m\r\n"
        "@@ bad header\n"
        "@@ -1 +x @@\n";
    ChangeMap changes;
    read_unified_diff(diff, changes);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes["a.py"].changed_ranges, (Ranges{{10, 12}, {7, 7}}));
    // A new-side count of 0 gives no range: +4,0 leaves only the point 4, the line after which
    // text was removed.
    EXPECT_EQ(changes["a.py"].deletion_points, std::vector<std::uint64_t>{4});
    // The octal escapes decode to the bytes C3 A9, and the tab after the closing quote is not part
    // of the path.
    EXPECT_EQ(changes["caf\xC3\xA9 \"q\".py"].changed_ranges, (Ranges{{1, 1}}));
    EXPECT_EQ(changes["crlf.py"].changed_ranges, (Ranges{{1, 2}}));
}

TEST(ChangedLines, AddedLinesThatLookLikeHeaders) {
    // Added lines whose text begins "++ " or "@@ -" are hunk content.
    const std::string diff =
        "+++ b/a.py\n"
        "@@ -1,0 +2,3 @@\n"
        "+++ b/other.py\n"
        "+@@ -1 +50 @@\n"
        "+x\n"
        "@@ -8 +10 @@\n-a\n+b\n";
    ChangeMap changes;
    read_unified_diff(diff, changes);
    // The header announces three new lines, so the next three are consumed as content. Read as
    // headers, they would add other.py as a second entry.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes["a.py"].changed_ranges, (Ranges{{2, 4}, {10, 10}}));
}

TEST(ChangedLines, BadQuotedPathsDecodeToNothing) {
    // In turn: an unclosed quote, a backslash with nothing after it, an octal escape of two
    // digits, and one too large for a byte (octal 777 is 511). Without a path the hunk has no
    // entry to go to.
    for (const char* header : {"+++ \"b/open.py\n", "+++ \"b/x\\\n", "+++ \"b/\\40\"\n", "+++ \"b/\\777\"\n"}) {
        ChangeMap changes;
        read_unified_diff(std::string(header) + "@@ -1 +1 @@\n-a\n+b\n", changes);
        EXPECT_TRUE(changes.empty()) << header;
    }
}

DuplicateUnit unit_on(std::uint64_t start, std::uint64_t end) {
    DuplicateUnit unit;
    unit.path = "a.py";
    unit.start_line = start;
    unit.end_line = end;
    return unit;
}

TEST(ChangedLines, WhichUnitsTouchAChange) {
    struct Case {
        ChangedLines lines;
        bool changed;
    };
    const Case cases[] = {
        {{{{9, 12}}, {}, false}, true}, {{{{1, 5}}, {}, false}, true}, {{{{10, 12}}, {}, false}, false},
        {{{}, {5}, false}, true},       {{{}, {8}, false}, true},      {{{}, {9}, false}, false},
        {{{}, {4}, false}, false},      {{{}, {}, true}, true},        {{{}, {}, false}, false},
    };
    for (const Case& c : cases) {
        ChangeMap changes{{"a.py", c.lines}};
        EXPECT_EQ(is_member_changed(&changes, unit_on(5, 9)), c.changed);
    }
    EXPECT_FALSE(is_member_changed(nullptr, unit_on(5, 9)));
}

TEST(ChangedLines, RevisionCheckAndUntrackedFiles) {
    std::vector<std::vector<std::string>> calls;
    GitRunner fake = [&](const std::filesystem::path&,
                         const std::vector<std::string>& arguments) -> support::Result<std::string> {
        calls.push_back(arguments);
        if (arguments[0] == "rev-parse") {
            if (arguments[3] != "HEAD^{commit}") return support::fail("no");
            return std::string("abc\n");
        }
        // The explicit length keeps the embedded NULs that separate the names; built from a plain
        // C string, the result would end after new.py.
        if (arguments[0] == "ls-files") return std::string("new.py\0a.py\0\0", 14);
        return std::string("+++ b/a.py\n@@ -1 +1 @@\n-x\n+y\n");
    };
    auto refused = collect_changed_lines("/repo", "HEAD~1", fake);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "--since revision HEAD~1 is not a commit in this repository.");

    // The refused call was recorded too and would upset the count and the index checked below.
    calls.clear();
    auto changes = collect_changed_lines("/repo", "HEAD", fake);
    ASSERT_TRUE(changes);
    EXPECT_TRUE((*changes)["new.py"].whole_file);
    EXPECT_TRUE((*changes)["a.py"].whole_file);  // untracked wins over the diff
    ASSERT_EQ(calls.size(), 3u);
    // Zero context lines keep unchanged lines out of the hunk ranges, and the fixed prefixes hold
    // whatever the user's git settings say. The closing -- makes git read HEAD as a revision, not
    // as a path.
    EXPECT_EQ(calls[1], (std::vector<std::string>{"-c", "core.quotePath=false", "diff", "-U0", "--no-color",
                                                  "--no-ext-diff", "--find-renames", "--relative", "--src-prefix=a/",
                                                  "--dst-prefix=b/", "HEAD", "--"}));
}

TEST(ChangedLines, ClusterFilters) {
    CloneCluster cluster;
    cluster.members = {CloneMember{"python", "a.py", "f", 1, 2, 60, false, false},
                       CloneMember{"python", "lib/b.py", "g", 1, 2, 60, true, false},
                       CloneMember{"python", "c.py", "h", 1, 2, 60, false, false}};
    const support::PathGlobs none = *support::compile_path_globs({});
    // One changed member is enough, here lib/b.py, and so is one member whose path matches the
    // globs. An empty glob list restricts nothing.
    EXPECT_TRUE(cluster_passes_filters(cluster, true, none));
    EXPECT_TRUE(cluster_passes_filters(cluster, false, *support::compile_path_globs({"lib/*.py"})));
    EXPECT_FALSE(cluster_passes_filters(cluster, false, *support::compile_path_globs({"nowhere/**"})));
    cluster.members[1].changed = false;
    EXPECT_FALSE(cluster_passes_filters(cluster, true, none));
}

}  // namespace
}  // namespace quorv::dupes
