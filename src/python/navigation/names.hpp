#pragma once
// Names read off syntax nodes: dotted spellings of name chains, parameter
// names, and the order in which function definitions are visited.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "python/navigation/syntax_node_ref.hpp"

namespace quorv::python {

// a.b.c for a name or attribute chain, reading through calls (f().g is f.g);
// the part above a subscript or literal is dropped (a[0].c is c).
std::string dotted_name(const syntax::Expr* expression);

// Indices of the function definitions in `nodes`: synchronous ones first, in
// list order, then asynchronous ones.
std::vector<std::size_t> function_definition_indices(const std::vector<SyntaxNodeRef>& nodes);

// Names of every parameter, the starred ones included.
std::set<std::string_view> parameter_names(const syntax::Parameters* parameters);

// The parameter names of a function without the receivers "self" and "cls".
std::set<std::string_view> function_scope_names(const syntax::FunctionDef& function);

}  // namespace quorv::python
