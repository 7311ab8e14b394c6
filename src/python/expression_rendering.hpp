#pragma once
// Python source text of the expressions that occur in type annotations, for
// messages that quote an annotation. All or nothing: an expression with any
// part of an unsupported kind has no text.

#include <cstdint>
#include <optional>
#include <string>

#include "python/syntax/ast.hpp"

namespace quorv::python {

// `required_precedence` is 0 at the top; a binary operation that binds
// looser than required is parenthesised.
std::optional<std::string> render_expression(const syntax::Expr& expression, std::uint8_t required_precedence = 0);

// The elements at precedence 0 joined with ", "; a single element keeps its
// trailing comma ("a,"), as in a one-element tuple.
std::optional<std::string> render_expression_list(syntax::NodeList<syntax::Expr> expressions);

}  // namespace quorv::python
