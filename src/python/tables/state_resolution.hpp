#pragma once
// Places where code inside a function or lambda changes state it does not
// own: names declared global or nonlocal, and objects bound at module level
// or in an enclosing function. Resolution is by names only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

// The range of the offending target or call.
struct StateResolution {
    std::uint32_t start_line = 1;
    std::uint32_t start_column = 0;
    std::uint32_t start_offset = 0;
    std::uint32_t end_line = 1;
    std::uint32_t end_column = 0;
    std::uint32_t end_offset = 0;
    friend bool operator==(const StateResolution&, const StateResolution&) = default;
};

// Names borrowed from the syntax tree.
struct ScopeBindings {
    std::unordered_set<std::string_view> locals;
    std::unordered_set<std::string_view> globals;
    std::unordered_set<std::string_view> nonlocals;
};

// All assignments first, then annotated assignments, augmented assignments,
// named expressions, deletions and mutating method calls; breadth-first
// within each.
std::vector<StateResolution> extract_state_resolution(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index);

// The names the statements bind, without entering nested definitions,
// lambdas or comprehensions. Imports bind only when `imports_bind`.
ScopeBindings scope_bindings(syntax::NodeList<syntax::Stmt> statements, bool imports_bind);

// The body's bindings with the parameters added to the locals, and the
// names declared global or nonlocal taken out of them.
ScopeBindings function_bindings(const syntax::FunctionDef& function);

// The targets a candidate changes; a call has none.
std::vector<const syntax::Expr*> mutation_targets(SyntaxNodeRef node);

// An attribute access named for one of the mutating methods.
bool is_mutating_method_call(const syntax::Expr* callee);

// The table of `facts`, computed on the first request.
const std::vector<StateResolution>& state_resolution(const PythonModuleFacts& facts);

}  // namespace quorv::python
