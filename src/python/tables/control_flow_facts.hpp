#pragma once
// Complex comprehensions of a module, and where its top-level functions and
// classes branch.

#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct ControlFlowFacts {
    // List, then set, then dict comprehensions, then generator expressions;
    // walk order within each kind.
    std::vector<SourcePosition> complex_comprehensions;
    // Sorted by line, then column, without duplicates.
    std::vector<SourcePosition> conditional_positions;
};

ControlFlowFacts extract_control_flow_facts(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                            std::string_view source);

// The conditionals inside the bodies of the given function and class
// definitions; other statements contribute nothing.
std::vector<SourcePosition> collect_conditional_positions(const std::vector<const syntax::Stmt*>& definitions,
                                                          const LineIndex& line_index, std::string_view source);

// More than one `for` clause, or another comprehension anywhere inside.
// False for nodes that are not comprehensions.
bool is_complex_comprehension(SyntaxNodeRef node);

// The module body's own function and class definitions, in source order.
std::vector<const syntax::Stmt*> top_level_definition_statements(syntax::NodeList<syntax::Stmt> body);

// The table of `facts`, computed on the first request.
const ControlFlowFacts& control_flow_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
