/*
 * Finds the function around a position by descending the statement tree with a SymbolFinder.
 * Definitions that do not contain the position are pruned with their whole bodies, while other
 * compound statements are searched without a position test. Each definition entered pushes its
 * dotted path, and the last function recorded on the way down is the answer. Without an enclosing
 * function the result is nullopt, even inside a class body.
 */
#include "python/symbol_at_position.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "python/syntax/walk.hpp"

namespace quorv::python {

namespace {

using syntax::Node;
using syntax::NodeKind;

SourcePosition position_of(const LineIndex& line_index, std::size_t offset) {
    const syntax::LinePosition at = line_index.position(offset);
    return {at.line, at.column};
}

// Handlers, match cases and elif/else clauses are not statements themselves but carry bodies;
// leaving them out would lose the definitions inside them.
bool holds_statements(NodeKind kind) {
    return syntax::is_statement(kind) || kind == NodeKind::ExceptHandler || kind == NodeKind::MatchCase ||
           kind == NodeKind::ElifElseClause;
}

// One more than the number of dots: "Service.run" gives 2.
std::size_t name_depth(std::string_view qualified) {
    return static_cast<std::size_t>(std::ranges::count(qualified, '.')) + 1;
}

// Recursion follows statement nesting only, which the tokenizer's limit of
// 100 indentation levels bounds.
class SymbolFinder {
public:
    SymbolFinder(const LineIndex& line_index, SourcePosition position) : line_index_(line_index), position_(position) {}

    void visit_body(syntax::NodeList<syntax::Stmt> body) {
        for (const syntax::Stmt* statement : body) visit(*statement);
    }

    // Moves the result out, so it is good for one call after the walk.
    std::optional<std::string> take_answer() { return std::move(best_); }

private:
    void visit(const Node& node) {
        if (const auto* function = syntax::node_cast<syntax::FunctionDef>(&node)) {
            visit_definition(*function, function->name.text, function->body, true);
        } else if (const auto* class_def = syntax::node_cast<syntax::ClassDef>(&node)) {
            visit_definition(*class_def, class_def->name.text, class_def->body, false);
        } else {
            visit_nested_statements(node);
        }
    }

    // Classes lengthen the path but are never the answer: in the body of a class Inner within
    // outer, outside its methods, the result stays "outer".
    void visit_definition(const syntax::Stmt& definition, std::string_view name, syntax::NodeList<syntax::Stmt> body,
                          bool is_function) {
        if (!statement_contains_position(definition, line_index_, position_)) return;
        std::string qualified = stack_.empty() ? std::string(name) : stack_.back() + "." + std::string(name);
        if (is_function && name_depth(qualified) >= best_depth_) {
            // Copied, since the push below moves `qualified` away.
            best_ = qualified;
            best_depth_ = name_depth(qualified);
        }
        stack_.push_back(std::move(qualified));
        visit_body(body);
        stack_.pop_back();
    }

    // Expressions are not followed, so a position in a lambda yields the function around it.
    void visit_nested_statements(const Node& node) {
        std::vector<const Node*> children;
        syntax::append_children(node, children);
        for (const Node* child : children) {
            if (holds_statements(child->kind)) visit(*child);
        }
    }

    const LineIndex& line_index_;
    SourcePosition position_;
    // Full dotted paths, not single names; the last one is the prefix for the next definition.
    std::vector<std::string> stack_;
    std::optional<std::string> best_;
    std::size_t best_depth_ = 0;
};

}  // namespace

bool statement_contains_position(const syntax::Stmt& statement, const LineIndex& line_index, SourcePosition position) {
    const SourcePosition start = position_of(line_index, statement.start());
    const SourcePosition end = position_of(line_index, statement.end());
    // Lines compare before columns: a range from 3:0 to 5:8 holds 4:20 and 5:7 but not 5:8.
    return start <= position && position < end;
}

std::optional<std::string> find_symbol_at_position(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                   std::uint32_t line, std::uint32_t column) {
    SymbolFinder finder(line_index, {line, column});
    finder.visit_body(body);
    return finder.take_answer();
}

std::optional<std::string> symbol_at_position(const PythonModuleFacts& facts, std::uint32_t line,
                                              std::uint32_t column) {
    return find_symbol_at_position(facts.body(), facts.line_index(), line, column);
}

}  // namespace quorv::python
