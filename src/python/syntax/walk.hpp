#pragma once
// Generic navigation: the direct children of any node, in source order.

#include <vector>

#include "python/syntax/ast.hpp"

namespace quorv::python::syntax {

// Appends the direct child nodes of `node` in source order (the decorators of
// a definition first; a call's positional and keyword arguments interleaved
// as written). Identifiers are not nodes and are never children.
void append_children(const Node& node, std::vector<const Node*>& out);

// Calls `visit` on every node below the roots, depth first in source order,
// each parent before its children, without recursion.
template <class Visit>
void walk_nodes(std::span<const Node* const> roots, Visit&& visit) {
    std::vector<const Node*> stack(roots.rbegin(), roots.rend());
    std::vector<const Node*> children;
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        visit(*node);
        children.clear();
        append_children(*node, children);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace quorv::python::syntax
