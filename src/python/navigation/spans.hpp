#pragma once
// Where a syntax node stands in its source.

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/source_position.hpp"

namespace quorv::python {

struct NodeSpan {
    std::uint32_t start_line = 1;
    std::uint32_t start_column = 0;
    std::uint32_t end_line = 1;
    std::uint32_t end_column = 0;
    friend bool operator==(const NodeSpan&, const NodeSpan&) = default;
};

// Nothing for the kinds without a span (module, parameter lists,
// comprehension clauses, match cases, with items, an empty elif chain).
std::optional<NodeSpan> node_span(SyntaxNodeRef node, const LineIndex& line_index, std::string_view source);

// The start of the node's span, or line 1, column 0 when it has none.
SourcePosition start_position_or_default(SyntaxNodeRef node, const LineIndex& line_index, std::string_view source);

// Start positions of the nodes of one module: its line index and source
// bound once for a table's walk.
class NodePositions {
public:
    NodePositions(const LineIndex& line_index, std::string_view source) : line_index_(line_index), source_(source) {}
    SourcePosition of(SyntaxNodeRef node) const { return start_position_or_default(node, line_index_, source_); }
    SourcePosition of(const syntax::Stmt& node) const { return of(SyntaxNodeRef::statement(node)); }
    SourcePosition of(const syntax::Expr& node) const { return of(SyntaxNodeRef::expression(node)); }
    const LineIndex& line_index() const { return line_index_; }
    std::string_view source() const { return source_; }

private:
    const LineIndex& line_index_;
    std::string_view source_;
};

}  // namespace quorv::python
