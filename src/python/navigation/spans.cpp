/*
 * Works out the byte range a node covers and turns it into lines and columns. byte_range picks the
 * rule by node kind: most kinds keep the parser's range, while decorated definitions, annotated
 * parameters and format specs are adjusted, some by scanning the source. node_span then maps both
 * ends through the line index, so the index and the source text must describe the same module.
 */
#include "python/navigation/spans.hpp"

#include <algorithm>

namespace quorv::python {
namespace {

using namespace syntax;

// Half-open byte offsets into the source: end is the first byte after the node.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Stops on the newline itself, not after it, and at the end of the source when the comment is the
// last line. Callers step over the newline as ordinary text.
std::size_t skip_comment(std::string_view source, std::size_t offset) {
    std::size_t newline = source.find('\n', offset);
    return newline == std::string_view::npos ? source.size() : newline;
}

// A decorated definition is located at its keyword: the first character
// after the last decorator that is neither blank, part of a comment nor a
// closing parenthesis (a parenthesised decorator's range excludes its own).
std::size_t after_decorators(std::string_view source, NodeList<Expr> decorators, std::size_t definition_end) {
    // With "@a", a line "# note" and then "def", the scan starts at offset 2, skips the newline,
    // jumps over the comment to the newline at 9 and stops at 10, the "d" of "def".
    std::size_t offset = std::min<std::size_t>(decorators.back()->end(), source.size());
    while (offset < source.size()) {
        if (is_blank(source[offset]) || source[offset] == ')') {
            ++offset;
        } else if (source[offset] == '#') {
            offset = skip_comment(source, offset);
        } else {
            break;
        }
    }
    // Capped so that the start cannot pass the definition's end and turn the range inside out.
    return std::min(offset, definition_end);
}

ByteRange statement_range(const Stmt& node, std::string_view source) {
    ByteRange range{node.start(), node.end()};
    NodeList<Expr> decorators;
    if (const auto* function = node_cast<FunctionDef>(&node)) decorators = function->decorators;
    if (const auto* definition = node_cast<ClassDef>(&node)) decorators = definition->decorators;
    // Plain statements and undecorated definitions leave the list empty and keep the parser's
    // start.
    if (!decorators.empty() && decorators.back() != nullptr) {
        range.start = after_decorators(source, decorators, range.end);
    }
    return range;
}

// Open parentheses between a parameter's end and its annotation's start.
std::size_t open_parentheses(std::string_view source, std::size_t from, std::size_t to) {
    std::size_t open = 0;
    to = std::min(to, source.size());
    for (std::size_t offset = from; offset < to; ++offset) {
        if (source[offset] == '#') {
            // The loop's own increment then steps over the newline. Parentheses inside a comment
            // must not be counted.
            offset = skip_comment(source, offset);
        } else if (source[offset] == '(') {
            // Counts nesting still open at the annotation: ": ((" gives 2. A closing parenthesis
            // with nothing open is ignored, which keeps the unsigned count from wrapping.
            ++open;
        } else if (source[offset] == ')' && open > 0) {
            --open;
        }
    }
    return open;
}

// Moves an annotation's end over the closing parentheses that enclose it.
std::size_t close_parentheses(std::string_view source, std::size_t end, std::size_t open) {
    // Scans ahead with offset but moves end only past a closing parenthesis, so trailing blanks
    // and comments are left out. For "x: ( int )" the annotation ends at 8 and one parenthesis is
    // open; the result is 10. If another character comes first, the end reached so far stands.
    std::size_t offset = end;
    while (open > 0 && offset < source.size()) {
        char c = source[offset];
        if (is_blank(c)) {
            ++offset;
        } else if (c == '#') {
            offset = skip_comment(source, offset);
        } else if (c == ')') {
            --open;
            end = ++offset;
        } else {
            break;
        }
    }
    return end;
}

ByteRange parameter_range(const Parameter& node, std::string_view source) {
    ByteRange range{node.start(), node.end()};
    if (node.annotation == nullptr) return range;
    std::size_t end = node.annotation->end();
    // Only an annotation that starts beyond the node's own end needs the parenthesis search. The
    // larger of the two ends is kept below, so the parser's range never shrinks.
    if (node.annotation->start() > node.end()) {
        end = close_parentheses(source, end, open_parentheses(source, node.end(), node.annotation->start()));
    }
    // The parser's own range already covers the annotation and its parentheses.
    range.end = std::max(range.end, end);
    return range;
}

std::optional<ByteRange> elif_else_chain_range(NodeList<ElifElseClause> clauses) {
    // Guards front and back, which need at least one clause.
    if (clauses.empty()) return std::nullopt;
    return ByteRange{clauses.front()->start(), clauses.back()->end()};
}

std::optional<ByteRange> byte_range(SyntaxNodeRef node, std::string_view source) {
    switch (node.kind()) {
        case SyntaxKind::Module:
        case SyntaxKind::Parameters:
        case SyntaxKind::NoParameters:
        case SyntaxKind::Comprehension:
        case SyntaxKind::MatchCase:
        case SyntaxKind::WithItem: return std::nullopt;
        case SyntaxKind::ElifElseChain: return elif_else_chain_range(node.clauses());
        case SyntaxKind::LiteralText: {
            TextRange range = node.literal_range();
            return ByteRange{range.start, range.end};
        }
        // The casts here and below trust the kind tag, which SyntaxNodeRef::of does not check
        // against the node it is given.
        case SyntaxKind::Statement: return statement_range(*static_cast<const Stmt*>(node.node()), source);
        case SyntaxKind::Parameter: return parameter_range(*static_cast<const Parameter*>(node.node()), source);
        case SyntaxKind::FormatSpec: {
            const Node* spec = node.node();
            // Starts one byte before the node, so a start of 12 becomes 11. Zero is kept as it is
            // because the unsigned subtraction would wrap.
            return ByteRange{spec->start() == 0 ? 0 : spec->start() - 1u, spec->end()};
        }
        // Needs a parser node. The four kinds without one are all handled above, and a new kind of
        // that sort needs its own case or this dereferences null.
        default: return ByteRange{node.node()->start(), node.node()->end()};
    }
}

}  // namespace

std::optional<NodeSpan> node_span(SyntaxNodeRef node, const LineIndex& line_index, std::string_view source) {
    std::optional<ByteRange> range = byte_range(node, source);
    if (!range) return std::nullopt;
    syntax::LinePosition start = line_index.position(range->start);
    syntax::LinePosition end = line_index.position(range->end);
    return NodeSpan{start.line, start.column, end.line, end.column};
}

SourcePosition start_position_or_default(SyntaxNodeRef node, const LineIndex& line_index, std::string_view source) {
    std::optional<NodeSpan> span = node_span(node, line_index, source);
    if (!span) return {};
    return {span->start_line, span->start_column};
}

}  // namespace quorv::python
