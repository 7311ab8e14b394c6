#include "web/syntax/visitor.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorv::web::syntax {

Walk enter_node(Node node, Visitor& visitor) {
    switch (node.kind()) {
#define QUORV_WEB_ENTER_CASE(Enumerator, hook, name) \
    case NodeKind::Enumerator: return visitor.visit_##hook(node);
        QUORV_WEB_NODE_KINDS(QUORV_WEB_ENTER_CASE)
#undef QUORV_WEB_ENTER_CASE
        case NodeKind::Error: return visitor.visit_error(node);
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
    bool tokens = visitor.wants_tokens();
    while (i < end) {
        if (!tokens && records[i].kind == NodeKind::Token) {
            ++i;
            continue;
        }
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
    while (!open.empty()) {
        leave_node(Node(tree, open.back()), visitor);
        open.pop_back();
    }
}

namespace {

// Where one visitor of a shared walk stands.
struct PartState {
    std::uint32_t skip_end = 0;          // inside a subtree it skips until this index
    std::uint32_t next_leave = kNoNode;  // the subtree end of the innermost node it waits to leave
    std::vector<std::uint32_t> open;     // the nodes it waits to leave, innermost last
};

void leave_until(const TreeData* tree, std::uint32_t i, const SharedWalkPart& part, PartState& state) {
    while (state.next_leave <= i) {
        part.leave_node(Node(tree, state.open.back()), *part.visitor);
        state.open.pop_back();
        state.next_leave = state.open.empty() ? kNoNode : tree->nodes[state.open.back()].subtree_end;
    }
}

// hooked |= table, eight kinds a word: it runs per file and visitor.
void or_into(bool (&hooked)[kNodeKindCount], const bool* table) {
    std::size_t k = 0;
    for (; k + 8 <= kNodeKindCount; k += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, hooked + k, 8);
        std::memcpy(&b, table + k, 8);
        a |= b;
        std::memcpy(hooked + k, &a, 8);
    }
    for (; k < kNodeKindCount; ++k) hooked[k] = hooked[k] || table[k];
}

}  // namespace

void walk_together(Node from, std::span<const SharedWalkPart> parts) {
    if (!from) return;
    const TreeData* tree = from.tree();
    const NodeRecord* records = tree->nodes.data();
    std::vector<PartState> states(parts.size());
    // Most nodes are of kinds no visitor hooks: they cost one look-up. A
    // visitor's leaving hooks then run at the next node it is called for,
    // still before any later hook of its own.
    bool hooked[kNodeKindCount] = {};
    for (const SharedWalkPart& part : parts) {
        or_into(hooked, part.enter);
        or_into(hooked, part.leave);
        const auto token = static_cast<std::size_t>(NodeKind::Token);
        hooked[token] = hooked[token] || (part.wants_tokens && part.enter[token]);
    }
    const std::uint32_t end = records[from.index()].subtree_end;
    for (std::uint32_t i = from.index(); i < end; ++i) {
        const NodeRecord& r = records[i];
        const auto kind = static_cast<std::size_t>(r.kind);
        if (!hooked[kind]) continue;
        const bool token = r.kind == NodeKind::Token;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const SharedWalkPart& part = parts[p];
            PartState& state = states[p];
            if (i < state.skip_end || (token && !(part.wants_tokens && part.enter[kind]))) continue;
            if (state.next_leave <= i) leave_until(tree, i, part, state);
            if (part.enter[kind] && part.enter_node(Node(tree, i), *part.visitor) == Walk::Skip) {
                state.skip_end = r.subtree_end;
                continue;
            }
            if (!token && part.leave[kind]) {
                state.open.push_back(i);
                state.next_leave = r.subtree_end;
            }
        }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) leave_until(tree, kNoNode - 1, parts[p], states[p]);
}

}  // namespace quorv::web::syntax
