#include "web/syntax/visitor.hpp"

#include <algorithm>
#include <bit>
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

[[gnu::always_inline]] inline void leave_until(const TreeData* tree, std::uint32_t i, const SharedWalkPart& part,
                                               PartState& state) {
    while (state.next_leave <= i) {
        const std::uint32_t open = state.open.back();
        part.leave_hooks[static_cast<std::size_t>(tree->nodes[open].kind)](Node(tree, open), *part.visitor);
        state.open.pop_back();
        state.next_leave = state.open.empty() ? kNoNode : tree->nodes[state.open.back()].subtree_end;
    }
}

// Per kind, which parts a node of that kind concerns: bit p for part p
// when it hooks entering or leaving the kind (a token: when it reads
// tokens); the last bit for every part from kMaskedParts on, each then
// asked by its own tables.
constexpr unsigned kMaskedParts = 7;
using PartMasks = std::uint8_t[kNodeKindCount];

// masks |= bit p where `part` hooks the kind, eight kinds a word: a bool is
// 0 or 1, so its shift stays in its byte. It runs per file and visitor.
void add_part(PartMasks& masks, const SharedWalkPart& part, unsigned p) {
    const unsigned bit = std::min(p, kMaskedParts);
    std::size_t k = 0;
    for (; k + 8 <= kNodeKindCount; k += 8) {
        std::uint64_t enter, leave, mask;
        std::memcpy(&enter, part.enter + k, 8);
        std::memcpy(&leave, part.leave + k, 8);
        std::memcpy(&mask, masks + k, 8);
        mask |= (enter | leave) << bit;
        std::memcpy(masks + k, &mask, 8);
    }
    for (; k < kNodeKindCount; ++k) masks[k] |= static_cast<std::uint8_t>((part.enter[k] | part.leave[k]) << bit);
    const auto token = static_cast<std::size_t>(NodeKind::Token);
    if (!part.wants_tokens && bit < kMaskedParts) masks[token] &= static_cast<std::uint8_t>(~(1u << bit));
}

// One part's turn at the node at `i`. The bit of a masked part is set only
// where it hooks the kind (a token: only where it reads tokens), so only
// the parts past the masked ones are asked by their own tables first.
template <bool kAsk>
[[gnu::always_inline]] inline void offer(const TreeData* tree, std::uint32_t i, const NodeRecord& r,
                                         const SharedWalkPart& part, PartState& state) {
    if (i < state.skip_end) return;
    const auto kind = static_cast<std::size_t>(r.kind);
    const bool token = r.kind == NodeKind::Token;
    if constexpr (kAsk) {
        if (token ? !(part.wants_tokens && part.enter[kind]) : !(part.enter[kind] || part.leave[kind])) return;
    }
    if (state.next_leave <= i) leave_until(tree, i, part, state);
    if (part.enter[kind] && part.enter_hooks[kind](Node(tree, i), *part.visitor) == Walk::Skip) {
        state.skip_end = r.subtree_end;
        return;
    }
    if (!token && part.leave[kind]) {
        state.open.push_back(i);
        state.next_leave = r.subtree_end;
    }
}

// The parts a node concerns, each offered it in turn.
[[gnu::always_inline]] inline void offer_to_parts(const TreeData* tree, const NodeRecord* r, unsigned mask,
                                                  std::span<const SharedWalkPart> parts, std::span<PartState> states) {
    const auto i = static_cast<std::uint32_t>(r - tree->nodes.data());
    for (unsigned low = mask & ((1u << kMaskedParts) - 1); low != 0; low &= low - 1) {
        const auto p = static_cast<std::size_t>(std::countr_zero(low));
        offer<false>(tree, i, *r, parts[p], states[p]);
    }
    if (mask >> kMaskedParts) {
        for (std::size_t p = kMaskedParts; p < parts.size(); ++p) offer<true>(tree, i, *r, parts[p], states[p]);
    }
}

}  // namespace

void walk_together(Node from, std::span<const SharedWalkPart> parts) {
    if (!from) return;
    const TreeData* tree = from.tree();
    const NodeRecord* const records = tree->nodes.data();
    std::vector<PartState> states(parts.size());
    // Most nodes are of kinds no visitor hooks: they cost one look-up; the
    // others are offered only to the parts they concern. A visitor's
    // leaving hooks then run at the next node it is called for, still
    // before any later hook of its own.
    PartMasks masks = {};
    for (unsigned p = 0; p < parts.size(); ++p) add_part(masks, parts[p], p);
    // The walk steps a record pointer; a node's index is worked out only
    // where some part is offered the node.
    const NodeRecord* const last = records + records[from.index()].subtree_end;
    for (const NodeRecord* r = records + from.index();; ++r) {
        // the run of nodes no part hooks, in as few instructions as it
        // takes: four records a step, one test for the four, while they last
        auto mask_of = [&masks](const NodeRecord* at) { return masks[static_cast<std::size_t>(at->kind)]; };
        while (last - r >= 4 && (mask_of(r) | mask_of(r + 1) | mask_of(r + 2) | mask_of(r + 3)) == 0) r += 4;
        unsigned mask = 0;
        while (r < last && (mask = mask_of(r)) == 0) ++r;
        if (r == last) break;
        offer_to_parts(tree, r, mask, parts, states);
    }
    for (std::size_t p = 0; p < parts.size(); ++p) leave_until(tree, kNoNode - 1, parts[p], states[p]);
}

}  // namespace quorv::web::syntax
