#pragma once
// The visitor over a syntax tree: one hook per node kind, called on entering
// a node (before its children) and on leaving it (after them), and the
// default walk that reaches every node in source order. The walk keeps an
// explicit stack, so nesting depth never costs native stack.

#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::syntax {

// What an entering hook asks of the walk.
enum class Walk : std::uint8_t {
    Children,  // walk the node's children, then call its leaving hook
    Skip,      // leave the node's subtree unvisited; no leaving hook is called
};

class Visitor {
public:
    virtual ~Visitor() = default;

#define QUORV_WEB_VISITOR_HOOKS(Enumerator, hook, name)        \
    virtual Walk visit_##hook(Node) { return Walk::Children; } \
    virtual void leave_##hook(Node) {}
    QUORV_WEB_NODE_KINDS(QUORV_WEB_VISITOR_HOOKS)
#undef QUORV_WEB_VISITOR_HOOKS

    // The grammar's recovery nodes (only in rejected parses).
    virtual Walk visit_error(Node) { return Walk::Children; }
    virtual void leave_error(Node) {}
    // Anonymous nodes: keywords, operators, punctuators. They have no children.
    virtual void visit_token(Node) {}
    // A visitor that reads no anonymous nodes says so: the walk then passes
    // them by without a call.
    virtual bool wants_tokens() const { return true; }
};

// Walks `from` and everything below it in source order, parents before
// their children. Hooks may not start another walk of an enclosing node.
void walk(Node from, Visitor& visitor);

// The hook dispatch of one node, for walks that organise themselves.
Walk enter_node(Node node, Visitor& visitor);
void leave_node(Node node, Visitor& visitor);

}  // namespace quorv::web::syntax
