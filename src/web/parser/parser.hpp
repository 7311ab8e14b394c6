#pragma once
// Our TypeScript/JavaScript parser: a hand-written scanner and recursive-
// descent parser that builds the flat syntax tree the web wing reads (kinds,
// fields and anonymous tokens as syntax_tree.hpp describes them). The
// dialect follows the source type: TypeScript or JavaScript, JSX or not.
// The parse runs on a stack deep enough for kMaxNesting (the caller's when it
// has that much left, else one of its own), so deep nesting needs nothing of
// the caller's stack; nesting beyond kMaxNesting is a rejection.

#include <cstddef>
#include <string_view>
#include <vector>

#include "web/syntax/parse.hpp"
#include "web/syntax/source_kind.hpp"
#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::parser {

// Nested expressions, statements and types deeper than this reject the text
// while it is read; a tree deeper than syntax::kMaxNestingDepth nodes is
// rejected too, as every walk of the tree may rely on that bound.
inline constexpr std::uint32_t kMaxNesting = 20000;

// The stack a parse may use. A thread started with more than this parses on
// its own stack; any other switches to one of the parser's, which costs
// system calls on every parse.
inline constexpr std::size_t kParseStackSize = std::size_t{256} << 20;

struct ParseOutput {
    std::vector<syntax::NodeRecord> nodes;  // pre-order; empty when rejected
    // The first problem; empty for an accepted text.
    std::vector<syntax::Diagnostic> diagnostics;
};

ParseOutput parse_text(std::string_view text, const syntax::SourceType& type);

}  // namespace quorv::web::parser
