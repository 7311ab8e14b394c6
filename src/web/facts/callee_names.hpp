#pragma once
// Names and shapes of expressions and types that several fact visitors read.

#include <optional>
#include <string>
#include <string_view>

#include "web/syntax/syntax_tree.hpp"
#include "web/syntax/typed_nodes.hpp"

namespace quorv::web {

// An identifier's name; a static member access's object name, ".", and its
// property; any other expression (computed access, optional chain, this, a
// call, parentheses) its source text.
std::string dotted_callee_name(syntax::Node expression);
// The same name as a view: of the source where the expression is written as
// its name (most callees are) or is no member access, else of `scratch`,
// where it is built.
std::string_view dotted_callee_name(syntax::Node expression, std::string& scratch);

// Whether a callee's text is its dotted name: ASCII name bytes and dots
// only leave no room for spaces, comments, brackets or optional links.
bool is_written_dotted_name(std::string_view text);

// False for array and tuple types, the references Array, Map, Set, WeakMap
// and WeakSet (whatever their type arguments), and unions and intersections
// with such a member; true for every other type.
bool is_immutable_property_type(syntax::Node type);

// The name of a property, method or member key: an identifier gives its
// name, a private name "#" and its name, any other key its source text.
std::string key_name(syntax::Node key);

// A call expression in the sense of the facts: not a tagged template, not a
// dynamic import; inside an optional chain or not.
bool is_fact_call(syntax::Node node);
// Its call view, or nothing for any other node.
std::optional<syntax::CallView> fact_call(syntax::Node node);

// An arrow, function or generator function expression.
constexpr bool is_function_expression_kind(syntax::NodeKind kind) {
    return kind == syntax::NodeKind::ArrowFunction || kind == syntax::NodeKind::FunctionExpression ||
           kind == syntax::NodeKind::GeneratorFunction;
}
inline bool is_function_expression(syntax::Node n) { return n && is_function_expression_kind(n.kind()); }

// Directly a call: a fact call that is not part of an optional chain.
bool is_direct_call(syntax::Node node);

// The text after the last "." (the whole name without one), and the text
// before it (nothing without one).
inline std::string_view last_segment(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}
inline std::optional<std::string_view> receiver_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return name.substr(0, dot);
}

}  // namespace quorv::web
