/*
 * Checks the call trees drawn from small Python projects, downstream from a function to what it
 * calls and upstream to what calls it. Each test indexes source text held in memory, picks a
 * function by its dotted key, walks from it to a given depth and compares the rendered tree as
 * text. The notes in brackets tell why a branch stops: a cycle, the depth limit, an expansion
 * already shown, or a call through a parameter.
 */
#include "mapping/map_walks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mapping/map_fixture.hpp"
#include "mapping/tree_rendering.hpp"

namespace quorv::mapping {
namespace {

using testing::index_of;

// The key must be in the index, since at throws for one that is missing. PathStyle::None keeps
// file paths out of the tree, so the expected texts hold just names and notes.
std::string tree(const ProjectIndex& index, const std::string& key, std::int64_t depth, bool upstream = false) {
    const FunctionDefinition& function = index.functions.at(key);
    MapNode root = upstream ? build_upstream_map(function, index, depth) : build_downstream_map(function, index, depth);
    return render_map_tree(root, RenderSettings{"/project", PathStyle::None, false}).str();
}

TEST(MapDownstreamWalk, CyclesDepthLimitsAndSharedCallees) {
    ProjectIndex index = index_of({{"m.py",
                                    "def a():\n    b()\n"
                                    "def b():\n    a()\n"
                                    "def self_call():\n    self_call()\n"
                                    "def top(cb):\n    left()\n    right()\n    cb()\n    cb()\n"
                                    "def left():\n    leaf()\n"
                                    "def right():\n    leaf()\n"
                                    "def leaf(): pass\n"}});
    // The second a is already on the path from the root, so it ends the branch although depth 3
    // would allow one more level.
    EXPECT_EQ(tree(index, "m.a", 3), "a(...)\n└── b(...)\n    └── a(...)  (cycle)\n");
    EXPECT_EQ(tree(index, "m.self_call", 3), "self_call(...)\n└── self_call(...)  (cycle)\n");
    // Both calls of cb get a line of their own. The leaf under right is printed again without a
    // reference, as it has no calls below it to leave out.
    EXPECT_EQ(tree(index, "m.top", 3),
              "top(...)\n"
              "├── left(...)\n"
              "│   └── leaf(...)\n"
              "├── right(...)\n"
              "│   └── leaf(...)\n"
              "├── cb(...)  (unresolved parameter call)\n"
              "└── cb(...)  (unresolved parameter call)\n");
    // The depth note marks only functions with calls left to show: left and right get it on level
    // 1, and so does top at depth 0, while leaf at depth 0 stays plain.
    EXPECT_EQ(tree(index, "m.top", 1),
              "top(...)\n├── left(...)  (depth limit)\n├── right(...)  (depth limit)\n"
              "├── cb(...)  (unresolved parameter call)\n└── cb(...)  (unresolved parameter call)\n");
    EXPECT_EQ(tree(index, "m.top", 0), "top(...)  (depth limit)\n");
    EXPECT_EQ(tree(index, "m.leaf", 0), "leaf(...)\n");
}

TEST(MapDownstreamWalk, RepeatedCalleesReferToTheirFirstExpansion) {
    ProjectIndex index = index_of({{"m.py",
                                    "def top():\n    left()\n    right()\n    deep()\n"
                                    "def left():\n    shared()\n"
                                    "def right():\n    shared()\n"
                                    "def deep():\n    inner()\n"
                                    "def inner():\n    shared()\n"
                                    "def shared():\n    leaf()\n"
                                    "def leaf(): pass\n"}});
    // The shared under inner stands on level 3 and at depth 5 has two levels left. Its subtree
    // needs only one, for leaf, so it can refer to the expansion under left.
    EXPECT_EQ(tree(index, "m.top", 5),
              "top(...)\n"
              "├── left(...)\n"
              "│   └── shared(...)\n"
              "│       └── leaf(...)\n"
              "├── right(...)\n"
              "│   └── shared(...)  (shown above)\n"
              "└── deep(...)\n"
              "    └── inner(...)\n"
              "        └── shared(...)  (shown above)\n");
    // An expansion cut by the depth limit covers only as deep a place: with
    // fewer levels left under inner, shared is cut again rather than referred.
    EXPECT_EQ(tree(index, "m.top", 3),
              "top(...)\n"
              "├── left(...)\n"
              "│   └── shared(...)\n"
              "│       └── leaf(...)\n"
              "├── right(...)\n"
              "│   └── shared(...)  (shown above)\n"
              "└── deep(...)\n"
              "    └── inner(...)\n"
              "        └── shared(...)  (depth limit)\n");
}

// Each function calls both of the next layer: expanded in full, 40 layers
// would print 2^41 lines.
TEST(MapDownstreamWalk, LayeredCallsStayLinear) {
    // Layer 0 defines a0 and b0, which both call a1 and b1, and so on; the functions of layer 39
    // call nothing.
    std::string source;
    constexpr int layers = 40;
    for (int layer = 0; layer < layers; ++layer) {
        for (char side : {'a', 'b'}) {
            source += std::string("def ") + side + std::to_string(layer) + "():\n";
            source += layer + 1 < layers
                          ? "    a" + std::to_string(layer + 1) + "()\n    b" + std::to_string(layer + 1) + "()\n"
                          : std::string("    pass\n");
        }
    }
    ProjectIndex index = index_of({{"m.py", source}});
    // The depth is far beyond the 40 layers, so only references keep the tree small. The count is
    // a0, then two functions in each of layers 1 to 39, which makes 79 lines, plus two callees
    // under each b of layers 1 to 38, which makes 76: 155 in all, or 4 * 40 - 5. Nothing calls b0,
    // so it does not appear.
    std::string text = tree(index, "m.a0", 1000000);
    // Each function once in full; below each b, its two callees referred.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 * layers - 5);
    EXPECT_TRUE(text.starts_with("a0(...)\n├── a1(...)\n│   ├── a2(...)\n"));
    // The walk goes down the a side first, so b1 comes last and finds both its callees already
    // expanded.
    EXPECT_TRUE(text.ends_with("└── b1(...)\n    ├── a2(...)  (shown above)\n    └── b2(...)  (shown above)\n"));
}

TEST(MapDownstreamWalk, MethodsAreReadThroughTheClassTheyWereReachedBy) {
    ProjectIndex index = index_of({{"m.py",
                                    "class Base:\n"
                                    "    def run(self):\n"
                                    "        self.step()\n"
                                    "        Base.run(self)\n"
                                    "    def step(self): pass\n"
                                    "class Child(Base):\n"
                                    "    def step(self): pass\n"
                                    "def main():\n"
                                    "    Child().run()\n"}});
    // Child inherits run, so self.step() inside it means Child.step. Base.run(self) names the
    // class and changes the reading to Base, where the same line means Base.step. Child.run and
    // Base.run share one body but count as different places, so only the second Base.run is a
    // cycle.
    EXPECT_EQ(tree(index, "m.main", 4),
              "main(...)\n"
              "└── Child.run(...)\n"
              "    ├── Child.step(...)\n"
              "    └── Base.run(...)\n"
              "        ├── Base.step(...)\n"
              "        └── Base.run(...)  (cycle)\n");
    // At the depth limit a repeated function is still noted as a cycle, not as cut by the limit.
    EXPECT_EQ(tree(index, "m.Base.run", 1), "Base.run(...)\n├── Base.step(...)\n└── Base.run(...)  (cycle)\n");
}

TEST(MapUpstreamWalk, CallersAcrossQualifiers) {
    ProjectIndex index = index_of({{"m.py",
                                    "class Base:\n"
                                    "    def run(self):\n"
                                    "        self.step()\n"
                                    "    def step(self): pass\n"
                                    "class Child(Base):\n"
                                    "    def step(self): pass\n"
                                    "class Other(Base): pass\n"
                                    "def g(): pass\n"
                                    "def f(cb):\n    g()\n    g()\n    cb()\n"
                                    "def h():\n    g()\n"
                                    "def rec():\n    rec()\n"
                                    "def main():\n    Child().run()\n"
                                    "def lonely(): pass\n"}});
    // A caller is listed once however often it calls: f calls g twice and has one line.
    EXPECT_EQ(tree(index, "m.g", 3, true), "g(...)\n├── f(...)\n└── h(...)\n");
    EXPECT_EQ(tree(index, "m.g", 0, true), "g(...)  (depth limit)\n");
    EXPECT_EQ(tree(index, "m.rec", 3, true), "rec(...)\n└── rec(...)  (cycle)\n");
    EXPECT_EQ(tree(index, "m.lonely", 3, true), "lonely(...)\n");
    // The call to step is written in Base.run, but it reaches Child.step only when run is read
    // through Child, so the caller is shown as Child.run.
    EXPECT_EQ(tree(index, "m.Child.step", 3, true), "Child.step(...)\n└── Child.run(...)\n    └── main(...)\n");
    // Other overrides nothing, so its inherited run also reaches Base.step. Child.run is absent
    // because Child has its own step.
    EXPECT_EQ(tree(index, "m.Base.step", 3, true), "Base.step(...)\n├── Base.run(...)\n└── Other.run(...)\n");
    // main calls run on a Child, yet it counts as a caller of Base.run, which holds the body that
    // runs.
    EXPECT_EQ(tree(index, "m.Base.run", 3, true), "Base.run(...)\n└── main(...)\n");
}

}  // namespace
}  // namespace quorv::mapping
