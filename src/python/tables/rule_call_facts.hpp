#pragma once
// Every call expression of a module, wherever it stands: its callee, the
// literal positional arguments, the classes and functions around it, whether
// a loop encloses it and whether its value is discarded. The table records
// what the source says; the rules decide what a call means.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/literals.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct CalleeFact {
    // "attribute", "subscript", "name", or "other" for any other callee.
    std::string kind;
    // A bare name, or an attribute spelled through its value's dotted name;
    // the attribute alone when the value has none (items[0].append is append).
    std::optional<std::string> dotted_name;
    std::optional<std::string> last_name;
    // For an attribute callee: the last name of its value (self.client.get: client).
    std::optional<std::string> receiver_name;
    std::vector<std::string> parts;
    friend bool operator==(const CalleeFact&, const CalleeFact&) = default;
};

struct EnclosingDefinition {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const EnclosingDefinition&, const EnclosingDefinition&) = default;
};

// `index` is the argument's place among all positional arguments; a string's
// value is its source text as written.
using LiteralArgument = ExpressionLiteral;

struct RuleCallFact {
    std::optional<std::string> callee_name;
    CalleeFact callee;
    std::optional<EnclosingDefinition> owner_class;
    std::optional<EnclosingDefinition> owner_function;
    // Nearest first.
    std::vector<EnclosingDefinition> enclosing_classes;
    std::vector<EnclosingDefinition> enclosing_functions;
    std::vector<LiteralArgument> literal_arguments;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // A for (async included) or while statement encloses the call, at any distance.
    bool in_loop = false;
    // The call is the whole expression statement.
    bool is_statement = false;
    bool is_super_call = false;
    friend bool operator==(const RuleCallFact&, const RuleCallFact&) = default;
};

// Breadth-first walk order: a call nearer the root comes before one nested deeper.
std::vector<RuleCallFact> extract_rule_calls(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                             std::string_view source);

CalleeFact describe_callee(const syntax::Expr& callee);

// pkg.mod.func is pkg, mod, func; subscripts are read through at every level
// (self.handlers[0].run is self, handlers, run); make().run has none.
std::vector<std::string> expression_name_parts(const syntax::Expr& expression);

// The positional arguments that are literals, in argument order.
std::vector<LiteralArgument> collect_literal_arguments(const syntax::Call& call, std::string_view source);

// Ancestor links of a module's breadth-first node tree: per node, the nearest
// enclosing class or function definition and the nearest enclosing `for` or
// `while` statement.
struct CallAncestry {
    std::vector<std::optional<std::size_t>> definitions;
    std::vector<std::optional<std::size_t>> loops;
};
CallAncestry call_ancestry(const NodeTree& tree);

// Ancestor queries, nearest first.
std::vector<EnclosingDefinition> enclosing_classes(const NodeTree& tree, const CallAncestry& ancestry, std::size_t node,
                                                   const LineIndex& line_index, std::string_view source);
std::vector<EnclosingDefinition> enclosing_functions(const NodeTree& tree, const CallAncestry& ancestry,
                                                     std::size_t node, const LineIndex& line_index,
                                                     std::string_view source);
bool is_inside_loop(const CallAncestry& ancestry, std::size_t node);

// The table of `facts`, computed on the first request.
const std::vector<RuleCallFact>& rule_call_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
