#pragma once
// What names and expressions stand for in the dead-code graph, and how a
// value is followed to the declarations and modules it finally denotes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/dead_code/graph.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

struct ReferenceWalker;

// The value of an expression at the walker's position.
std::optional<SymbolValue> evaluate_expression(const ReferenceWalker& walker, const syntax::Expr* expression);

// "a.b.c" for module, imported-name and attribute values; nothing otherwise.
std::optional<std::string> symbol_dotted_name(const SymbolValue& value);

// The terminal values (Node and Module only) that a value leads to, in a
// fixed order, possibly repeated. `visited` stops cycles.
std::vector<SymbolValue> resolve_value(const GraphBuilder& builder, const SymbolValue& value, VisitedValues& visited);

// The nodes of a value's terminal values, in order; `known` keeps them.
std::vector<std::size_t> nodes_of_value(const GraphBuilder& builder, const SymbolValue& value,
                                        ValueNodes* known = nullptr);

// Edges from `source` to every node of the value.
void add_value_edges(const GraphBuilder& builder, std::vector<std::pair<std::size_t, std::size_t>>& edges,
                     std::size_t source, const SymbolValue& value, ValueNodes* known = nullptr);

// Binds the names of an import or from-import statement in `scope`; other
// statements leave it unchanged.
void bind_import_statement(const syntax::Stmt& statement, std::string_view module_name, bool is_package, Scope& scope);

// The names `bind_import_statement` binds for a statement.
std::vector<std::string_view> import_bound_names(const syntax::Stmt& statement);

std::string absolute_import_module(std::string_view module_name, bool is_package, std::uint32_t level,
                                   std::optional<std::string_view> module_text);

// The names a star import of module `module` brings in.
const TextSet& star_exported_names(const GraphBuilder& builder, std::size_t module);

}  // namespace quorv::python
