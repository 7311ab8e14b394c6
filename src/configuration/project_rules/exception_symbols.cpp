/*
 * Counts how often each symbol name is declared in a file, so that a caller can tell a missing
 * name from a unique or repeated one. Python names come from a walk over the syntax tree that
 * carries the enclosing path along, while web names are taken as the declarations list them.
 */
#include "configuration/project_rules/exception_symbols.hpp"

#include <vector>

#include "python/syntax/walk.hpp"

namespace quorv::configuration {

namespace {

namespace syntax = python::syntax;

// Handlers, match cases and elif or else clauses are not statements themselves but contain them.
// Without these kinds, functions defined inside such blocks would be missed.
bool holds_statements(syntax::NodeKind kind) {
    return syntax::is_statement(kind) || kind == syntax::NodeKind::ExceptHandler ||
           kind == syntax::NodeKind::MatchCase || kind == syntax::NodeKind::ElifElseClause;
}

// Recursion follows statement nesting only, which the tokenizer's limit of
// 100 indentation levels bounds.
class PythonSymbolCounter {
public:
    void visit_body(syntax::NodeList<syntax::Stmt> body) {
        for (const syntax::Stmt* statement : body) visit(*statement);
    }

    // Moves the counts out, so it is called once, after the walk.
    SymbolCounts take_counts() { return std::move(counts_); }

private:
    void visit(const syntax::Node& node) {
        if (const auto* function = syntax::node_cast<syntax::FunctionDef>(&node)) {
            const std::string path = dotted(function->name.text);
            // A second definition under the same path raises the count to 2, also when the two sit
            // in different branches of an "if".
            ++counts_[path];
            visit_nested(path, function->body);
        } else if (const auto* class_def = syntax::node_cast<syntax::ClassDef>(&node)) {
            visit_nested(dotted(class_def->name.text), class_def->body);
        } else {
            std::vector<const syntax::Node*> children;
            syntax::append_children(node, children);
            for (const syntax::Node* child : children) {
                if (holds_statements(child->kind)) visit(*child);
            }
        }
    }

    void visit_nested(const std::string& path, syntax::NodeList<syntax::Stmt> body) {
        // Each entry is the full path so far, so `dotted` needs only the last one: inside
        // "Service.run", a function "inner" becomes "Service.run.inner".
        stack_.push_back(path);
        visit_body(body);
        stack_.pop_back();
    }

    std::string dotted(std::string_view name) const {
        return stack_.empty() ? std::string(name) : stack_.back() + "." + std::string(name);
    }

    std::vector<std::string> stack_;
    SymbolCounts counts_;
};

}  // namespace

SymbolCounts count_python_symbols(syntax::NodeList<syntax::Stmt> body) {
    PythonSymbolCounter counter;
    counter.visit_body(body);
    return counter.take_counts();
}

SymbolCounts count_declaration_names(const std::vector<DeclarationSpan>& declarations) {
    SymbolCounts counts;
    for (const DeclarationSpan& declaration : declarations) {
        // A declaration counts under each of its names. Two methods "A.run" and "B.run" that also
        // carry the plain name "run" give 1, 1 and 2.
        for (const std::string& name : declaration.names) ++counts[name];
    }
    return counts;
}

}  // namespace quorv::configuration
