/*
 * Checks the breadth-first listing of a syntax tree and the parent and ancestor links built on it.
 * Nodes are named by their position in the listing: parents holds, for each position, the position
 * of the node above it, and nearest_ancestors gives links into the same numbering. The tests
 * compare labels or positions with hand-written lists, or compare a quick route with a plain walk.
 * Nodes refer to the module's syntax tree, so the facts handle is kept alive while they are read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/navigation_fixture.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;
using testing::labels;

TEST(BreadthFirstNodes, ModuleWithPassListsModuleThenStatement) {
    auto facts = testing::parse_snippet("pass\n");
    EXPECT_THAT(labels(breadth_first_nodes(SyntaxNodeRef::module_node(facts->body())), facts->source()),
                ElementsAre("Module", "Statement pass"));
    // The module is the root and has no parent; its one statement points back to position 0.
    NodeTree tree = module_node_tree(facts->body());
    EXPECT_THAT(tree.parents, ElementsAre(std::nullopt, std::optional<std::size_t>(0)));
}

TEST(BreadthFirstNodes, ListsLevelByLevel) {
    auto facts = testing::parse_snippet("a = f(b)\nc\n");
    // Both statements come before any expression, and the parts of f(b) come last because they lie
    // one level deeper.
    EXPECT_THAT(labels(breadth_first_nodes(SyntaxNodeRef::module_node(facts->body())), facts->source()),
                ElementsAre("Module", "Statement a = f(b)", "Statement c", "Expression a", "Expression f(b)",
                            "Expression c", "Expression f", "Expression b"));
}

TEST(BreadthFirstNodes, StartsBelowTheModuleWhenAsked) {
    auto facts = testing::parse_snippet("x = 1\ndef f():\n    return g()\n");
    // Starting at the second statement leaves out the module and x = 1. The Parameters node is
    // listed even though f takes none.
    EXPECT_THAT(labels(breadth_first_nodes(SyntaxNodeRef::statement(*facts->body()[1])), facts->source()),
                ElementsAre("Statement def f():\n    return g()", "Parameters", "Statement return g()",
                            "Expression g()", "Expression g"));
}

TEST(ModuleNodeTree, ParentsPointAtTheNodeTheChildCameFrom) {
    auto facts = testing::parse_snippet("a = f(b)\nc\n");
    NodeTree tree = module_node_tree(facts->body());
    ASSERT_EQ(tree.nodes.size(), tree.parents.size());
    EXPECT_EQ(labels(tree.nodes, facts->source()),
              labels(breadth_first_nodes(SyntaxNodeRef::module_node(facts->body())), facts->source()));
    // The positions are 0 module, 1 and 2 the statements, 3 a, 4 f(b), 5 c, 6 f and 7 b. So a and
    // f(b) point to 1, c points to 2, and f and b point to the call at 4.
    EXPECT_THAT(tree.parents, ElementsAre(std::nullopt, 0u, 0u, 1u, 1u, 2u, 4u, 4u));
}

// Following the links must meet exactly the matching ancestors a walk over
// `parents` meets, nearest first, whatever stands between them.
TEST(NearestAncestors, FollowTheMatchingAncestorsOfTheParentWalk) {
    const char* sources[] = {
        "def f():\n    def g():\n        if a:\n            pass\n        elif b:\n            h()\n"
        "        elif c:\n            def k():\n                return [x for x in y]\n",
        "class C:\n    def m(self):\n        lambda: (yield)\n    x = 1\n",
    };
    for (const char* source : sources) {
        auto facts = testing::parse_snippet(source);
        ASSERT_NE(facts, nullptr) << source;
        NodeTree tree = module_node_tree(facts->body());
        auto is_definition = [&](std::size_t index) {
            return tree.nodes[index].as<syntax::FunctionDef>() != nullptr ||
                   tree.nodes[index].as<syntax::ClassDef>() != nullptr;
        };
        const auto links = nearest_ancestors(tree, is_definition);
        for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
            std::vector<std::size_t> walked, linked;
            // The reference walk climbs through every parent and keeps the definitions. For the
            // pass inside g it steps over the if and collects g, then f.
            for (auto parent = tree.parents[index]; parent; parent = tree.parents[*parent])
                if (is_definition(*parent)) walked.push_back(*parent);
            // The links hop straight from one definition to the next, so they must give the same
            // positions in the same order. A missing link ends the chain.
            for (auto link = links[index]; link; link = links[*link]) linked.push_back(*link);
            EXPECT_EQ(linked, walked) << source << " node " << index;
        }
    }
}

// A long attribute chain nests far deeper than any indentation can; the
// walks must not recurse over it.
TEST(BreadthFirstNodes, VeryLongChainsAreWalkedWithoutRecursion) {
    std::string source = "x = a";
    for (int index = 0; index < 100000; ++index) source += ".b";
    source += "\n";
    auto facts = testing::parse_snippet(source);
    ASSERT_NE(facts, nullptr);
    // The 100000 attributes are joined by four more nodes: the module, the assignment, the target
    // x and the innermost name a.
    EXPECT_EQ(breadth_first_nodes(SyntaxNodeRef::module_node(facts->body())).size(), 100000u + 4u);
}

// The tables of one module share its listing, but only while no tree has
// been freed: another module may then lie where the freed one did.
TEST(SharedModuleTree, IsSharedUntilATreeIsFreed) {
    auto module = testing::parse_snippet("a = 1\nb = f(a)\n");
    ASSERT_NE(module, nullptr);
    auto tree = shared_module_tree(module->body());
    EXPECT_EQ(shared_module_tree(module->body()), tree);
    // A separately built tree serves as the reference. Comparing node addresses below shows that
    // the shared one refers to this module's own nodes.
    const NodeTree fresh = module_node_tree(module->body());
    ASSERT_EQ(tree->nodes.size(), fresh.nodes.size());
    for (std::size_t index = 0; index < fresh.nodes.size(); ++index) {
        EXPECT_EQ(tree->nodes[index].node(), fresh.nodes[index].node()) << index;
        EXPECT_EQ(tree->parents[index], fresh.parents[index]) << index;
    }
    { auto freed = testing::parse_snippet("c = 3\n"); }
    // The module freed just above is unrelated to this one, yet freeing it is enough to end the
    // sharing. The new listing must still match the same module.
    auto after = shared_module_tree(module->body());
    EXPECT_NE(after, tree);
    EXPECT_EQ(after->nodes.size(), fresh.nodes.size());
}

}  // namespace
}  // namespace quorv::python
