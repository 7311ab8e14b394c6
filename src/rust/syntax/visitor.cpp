#include "rust/syntax/visitor.hpp"

#include <algorithm>
#include <vector>

namespace quorv::rust::syntax {
std::optional<MethodCall> method_call_of(const Node& call_expression) {
    Node function = call_expression.field("function");
    Node turbofish;
    if (function.is_kind("generic_function")) {
        turbofish = function.field("type_arguments");
        function = function.field("function");
    }
    if (!function.is_kind("field_expression")) return std::nullopt;
    Node name = function.field("field");
    if (!name.is_kind("field_identifier")) return std::nullopt;
    return MethodCall{call_expression, function.field("value"), name, turbofish, call_expression.field("arguments")};
}

bool SyntaxVisitor::visit_node(const Node& node) {
    if (node.is_null()) return true;
    // Kinds are told by number: this runs for every node of every walk. A
    // token of its own text answers to the kind its text spells, as
    // `ParsedTree::is` has it.
    const ParsedTree& parsed = node.tree().parsed();
    NodeKind kind = parsed.node(node.id()).kind;
    if (kind.is_own_text()) kind = NodeKind::spelled(parsed.kind(node.id()));
    switch (kind.number()) {
        case NodeKind("function_item").number(): return visit_function(node);
        case NodeKind("closure_expression").number(): return visit_closure(node);
        case NodeKind("call_expression").number():
            if (auto method = method_call_of(node)) return visit_method_call(*method);
            return visit_call(Call{node, node.field("function"), node.field("arguments")});
        case NodeKind("macro_invocation").number():
            return visit_macro_invocation(
                MacroInvocation{node, node.field("macro"), node.first_named_child_of_kind("token_tree")});
        case NodeKind("let_declaration").number(): return visit_let(node);
        case NodeKind("impl_item").number(): return visit_impl(node);
        case NodeKind("mod_item").number(): return visit_module(node);
        case NodeKind("string_literal").number():
        case NodeKind("raw_string_literal").number():
        case NodeKind("char_literal").number():
        case NodeKind("integer_literal").number():
        case NodeKind("float_literal").number():
        case NodeKind("boolean_literal").number(): return visit_literal(node);
        default: return true;
    }
}

namespace {

// A node to visit, or to leave once its children are done; `visitors` has
// a bit for each visitor that sees it.
struct Frame {
    std::uint32_t id;
    std::uint32_t visitors;
    bool left;
};

// A walk's stack keeps its memory for the thread's next walk; a walk begun
// inside another takes a stack of its own.
thread_local std::vector<Frame> spare_stack;

// The visitors of the bits of `mask`, lowest first.
template <class Call>
void for_each_visitor(std::uint32_t mask, Call&& call) {
    for (; mask != 0; mask &= mask - 1) call(static_cast<std::uint32_t>(__builtin_ctz(mask)));
}

}  // namespace

void walk(const Node& root, SyntaxVisitor& visitor) {
    SyntaxVisitor* const one[] = {&visitor};
    walk_all(root, one);
}

void walk_all(const Node& root, std::span<SyntaxVisitor* const> visitors) {
    constexpr std::size_t most = 32;
    if (visitors.size() > most) {
        for (std::size_t first = 0; first < visitors.size(); first += most)
            walk_all(root, visitors.subspan(first, std::min(most, visitors.size() - first)));
        return;
    }
    if (visitors.empty()) return;
    if (root.is_null()) {
        for (SyntaxVisitor* visitor : visitors) {
            visitor->visit_node(root);
            visitor->leave_node(root);
        }
        return;
    }
    const std::uint32_t everyone = visitors.size() == most ? UINT32_MAX : (std::uint32_t{1} << visitors.size()) - 1;
    // Records are read straight from the tree: the walk runs once a rule
    // for every node of every file.
    const SyntaxTree* tree = &root.tree();
    const ParsedTree& parsed = tree->parsed();
    // Frames are written into the stack's own storage: a pushing call for
    // each node was a large part of the walk. A walk begun inside another
    // starts with room enough not to double up to its depth.
    std::vector<Frame> stack = std::move(spare_stack);
    stack.resize(std::max<std::size_t>(stack.size(), 256));
    std::size_t height = 0;
    const auto push = [&](Frame frame) {
        if (height == stack.size()) stack.resize(stack.size() * 2);
        stack[height++] = frame;
    };
    push({root.id(), everyone, false});
    while (height > 0) {
        const Frame frame = stack[--height];
        const Node node(frame.id, tree);
        if (frame.left) {
            for_each_visitor(frame.visitors, [&](std::uint32_t index) { visitors[index]->leave_node(node); });
            continue;
        }
        if (parsed.is(frame.id, "line_comment") || parsed.is(frame.id, "block_comment")) continue;
        std::uint32_t entering = frame.visitors;
        for_each_visitor(frame.visitors, [&](std::uint32_t index) {
            if (visitors[index]->visit_node(node)) return;
            visitors[index]->leave_node(node);
            entering &= ~(std::uint32_t{1} << index);
        });
        if (entering == 0) continue;
        push({frame.id, entering, true});
        // Macro arguments and attribute arguments are tokens, not syntax.
        if (parsed.is(frame.id, "token_tree") || parsed.is(frame.id, "token_tree_pattern")) continue;
        // Straight onto the stack: a list of children for each node was most
        // of the walk. The children's records are asked for as they are
        // pushed: most walks find the tree out of cache, and the loads then
        // overlap instead of each waiting its turn.
        for (std::uint32_t index = parsed.node(frame.id).child_count; index-- > 0;) {
            if (!parsed.child_is_named(frame.id, index)) continue;
            const std::uint32_t child = parsed.child(frame.id, index);
            __builtin_prefetch(&parsed.node(child));
            push({child, entering, false});
        }
    }
    spare_stack = std::move(stack);
}

}  // namespace quorv::rust::syntax
