#include "rust/syntax/visitor.hpp"

#include <vector>

namespace quorv::rust::syntax {
namespace {

bool is_literal(std::string_view kind) {
    return kind == "string_literal" || kind == "raw_string_literal" || kind == "char_literal" ||
           kind == "integer_literal" || kind == "float_literal" || kind == "boolean_literal";
}

bool is_token_tree(const Node& node) { return node.is("token_tree") || node.is("token_tree_pattern"); }

}  // namespace

std::optional<MethodCall> method_call_of(const Node& call_expression) {
    Node function = call_expression.field("function");
    Node turbofish;
    if (function.is("generic_function")) {
        turbofish = function.field("type_arguments");
        function = function.field("function");
    }
    if (!function.is("field_expression")) return std::nullopt;
    Node name = function.field("field");
    if (!name.is("field_identifier")) return std::nullopt;
    return MethodCall{call_expression, function.field("value"), name, turbofish, call_expression.field("arguments")};
}

bool SyntaxVisitor::visit_node(const Node& node) {
    const std::string_view kind = node.kind();
    if (kind == "function_item") return visit_function(node);
    if (kind == "closure_expression") return visit_closure(node);
    if (kind == "call_expression") {
        if (auto method = method_call_of(node)) return visit_method_call(*method);
        return visit_call(Call{node, node.field("function"), node.field("arguments")});
    }
    if (kind == "macro_invocation") {
        return visit_macro_invocation(
            MacroInvocation{node, node.field("macro"), node.first_named_child_of_kind("token_tree")});
    }
    if (kind == "let_declaration") return visit_let(node);
    if (kind == "impl_item") return visit_impl(node);
    if (kind == "mod_item") return visit_module(node);
    if (is_literal(kind)) return visit_literal(node);
    return true;
}

namespace {

struct Frame {
    Node node;
    bool left;
};

// A walk's stack keeps its memory for the thread's next walk; a walk begun
// inside another takes a stack of its own.
thread_local std::vector<Frame> spare_stack;

}  // namespace

void walk(const Node& root, SyntaxVisitor& visitor) {
    std::vector<Frame> stack = std::move(spare_stack);
    stack.clear();
    stack.push_back({root, false});
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        if (frame.left) {
            visitor.leave_node(frame.node);
            continue;
        }
        if (is_comment(frame.node)) continue;
        if (!visitor.visit_node(frame.node)) {
            visitor.leave_node(frame.node);
            continue;
        }
        stack.push_back({frame.node, true});
        // Macro arguments and attribute arguments are tokens, not syntax.
        if (is_token_tree(frame.node)) continue;
        // Straight onto the stack: a list of children for each node was most of the walk.
        for (std::uint32_t index = frame.node.child_count(); index-- > 0;)
            if (frame.node.child_is_named(index)) stack.push_back({frame.node.child(index), false});
    }
    spare_stack = std::move(stack);
}

}  // namespace quorv::rust::syntax
