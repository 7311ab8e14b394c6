#pragma once

// The default depth-first walk over a parsed Rust file. A rule overrides
// only the hooks it needs; a hook returns false to skip the node's children.
// Method calls and plain calls are told apart; macro arguments stay tokens.

#include <span>

#include "rust/syntax/items.hpp"
#include "rust/syntax/syntax_tree.hpp"

namespace quorv::rust::syntax {

struct MethodCall {
    Node call;
    Node receiver;
    Node name;
    // The `::<...>` of `x.parse::<u8>()`, or null.
    Node turbofish;
    Node arguments;
};

struct Call {
    Node call;
    Node callee;
    Node arguments;
};

struct MacroInvocation {
    Node node;
    Node path;
    // The unparsed token tree of its arguments.
    Node tokens;
};

// A call expression read as a method call, or nullopt for a plain call.
std::optional<MethodCall> method_call_of(const Node& call_expression);

class SyntaxVisitor {
public:
    virtual ~SyntaxVisitor() = default;

    // Every named node that is no comment. The default dispatches to the
    // hooks below by node kind.
    virtual bool visit_node(const Node& node);
    virtual void leave_node(const Node& /*node*/) {}

    virtual bool visit_function(const Node& /*function_item*/) { return true; }
    virtual bool visit_closure(const Node& /*closure_expression*/) { return true; }
    virtual bool visit_call(const Call& /*call*/) { return true; }
    virtual bool visit_method_call(const MethodCall& /*call*/) { return true; }
    virtual bool visit_macro_invocation(const MacroInvocation& /*invocation*/) { return true; }
    virtual bool visit_let(const Node& /*let_declaration*/) { return true; }
    virtual bool visit_literal(const Node& /*literal*/) { return true; }
    virtual bool visit_impl(const Node& /*impl_item*/) { return true; }
    virtual bool visit_module(const Node& /*mod_item*/) { return true; }
};

// Walks `root` and everything below it without recursion, so any nesting
// depth is safe. A token tree (macro or attribute arguments, macro rules) is
// visited itself but its tokens are not.
void walk(const Node& root, SyntaxVisitor& visitor);

// The same walk for several visitors at once, each called exactly as a
// walk of its own would call it: a tree out of cache is then read once,
// not once a visitor. A visitor that skips a node's children skips them
// alone; the others still see them.
void walk_all(const Node& root, std::span<SyntaxVisitor* const> visitors);

}  // namespace quorv::rust::syntax
