#pragma once
// A small tagged reference to any node a fact extractor can meet while walking
// a parsed module, including the few nodes the parser has no struct for (the
// module itself, an elif/else chain, a missing lambda parameter list and a run
// of literal f-string text).

#include <cstddef>
#include <cstdint>

#include "python/syntax/ast.hpp"

namespace quorv::python {

enum class SyntaxKind : std::uint8_t {
    Module,
    Statement,
    ElifElseChain,
    Expression,
    CallGenerator,
    Parameters,
    NoParameters,
    Parameter,
    Keyword,
    Comprehension,
    ExceptHandler,
    MatchCase,
    WithItem,
    Alias,
    Pattern,
    TypeParam,
    Interpolation,
    LiteralText,
    FormatSpec,
};

// Valid while the parsed module it points into lives.
class SyntaxNodeRef {
public:
    static SyntaxNodeRef module_node(syntax::NodeList<syntax::Stmt> body) {
        return {SyntaxKind::Module, body.data(), body.size()};
    }
    // Clauses of an if statement from one elif clause to the last clause.
    static SyntaxNodeRef elif_else_chain(syntax::NodeList<syntax::ElifElseClause> clauses) {
        return {SyntaxKind::ElifElseChain, clauses.data(), clauses.size()};
    }
    static SyntaxNodeRef no_parameters() { return {SyntaxKind::NoParameters, nullptr, 0}; }
    static SyntaxNodeRef literal_text(syntax::TextRange range) {
        return {SyntaxKind::LiteralText, nullptr, (std::size_t{range.start} << 32) | range.end};
    }
    // For every kind backed by a parser node: Statement, Expression,
    // CallGenerator (a GeneratorExp), Parameters, Parameter, Keyword,
    // Comprehension, ExceptHandler, MatchCase, WithItem, Alias, Pattern,
    // TypeParam, Interpolation and FormatSpec.
    static SyntaxNodeRef of(SyntaxKind kind, const syntax::Node& node) { return {kind, &node, 0}; }
    static SyntaxNodeRef statement(const syntax::Stmt& node) { return of(SyntaxKind::Statement, node); }
    static SyntaxNodeRef expression(const syntax::Expr& node) { return of(SyntaxKind::Expression, node); }

    SyntaxKind kind() const { return kind_; }

    // The parser node, or null for Module, ElifElseChain, NoParameters and LiteralText.
    const syntax::Node* node() const { return has_node() ? static_cast<const syntax::Node*>(pointer_) : nullptr; }

    // The parser node as T when it is one, else null.
    template <class T>
    const T* as() const {
        return syntax::node_cast<T>(node());
    }

    syntax::NodeList<syntax::Stmt> module_body() const {
        if (kind_ != SyntaxKind::Module) return {};
        return {static_cast<syntax::Stmt* const*>(pointer_), extra_};
    }
    syntax::NodeList<syntax::ElifElseClause> clauses() const {
        if (kind_ != SyntaxKind::ElifElseChain) return {};
        return {static_cast<syntax::ElifElseClause* const*>(pointer_), extra_};
    }
    syntax::TextRange literal_range() const {
        if (kind_ != SyntaxKind::LiteralText) return {};
        return {static_cast<std::uint32_t>(extra_ >> 32), static_cast<std::uint32_t>(extra_ & 0xFFFFFFFFu)};
    }

    friend bool operator==(const SyntaxNodeRef&, const SyntaxNodeRef&) = default;

private:
    SyntaxNodeRef(SyntaxKind kind, const void* pointer, std::size_t extra)
        : kind_(kind), pointer_(pointer), extra_(extra) {}

    bool has_node() const {
        return kind_ != SyntaxKind::Module && kind_ != SyntaxKind::ElifElseChain && kind_ != SyntaxKind::NoParameters &&
               kind_ != SyntaxKind::LiteralText;
    }

    SyntaxKind kind_;
    const void* pointer_;
    std::size_t extra_;
};

// Recursive walks over a tree stop descending at this depth; the parser's own
// nesting limit keeps real sources far below it.
inline constexpr std::size_t kMaxWalkDepth = 1000;

}  // namespace quorv::python
