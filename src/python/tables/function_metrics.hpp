#pragma once
// Size measures of every function of a module: statements, distinct calls,
// locals and parameters. Thresholds are the rules' business.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct FunctionMetrics {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // Counts saturate at the largest u32. A node counts for every function
    // that encloses it, not only the innermost one.
    std::uint32_t statements = 0;
    std::uint32_t distinct_calls = 0;
    std::uint32_t locals = 0;
    // Distinct parameter names of every kind, without "self" and "cls".
    std::uint32_t arguments = 0;
    std::uint32_t positional_arguments = 0;
    bool is_dunder = false;
    friend bool operator==(const FunctionMetrics&, const FunctionMetrics&) = default;
};

struct FunctionMetricsTable {
    // Synchronous definitions breadth-first, then asynchronous ones.
    std::vector<FunctionMetrics> functions;
    // Indices into `functions` of the module body's own definitions, in module order.
    std::vector<std::size_t> top_level;
};

FunctionMetricsTable extract_function_metrics(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                              std::string_view source);

// The dotted name a call is counted under: os.path.join, or for a callee
// that does not start at a name its attribute part alone (f().strip is
// strip); nothing for other callees.
std::optional<std::string> call_name(const syntax::Expr* callee);

// Positional-only and ordinary parameters not named "self" or "cls".
std::uint32_t count_positional_parameters(const syntax::FunctionDef& function);

// At least two characters, starting and ending with "__".
bool is_dunder_name(std::string_view name);

// The table of `facts`, computed on the first request.
const FunctionMetricsTable& function_metrics(const PythonModuleFacts& facts);

}  // namespace quorv::python
