#pragma once
// Positions for the hygiene rules that are decided on the syntax tree alone:
// multi-line docstrings, raw built-in raises, asserts, swallowed broad
// exceptions, and string or magic-number literals in comparisons.

#include <optional>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct HygieneFacts {
    std::vector<SourcePosition> multiline_docstrings;
    std::vector<SourcePosition> raw_builtin_raises;
    std::vector<SourcePosition> asserts;
    std::vector<SourcePosition> swallowed_exception_probes;
    std::vector<SourcePosition> string_comparisons;
    std::vector<SourcePosition> magic_number_comparisons;
};

HygieneFacts extract_hygiene_facts(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                   std::string_view source);

// The leftmost name of a raised expression: ValueError(m).with_traceback(t) gives ValueError.
std::optional<std::string_view> raised_name(const syntax::Expr* expression);

// The literals an operand of a comparison stands for, looking into set, list
// and tuple displays and frozenset(...).
std::vector<const syntax::Expr*> comparison_leaves(const syntax::Expr* expression);

enum class ComparisonLiteralMode { String, Number };

void collect_comparison_literals(const std::vector<SyntaxNodeRef>& nodes, ComparisonLiteralMode mode,
                                 HygieneFacts& facts, const LineIndex& line_index, std::string_view source);

// The table of `facts`, computed on the first request.
const HygieneFacts& hygiene_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
