#pragma once
// Breadth-first listings of a syntax tree, the order most fact lists follow.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "python/navigation/syntax_node_ref.hpp"

namespace quorv::python {

struct NodeTree {
    std::vector<SyntaxNodeRef> nodes;
    // parents[i] is the index in `nodes` of the parent of node i; nothing for the module.
    std::vector<std::optional<std::size_t>> parents;
};

// The start node first, then everything below it, breadth-first.
std::vector<SyntaxNodeRef> breadth_first_nodes(SyntaxNodeRef start);

NodeTree module_node_tree(syntax::NodeList<syntax::Stmt> body);

// The same listing, shared by the fact tables of one module: each thread
// keeps the last one it built, so the tables a unit computes one after
// another walk their module once.
std::shared_ptr<const NodeTree> shared_module_tree(syntax::NodeList<syntax::Stmt> body);

// For every node, the index of its nearest proper ancestor whose index
// `matches`; nothing when none does. Ancestor searches follow these links
// instead of `parents`, so they never pay for the depth of nodes that cannot
// match (an elif chain nests one level per branch). Parents stand before
// their children in the listing: one forward pass fills the table.
template <class Matches>
std::vector<std::optional<std::size_t>> nearest_ancestors(const NodeTree& tree, Matches&& matches) {
    std::vector<std::optional<std::size_t>> nearest(tree.nodes.size());
    for (std::size_t index = 1; index < tree.nodes.size(); ++index) {
        const std::optional<std::size_t> parent = tree.parents[index];
        if (parent) nearest[index] = matches(*parent) ? parent : nearest[*parent];
    }
    return nearest;
}

}  // namespace quorv::python
