#pragma once
// The TypeScript/JavaScript syntax layer: everything web (facts, Svelte
// scripts and template expressions, duplicate-code units, rules) reads
// sources through it. It parses a text with our own parser (web/parser/) in
// the dialect its file kind selects (JavaScript or TypeScript, JSX or not)
// into a flat tree.
//
//   parse_web_source(text, kind)   the tree, or the parser's first problem
//   check_early_errors(parsed)     the early errors we check ourselves
//   parse_checked(text, kind)      UTF-8, parse and early errors in one: the
//                                  tree or the one SourceSyntaxError
//
// The tree (syntax_tree.hpp): nodes in pre-order with kinds, fields and byte
// spans; `Node` handles navigate it. Each kind has one snake_case name
// (node_kinds.hpp) that dumps and messages use. Anonymous nodes (keywords,
// operators) are kind Token and are read by their text.
// Typed views (typed_nodes.hpp): functions, parameters, classes, variable
// declarations, imports, exports, calls, member accesses, with the several
// spellings of each folded into one shape.
// The visitor (visitor.hpp): one entering and one leaving hook per kind and a
// default walk in source order with an explicit stack.
// Tokens (tokens.hpp): the token stream with kinds and a type-annotation flag.
// Literals (literals.hpp): cooked and raw string and template values, and
// directive prologues.
// Lexical walk (code_scan.hpp): strings, comments, regular expressions and
// template text stepped over, brackets and `<…>` lists matched, without a
// parse; the Svelte markup reader uses it.
// Positions (source_location.hpp): SourceLocation, SourceSyntaxError, line
// and column counting, moving a slice's locations into its enclosing text.
//
// Limits: nesting deeper than kMaxNestingDepth nodes, and texts of 4 GiB or
// more, are rejected with a diagnostic; nothing recurses on the tree.

#include "web/syntax/early_errors.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/parse.hpp"
#include "web/syntax/source_kind.hpp"
#include "web/syntax/source_location.hpp"
#include "web/syntax/syntax_tree.hpp"
#include "web/syntax/tokens.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"
