#pragma once
// Breadth-first listings of a syntax tree, the order most fact lists follow.

#include <cstddef>
#include <optional>
#include <vector>

#include "facts/navigation/syntax_node_ref.hpp"

namespace quorv::facts {

struct NodeTree {
    std::vector<SyntaxNodeRef> nodes;
    // parents[i] is the index in `nodes` of the parent of node i; nothing for the module.
    std::vector<std::optional<std::size_t>> parents;
};

// The start node first, then everything below it, breadth-first.
std::vector<SyntaxNodeRef> breadth_first_nodes(SyntaxNodeRef start);

NodeTree module_node_tree(syntax::NodeList<syntax::Stmt> body);

}  // namespace quorv::facts
