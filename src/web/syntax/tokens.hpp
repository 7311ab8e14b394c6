#pragma once
// The token stream of a parsed text: every token in source order with its
// kind, comments and white space left out. String, regular-expression and
// number literals are one token each; a template is its pieces (a template
// without substitutions is one token) with the tokens of its expressions
// between them.

#include <cstdint>
#include <span>
#include <vector>

#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::syntax {

enum class TokenKind : std::uint8_t {
    Identifier,   // also property, type and label names, and `undefined`
    PrivateName,  // #x
    Keyword,      // reserved and contextual words, built-in type names, this, super, true, false, null
    Punctuator,
    Number,
    String,
    Regex,
    Template,        // a template without substitutions
    TemplateHead,    // from the backquote to the first ${
    TemplateMiddle,  // from } to the next ${
    TemplateTail,    // from } to the closing backquote
    JsxText,
    Other,  // anything else (an HTML character reference in JSX text)
};

struct Token {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    TokenKind kind = TokenKind::Other;
    // Inside a type annotation (a colon and the type after it, of a variable,
    // parameter, property, index signature or return type, a type predicate
    // included) or inside a type-parameter list in angle brackets.
    bool in_type_annotation = false;
    friend bool operator==(const Token&, const Token&) = default;
};

std::vector<Token> build_tokens(const SyntaxTree& tree);

// The tokens of the given top-level statements alone (their node indices,
// ascending), each as the whole stream holds it.
std::vector<Token> build_statement_tokens(const SyntaxTree& tree, std::span<const std::uint32_t> statements);

}  // namespace quorv::web::syntax
