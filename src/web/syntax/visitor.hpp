#pragma once
// The visitor over a syntax tree: one hook per node kind, called on entering
// a node (before its children) and on leaving it (after them), and the
// default walk that reaches every node in source order. The walk keeps an
// explicit stack, so nesting depth never costs native stack.

#include <array>
#include <tuple>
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

namespace detail {

template <typename V>
inline constexpr HookTable<V> kHooks{};

// Whether a node of kind `k` concerns the visitor type: it hooks entering
// or leaving the kind (a token: if it also reads tokens, asked at run time).
template <typename V>
constexpr bool concerns(std::size_t k) {
    return kHooks<V>.enter[k] || kHooks<V>.leave[k];
}

// Where one visitor of a shared walk stands.
struct SharedWalkState {
    std::uint32_t skip_end = 0;          // inside a subtree it skips until this index
    std::uint32_t next_leave = kNoNode;  // the subtree end of the innermost node it waits to leave
    std::vector<std::uint32_t> open;     // the nodes it waits to leave, innermost last
};

template <typename V>
[[gnu::always_inline]] inline void leave_until(const TreeData* tree, std::uint32_t i, V& visitor,
                                               SharedWalkState& state) {
    while (state.next_leave <= i) {
        const std::uint32_t open = state.open.back();
        leave_kind(tree->nodes[open].kind, Node(tree, open), visitor);
        state.open.pop_back();
        state.next_leave = state.open.empty() ? kNoNode : tree->nodes[state.open.back()].subtree_end;
    }
}

// One walk for several final visitor types. Per kind one entry serves every
// visitor the kind concerns, its hooks called directly in the order the
// visitors are given; a kind that concerns none costs one look-up.
template <typename... V>
class SharedWalk {
public:
    explicit SharedWalk(V&... visitors) : visitors_(visitors...), tokens_{visitors.V::wants_tokens()...} {}

    void run(Node from) {
        if (!from) return;
        static constexpr auto entries = make_entries(std::make_index_sequence<kNodeKindCount>());
        static constexpr auto hooked = [] {
            std::array<std::uint8_t, kNodeKindCount> kinds{};
            for (std::size_t k = 0; k < kNodeKindCount; ++k) kinds[k] = (concerns<V>(k) || ...);
            return kinds;
        }();
        const TreeData* tree = from.tree();
        const NodeRecord* const records = tree->nodes.data();
        const NodeRecord* const last = records + records[from.index()].subtree_end;
        auto is_hooked = [](const NodeRecord* at) { return hooked[static_cast<std::size_t>(at->kind)]; };
        for (const NodeRecord* r = records + from.index();; ++r) {
            // the run of nodes no visitor hooks: four records a step, one test for the four
            while (last - r >= 4 && (is_hooked(r) | is_hooked(r + 1) | is_hooked(r + 2) | is_hooked(r + 3)) == 0)
                r += 4;
            while (r < last && !is_hooked(r)) ++r;
            if (r == last) break;
            entries[static_cast<std::size_t>(r->kind)](*this, tree, static_cast<std::uint32_t>(r - records));
        }
        finish(tree, std::index_sequence_for<V...>());
    }

private:
    using Entry = void (*)(SharedWalk&, const TreeData*, std::uint32_t);

    template <std::size_t... K>
    static constexpr std::array<Entry, kNodeKindCount> make_entries(std::index_sequence<K...>) {
        return {entry_of<K>()...};
    }
    template <std::size_t K>
    static constexpr Entry entry_of() {
        if constexpr ((concerns<V>(K) || ...)) {
            return [](SharedWalk& walk, const TreeData* tree, std::uint32_t i) {
                walk.offer_all<K>(tree, i, std::index_sequence_for<V...>());
            };
        } else {
            return nullptr;
        }
    }
    template <std::size_t K, std::size_t... P>
    [[gnu::always_inline]] void offer_all(const TreeData* tree, std::uint32_t i, std::index_sequence<P...>) {
        (offer<K, P>(tree, i), ...);
    }

    // Visitor P's turn at the node at `i`, of kind K.
    template <std::size_t K, std::size_t P>
    [[gnu::always_inline]] void offer(const TreeData* tree, std::uint32_t i) {
        using W = std::tuple_element_t<P, std::tuple<V...>>;
        if constexpr (concerns<W>(K)) {
            constexpr bool token = K == static_cast<std::size_t>(NodeKind::Token);
            SharedWalkState& state = states_[P];
            if (i < state.skip_end) return;
            if constexpr (token) {
                if (!tokens_[P]) return;
            }
            W& visitor = std::get<P>(visitors_);
            if constexpr (kHooks<W>.any_leave) {
                if (state.next_leave <= i) leave_until(tree, i, visitor, state);
            }
            if constexpr (kHooks<W>.enter[K]) {
                if (enter_kind(static_cast<NodeKind>(K), Node(tree, i), visitor) == Walk::Skip) {
                    state.skip_end = tree->nodes[i].subtree_end;
                    return;
                }
            }
            if constexpr (!token && kHooks<W>.leave[K]) {
                state.open.push_back(i);
                state.next_leave = tree->nodes[i].subtree_end;
            }
        }
    }

    template <std::size_t... P>
    void finish(const TreeData* tree, std::index_sequence<P...>) {
        (leave_until(tree, kNoNode - 1, std::get<P>(visitors_), states_[P]), ...);
    }

    std::tuple<V&...> visitors_;
    std::array<bool, sizeof...(V)> tokens_;
    std::array<SharedWalkState, sizeof...(V)> states_;
};

}  // namespace detail

// One walk of `from` for several visitors: each is called for the nodes, and
// skips the subtrees, it would be walked alone; at one node they are called
// in the order given. A visitor's leaving hooks run at the next node it is
// called for, still before any later hook of its own. A walk reads every
// record once for all of them.
template <typename... V>
requires(sizeof...(V) > 0 &&
         (... && (std::is_base_of_v<Visitor, V> && std::is_final_v<V>))) void walk_together(Node from, V&... visitors) {
    detail::SharedWalk<V...>(visitors...).run(from);
}

// The hook dispatch of one node, for walks that organise themselves.
Walk enter_node(Node node, Visitor& visitor);
void leave_node(Node node, Visitor& visitor);

}  // namespace quorv::web::syntax
