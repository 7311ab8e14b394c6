#pragma once
// The direct children of a syntax node, in the one fixed order every fact
// list built from a breadth-first listing follows.

#include <vector>

#include "facts/navigation/syntax_node_ref.hpp"

namespace quorv::facts {

// Appends the direct children of `node` to `out`, in child order.
void syntax_children(std::vector<SyntaxNodeRef>& out, SyntaxNodeRef node);

}  // namespace quorv::facts
