#pragma once
// Values of string and template literals, cooked (escapes resolved) and
// raw (as written), and the directive prologues of programs and bodies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::syntax {

// The text between the quotes of a string literal node, as written.
std::string_view string_raw(Node string_literal);

// The value of a string literal node: every escape resolved (\n and the
// other single-character escapes, \0, legacy octal escapes, \x, \u with four
// digits or braces, surrogate pairs joined, line continuations removed; any
// other escaped character stands for itself). A lone surrogate becomes
// U+FFFD, so the value is always UTF-8. A string in a JSX attribute has no
// escapes and is its raw text.
std::string string_value(Node string_literal);

// The escapes of one piece of literal text resolved; nothing when the text
// holds an escape that a template cannot cook (an octal or malformed
// escape, `template` true) or a malformed \x or \u escape (`template` false).
std::optional<std::string> cook_escapes(std::string_view raw, bool template_piece);

// One stretch of a template literal between its delimiters (` and ${, } and
// ${, } and `); positions are those of the text between them.
struct TemplatePiece {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string raw;                    // carriage returns and CR LF read as line feeds
    std::optional<std::string> cooked;  // absent when an escape cannot be cooked
};

struct TemplateParts {
    std::vector<TemplatePiece> pieces;  // always one more than expressions
    std::vector<Node> expressions;      // the expression of each substitution
};

TemplateParts template_parts(Node template_string);

// The leading string-literal statements of a program or function body.
struct Directive {
    Node statement;
    Node literal;
    std::string_view raw;
};
std::vector<Directive> directive_prologue(Node program_or_body);

// Whether the prologue holds "use strict" (written without escapes).
bool has_use_strict_directive(Node program_or_body);

}  // namespace quorv::web::syntax
