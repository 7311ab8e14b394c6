#pragma once
// The direct children of a syntax node, in the one fixed order every fact
// list built from a breadth-first listing follows.

#include <vector>

#include "python/navigation/syntax_node_ref.hpp"

namespace quorv::python {

// Appends the direct children of `node` to `out`, in child order.
void syntax_children(std::vector<SyntaxNodeRef>& out, SyntaxNodeRef node);

}  // namespace quorv::python
