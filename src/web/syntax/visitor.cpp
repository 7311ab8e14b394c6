/*
 * Turns the flat pre-order node records into enter and leave hook calls on a Visitor. The walk
 * moves an index forward and keeps entered nodes on its own stack until the index passes their
 * subtree, while the two dispatch functions choose the hook by node kind.
 */
#include "web/syntax/visitor.hpp"

#include <cstdint>
#include <vector>

namespace quorv::web::syntax {

Walk enter_node(Node node, Visitor& visitor) {
    switch (node.kind()) {
#define QUORV_WEB_ENTER_CASE(Enumerator, hook, name) \
    case NodeKind::Enumerator: return visitor.visit_##hook(node);
        QUORV_WEB_NODE_KINDS(QUORV_WEB_ENTER_CASE)
#undef QUORV_WEB_ENTER_CASE
        case NodeKind::Error: return visitor.visit_error(node);
        // Skip keeps a token off the walk's stack, so it gets no leaving hook.
        case NodeKind::Token: visitor.visit_token(node); return Walk::Skip;
    }
    return Walk::Children;
}

void leave_node(Node node, Visitor& visitor) {
    switch (node.kind()) {
#define QUORV_WEB_LEAVE_CASE(Enumerator, hook, name) \
    case NodeKind::Enumerator: visitor.leave_##hook(node); return;
        QUORV_WEB_NODE_KINDS(QUORV_WEB_LEAVE_CASE)
#undef QUORV_WEB_LEAVE_CASE
        case NodeKind::Error: visitor.leave_error(node); return;
        case NodeKind::Token: return;
    }
}

void walk(Node from, Visitor& visitor) {
    if (!from) return;
    const TreeData* tree = from.tree();
    const std::vector<NodeRecord>& records = tree->nodes;
    std::uint32_t end = records[from.index()].subtree_end;
    std::vector<std::uint32_t> open;
    std::uint32_t i = from.index();
    // Asked once, so an answer that changes during the walk has no effect.
    bool tokens = visitor.wants_tokens();
    while (i < end) {
        if (!tokens && records[i].kind == NodeKind::Token) {
            ++i;
            continue;
        }
        // Innermost first: with open nodes 0 (end 4), 1 (end 3) and 2 (end 3), reaching index 3
        // leaves 2, then 1, and keeps 0.
        while (!open.empty() && records[open.back()].subtree_end <= i) {
            leave_node(Node(tree, open.back()), visitor);
            open.pop_back();
        }
        if (enter_node(Node(tree, i), visitor) == Walk::Children && records[i].kind != NodeKind::Token) {
            open.push_back(i);
            ++i;
        } else {
            i = records[i].subtree_end;
        }
    }
    // Nodes ending exactly at `end`, such as an entered `from`, are still open here.
    while (!open.empty()) {
        leave_node(Node(tree, open.back()), visitor);
        open.pop_back();
    }
}

}  // namespace quorv::web::syntax
