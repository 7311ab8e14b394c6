#pragma once
// The visitor over a syntax tree: one hook per node kind, called on entering
// a node (before its children) and on leaving it (after them), and the
// default walk that reaches every node in source order. The walk keeps an
// explicit stack, so nesting depth never costs native stack.

#include <array>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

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

namespace detail {

// Whether the visitor type declares its own hook: a hook it inherits is the
// base's empty one, which a walk need not call.
#define QUORV_WEB_OWN_HOOK(V, hook) (!std::is_same_v<decltype(&V::hook), decltype(&Visitor::hook)>)

template <typename V>
struct HookTable {
    bool enter[kNodeKindCount] = {};
    bool leave[kNodeKindCount] = {};
    bool any_leave = false;
    constexpr HookTable() {
#define QUORV_WEB_HOOK_ROW(Enumerator, hook, name)                                               \
    enter[static_cast<std::size_t>(NodeKind::Enumerator)] = QUORV_WEB_OWN_HOOK(V, visit_##hook); \
    leave[static_cast<std::size_t>(NodeKind::Enumerator)] = QUORV_WEB_OWN_HOOK(V, leave_##hook);
        QUORV_WEB_NODE_KINDS(QUORV_WEB_HOOK_ROW)
#undef QUORV_WEB_HOOK_ROW
        enter[static_cast<std::size_t>(NodeKind::Error)] = QUORV_WEB_OWN_HOOK(V, visit_error);
        leave[static_cast<std::size_t>(NodeKind::Error)] = QUORV_WEB_OWN_HOOK(V, leave_error);
        enter[static_cast<std::size_t>(NodeKind::Token)] = QUORV_WEB_OWN_HOOK(V, visit_token);
        for (bool hooked : leave) any_leave = any_leave || hooked;
    }
};
#undef QUORV_WEB_OWN_HOOK

// The hooks of `kind` for a node of that kind. Inlined where the kind is a
// constant, the switch folds to the one call.
template <typename V>
[[gnu::always_inline]] inline Walk enter_kind(NodeKind kind, Node node, V& visitor) {
    switch (kind) {
#define QUORV_WEB_STATIC_ENTER(Enumerator, hook, name) \
    case NodeKind::Enumerator: return visitor.V::visit_##hook(node);
        QUORV_WEB_NODE_KINDS(QUORV_WEB_STATIC_ENTER)
#undef QUORV_WEB_STATIC_ENTER
        case NodeKind::Error: return visitor.V::visit_error(node);
        case NodeKind::Token: visitor.V::visit_token(node); return Walk::Skip;
    }
    return Walk::Children;
}

template <typename V>
[[gnu::always_inline]] inline void leave_kind(NodeKind kind, Node node, V& visitor) {
    switch (kind) {
#define QUORV_WEB_STATIC_LEAVE(Enumerator, hook, name) \
    case NodeKind::Enumerator: visitor.V::leave_##hook(node); return;
        QUORV_WEB_NODE_KINDS(QUORV_WEB_STATIC_LEAVE)
#undef QUORV_WEB_STATIC_LEAVE
        case NodeKind::Error: visitor.V::leave_error(node); return;
        case NodeKind::Token: return;
    }
}

template <typename V>
Walk enter_static(Node node, V& visitor) {
    return enter_kind(node.kind(), node, visitor);
}

template <typename V>
void leave_static(Node node, V& visitor) {
    leave_kind(node.kind(), node, visitor);
}

}  // namespace detail

// The same walk for a final visitor type: its hooks are called directly, and
// only for the kinds it hooks. A walk runs per file and visitor for every
// node, so the dispatch is most of its cost.
template <typename V>
requires(std::is_base_of_v<Visitor, V>&& std::is_final_v<V>) void walk(Node from, V& visitor) {
    static constexpr detail::HookTable<V> hooks;
    if (!from) return;
    const TreeData* tree = from.tree();
    const NodeRecord* records = tree->nodes.data();
    std::uint32_t end = records[from.index()].subtree_end;
    std::vector<std::uint32_t> open;
    const bool tokens = visitor.V::wants_tokens();
    // The walk steps a record pointer; a node's index is worked out only
    // for the hooks that are called.
    const NodeRecord* const last = records + end;
    auto index_of = [records](const NodeRecord* r) { return static_cast<std::uint32_t>(r - records); };
    for (const NodeRecord* r = records + from.index(); r < last;) {
        const auto kind = static_cast<std::size_t>(r->kind);
        if (r->kind == NodeKind::Token) {
            if (tokens && hooks.enter[kind]) {
                const std::uint32_t i = index_of(r);
                if constexpr (hooks.any_leave) {
                    while (!open.empty() && records[open.back()].subtree_end <= i) {
                        detail::leave_static(Node(tree, open.back()), visitor);
                        open.pop_back();
                    }
                }
                detail::enter_static(Node(tree, i), visitor);
            }
            ++r;
            continue;
        }
        if constexpr (hooks.any_leave) {
            const std::uint32_t i = index_of(r);
            while (!open.empty() && records[open.back()].subtree_end <= i) {
                detail::leave_static(Node(tree, open.back()), visitor);
                open.pop_back();
            }
        }
        if (hooks.enter[kind] && detail::enter_static(Node(tree, index_of(r)), visitor) == Walk::Skip) {
            r = records + r->subtree_end;
            continue;
        }
        if constexpr (hooks.any_leave) {
            if (hooks.leave[kind]) open.push_back(index_of(r));
        }
        ++r;
    }
    if constexpr (hooks.any_leave) {
        while (!open.empty()) {
            detail::leave_static(Node(tree, open.back()), visitor);
            open.pop_back();
        }
    }
}

// A visitor's hook for one kind, called with the visitor behind the base.
using EnterHook = Walk (*)(Node, Visitor&);
using LeaveHook = void (*)(Node, Visitor&);

// One visitor's part in a walk it shares with others: per kind, whether it
// hooks entering and leaving, and its own hooks, each called directly.
struct SharedWalkPart {
    Visitor* visitor = nullptr;
    const bool* enter = nullptr;  // indexed by kind
    const bool* leave = nullptr;
    bool wants_tokens = false;
    const EnterHook* enter_hooks = nullptr;  // indexed by kind; null where it has none
    const LeaveHook* leave_hooks = nullptr;
};

namespace detail {

template <typename V, std::size_t K>
constexpr EnterHook enter_hook() {
    if constexpr (HookTable<V>{}.enter[K]) {
        return [](Node node, Visitor& v) { return enter_kind(static_cast<NodeKind>(K), node, static_cast<V&>(v)); };
    } else {
        return nullptr;
    }
}

template <typename V, std::size_t K>
constexpr LeaveHook leave_hook() {
    if constexpr (HookTable<V>{}.leave[K]) {
        return [](Node node, Visitor& v) { leave_kind(static_cast<NodeKind>(K), node, static_cast<V&>(v)); };
    } else {
        return nullptr;
    }
}

template <typename V, std::size_t... K>
constexpr std::array<EnterHook, kNodeKindCount> enter_hooks(std::index_sequence<K...>) {
    return {enter_hook<V, K>()...};
}

template <typename V, std::size_t... K>
constexpr std::array<LeaveHook, kNodeKindCount> leave_hooks(std::index_sequence<K...>) {
    return {leave_hook<V, K>()...};
}

}  // namespace detail

template <typename V>
requires(std::is_base_of_v<Visitor, V>&& std::is_final_v<V>) SharedWalkPart shared_walk_part(V& visitor) {
    static constexpr detail::HookTable<V> hooks;
    static constexpr auto enter = detail::enter_hooks<V>(std::make_index_sequence<kNodeKindCount>());
    static constexpr auto leave = detail::leave_hooks<V>(std::make_index_sequence<kNodeKindCount>());
    return {&visitor, hooks.enter, hooks.leave, visitor.V::wants_tokens(), enter.data(), leave.data()};
}

// One walk of `from` for several visitors: each is called for the nodes, and
// skips the subtrees, it would be walked alone; at one node they are called
// in the order given. A walk reads every record once for all of them.
void walk_together(Node from, std::span<const SharedWalkPart> parts);

// The hook dispatch of one node, for walks that organise themselves.
Walk enter_node(Node node, Visitor& visitor);
void leave_node(Node node, Visitor& visitor);

}  // namespace quorv::web::syntax
