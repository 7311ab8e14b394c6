#pragma once
// A depth-first walk of the Python tree over its child table. A visitor
// derives from `Visitor<Derived>` and declares the hooks it needs:
//   bool enter(const Node&)        false: the walk skips the node's children
//   void leave(const Node&)        after the children of an entered node
//   void enter_scope(const Node&)  around the children of a function, lambda
//   void leave_scope(const Node&)  or comprehension, inside enter and leave
// A hook that walks some children itself returns false from `enter` and
// calls `walk` or `walk_children` on what it wants walked. The parser's
// nesting limit bounds the depth of the recursion.

#include "python/syntax/ast.hpp"
#include "python/syntax/node_children.hpp"

namespace quorv::python::syntax {

// Functions, lambdas and comprehensions: the nodes whose names live in a
// scope of their own.
inline bool opens_scope(NodeKind kind) {
    switch (kind) {
        case NodeKind::FunctionDef:
        case NodeKind::Lambda:
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::DictComp:
        case NodeKind::GeneratorExp: return true;
        default: return false;
    }
}

template <class Derived>
class Visitor {
public:
    void walk(const Node* node) {
        if (node == nullptr) return;
        Derived& self = derived();
        if (!self.enter(*node)) return;
        const bool scope = opens_scope(node->kind);
        if (scope) self.enter_scope(*node);
        walk_children(*node);
        if (scope) self.leave_scope(*node);
        self.leave(*node);
    }

    template <class T>
    void walk(NodeList<T> nodes) {
        for (const T* node : nodes) walk(node);
    }

    void walk_children(const Node& node) {
        visit_children(node, [this](const Node* child) { walk(child); });
    }

    // The default hooks: enter everything, note nothing.
    bool enter(const Node& /*node*/) { return true; }
    void leave(const Node& /*node*/) {}
    void enter_scope(const Node& /*node*/) {}
    void leave_scope(const Node& /*node*/) {}

private:
    Derived& derived() { return static_cast<Derived&>(*this); }
};

}  // namespace quorv::python::syntax
