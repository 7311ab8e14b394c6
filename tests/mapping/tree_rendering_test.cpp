/*
 * Checks the text drawn for a call map: where a function is located, how a tree's branches and
 * markers look, and which owner precedes a method's name. Python snippets go into a ProjectIndex,
 * a MapNode is built from it or filled in by hand, and the renderer's output is compared whole, so
 * one changed space or escape code fails.
 */
#include "mapping/tree_rendering.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

TEST(MapTreeRendering, LocationsInEveryPathStyle) {
    struct Case {
        std::string file;
        PathStyle paths;
        std::string location;
    };
    // Compact keeps the first two and last two parts once there are five, so a/b/c/d/e.py loses c
    // while the four parts of a/b/c/d.py stay. The root matches by whole directory: /projects/x.py
    // is not inside /project and keeps its full path.
    const std::vector<Case> cases = {
        {"/project/a/b/c/d/e.py", PathStyle::Relative, "  a/b/c/d/e.py:7"},
        {"/project/a/b/c/d/e.py", PathStyle::Compact, "  a/b/…/d/e.py:7"},
        {"/project/a/b/c/d.py", PathStyle::Compact, "  a/b/c/d.py:7"},
        {"/project/a/b.py", PathStyle::Absolute, "  /project/a/b.py:7"},
        {"/elsewhere/x\\y.py", PathStyle::Relative, "  /elsewhere/x/y.py:7"},
        {"/projects/x.py", PathStyle::Relative, "  /projects/x.py:7"},
        {"/project/a/b.py", PathStyle::None, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_map_location(c.file, 7, "/project", c.paths), c.location) << c.file;
    }
}

TEST(MapTreeRendering, BranchesMarkersAndColour) {
    ProjectIndex index = testing::index_of({{"m.py",
                                             "def top(cb):\n    mid()\n    cb()\n"
                                             "def mid():\n    leaf()\n    mid()\n"
                                             "def leaf():\n    deeper()\n"
                                             "def deeper(): pass\n"}});
    MapNode root = build_downstream_map(index.functions.at("m.top"), index, 2);
    EXPECT_EQ(render_map_tree(root, RenderSettings{"/project", PathStyle::Relative, false}),
              "top(...)  m.py:1\n"
              "├── mid(...)  m.py:4\n"
              "│   ├── leaf(...)  m.py:7  (depth limit)\n"
              "│   └── mid(...)  m.py:4  (cycle)\n"
              "└── cb(...)  m.py:3  (unresolved parameter call)\n");
    // Without paths the locations vanish along with their leading spaces.
    EXPECT_EQ(render_map_tree(root, RenderSettings{"/project", PathStyle::None, true}),
              "\x1b[1;36mtop(...)\x1b[0m\n"
              "\x1b[2m├── \x1b[0m\x1b[1;36mmid(...)\x1b[0m\n"
              "\x1b[2m│   ├── \x1b[0m\x1b[1;36mleaf(...)\x1b[0m\x1b[2m  (depth limit)\x1b[0m\n"
              "\x1b[2m│   └── \x1b[0m\x1b[1;36mmid(...)\x1b[0m\x1b[35m  (cycle)\x1b[0m\n"
              "\x1b[2m└── \x1b[0m\x1b[1;36mcb(...)\x1b[0m  \x1b[33m(unresolved parameter call)\x1b[0m\n");
}

TEST(MapTreeRendering, AQualifierReplacesTheOwningClass) {
    ProjectIndex index = testing::index_of({{"m.py", "class Base:\n    def run(self): pass\n"}});
    MapNode node;
    node.function = &index.functions.at("m.Base.run");
    node.qualifier = "Child";
    // With both flags set, only the cycle marker is printed.
    node.cycle = true;
    node.depth_limit = true;
    EXPECT_EQ(render_map_tree(node, RenderSettings{"/project", PathStyle::Relative, false}),
              "Child.run(...)  m.py:2  (cycle)\n");
}

}  // namespace
}  // namespace quorv::mapping
