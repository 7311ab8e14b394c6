#pragma once
// Parsing one TypeScript or JavaScript text into its syntax tree, and the
// diagnostics that reject it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/syntax/source_kind.hpp"
#include "web/syntax/source_location.hpp"
#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::syntax {

// One problem: its text and the byte span it labels (length 0 for a point).
struct Diagnostic {
    std::string message;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// Nesting deeper than this many nodes rejects the text.
inline constexpr std::uint32_t kMaxNestingDepth = 5000;

struct ParsedSource {
    // Views the parsed text, which must outlive it. Empty when the nesting
    // limit or the size limit was hit.
    SyntaxTree tree;
    WebSourceKind kind = WebSourceKind::Js;
    SourceType source_type;
    // Module code: a module kind, or (by content) a text with a top-level
    // import or export declaration. Module code is strict.
    bool module_code = false;
    // Grammar errors (unparsable or missing syntax), JSX where the kind
    // refuses it, nesting and size limits. Empty for an accepted parse.
    std::vector<Diagnostic> diagnostics;
};

// Parses `text` with the grammar of `kind`. Never fails: problems are
// diagnostics. Each call has its own tree; the parser object is reused per
// thread.
ParsedSource parse_web_source(std::string_view text, WebSourceKind kind);

// The first diagnostic by (offset, length, message) as the one error of the
// text; "source contains invalid syntax" at 0 when the list is empty.
SourceSyntaxError report_syntax_errors(std::string_view text, const std::vector<Diagnostic>& diagnostics);

// The whole acceptance of a text: valid UTF-8 ("source is not valid UTF-8"
// at the first invalid sequence), then the parse, then the early errors.
std::expected<ParsedSource, SourceSyntaxError> parse_checked(std::string_view text, WebSourceKind kind);

// The error of a text that is not valid UTF-8, or nothing.
std::optional<SourceSyntaxError> invalid_utf8_error(std::string_view text);

}  // namespace quorv::web::syntax
