/*
 * Turns a text into a syntax tree with its module status, or into a single located error. The
 * strict path runs in stages, UTF-8 check, then grammar, then early errors, and stops at the first
 * stage that finds something, so a later stage can rely on what the earlier ones accepted. Grammar
 * and early-error diagnostics are both reduced by the same function, which picks one and computes
 * its line and column from the text. The plain parse can be called alone, in which case the caller
 * has to look at the diagnostics before using the tree.
 */
#include "web/syntax/parse.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>

#include "support/unicode.hpp"
#include "web/parser/parser.hpp"
#include "web/syntax/early_errors.hpp"

namespace quorv::web::syntax {

namespace {

// Looks at the direct children of the root and stops at the first match, so a declaration nested
// deeper, for example an export inside a namespace body, does not make the text module code. An
// empty text has no statements and gives false.
bool has_module_declaration(const SyntaxTree& tree) {
    for (Node statement : tree.root().children()) {
        if (statement.is(NodeKind::ImportStatement) || statement.is(NodeKind::ExportStatement)) return true;
    }
    return false;
}

}  // namespace

// The result is filled in stages: kind and source type are set before anything can fail, so they
// are valid even on a rejected text. On either early return the tree stays default-constructed and
// module_code stays false, so a false there says nothing about the text.
ParsedSource parse_web_source(std::string_view text, WebSourceKind kind) {
    ParsedSource parsed;
    parsed.kind = kind;
    parsed.source_type = source_type_of(kind);
    // Node and diagnostic positions are 32-bit, so a text whose size does not fit below the
    // largest 32-bit value is refused before the parser sees it; 4294967294 bytes is the largest
    // size let through.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        parsed.diagnostics.push_back({"source is too large", 0, 0});
        return parsed;
    }
    parser::ParseOutput out = parser::parse_text(text, parsed.source_type);
    // A single parser diagnostic is enough to drop the nodes: no partial tree is handed out, and
    // the module test below never runs on broken input.
    if (!out.diagnostics.empty()) {
        parsed.diagnostics = std::move(out.diagnostics);
        return parsed;
    }
    // The tree is given the caller's text together with the nodes, and has to be in place before
    // the switch, whose by-content case walks it.
    parsed.tree = SyntaxTree(text, std::move(out.nodes));
    switch (parsed.source_type.module_kind) {
        case ModuleKind::Module: parsed.module_code = true; break;
        // The one case that depends on the text: a .js source holding just `let a = 1` gives
        // false, and adding a top-level `export {}` makes it true.
        case ModuleKind::ByContent: parsed.module_code = has_module_declaration(parsed.tree); break;
        case ModuleKind::CommonJs: parsed.module_code = false; break;
    }
    return parsed;
}

// Selects by position and not by the order in the list, so the reported error does not change when
// the checks that filled the list run in another order.
SourceSyntaxError report_syntax_errors(std::string_view text, const std::vector<Diagnostic>& diagnostics) {
    if (diagnostics.empty()) {
        SourceLocation at = source_location(text, 0, 0);
        return {"source contains invalid syntax", at.start, at.end, at.line, at.column};
    }
    // Points into the caller's vector, which stays unchanged during the call; the message is
    // copied into the result at the end.
    const Diagnostic* first = &diagnostics.front();
    for (const Diagnostic& d : diagnostics) {
        // Spans (40, 2), (12, 3) and (12, 1) give (12, 1): the smallest start wins, then the
        // shorter length, then the lesser message. On a full tie the earlier entry stays, with the
        // same result.
        if (std::tie(d.start, d.length, d.message) < std::tie(first->start, first->length, first->message)) first = &d;
    }
    // A diagnostic may point at or past the end of the text, so both ends are clamped. In a text
    // of 10 bytes, start 8 with length 5 becomes 8 to 10, and start 15 with length 2 becomes the
    // empty span 10 to 10.
    std::uint64_t start = std::min<std::uint64_t>(first->start, text.size());
    // The sum is taken in 64 bits, since two 32-bit values could wrap around and put the end
    // before the start.
    std::uint64_t end = std::min<std::uint64_t>(
        text.size(), std::max<std::uint64_t>(start, std::uint64_t{first->start} + first->length));
    SourceLocation at = source_location(text, start, end);
    return {first->message, at.start, at.end, at.line, at.column};
}

// Needs no parse, so it can be asked of any text. The finder's offset and length become a
// half-open byte span: offset 5 with length 1 is reported as 5 to 6.
std::optional<SourceSyntaxError> invalid_utf8_error(std::string_view text) {
    std::optional<support::unicode::InvalidUtf8> invalid = support::unicode::find_invalid_utf8(text);
    if (!invalid) return std::nullopt;
    SourceLocation at = source_location(text, invalid->offset, invalid->offset + invalid->length);
    return SourceSyntaxError{"source is not valid UTF-8", at.start, at.end, at.line, at.column};
}

// Each stage returns at once, so a grammar error hides every early error, even one that lies
// nearer the start of the text. A returned value therefore has empty diagnostics and has passed
// the early checks.
std::expected<ParsedSource, SourceSyntaxError> parse_checked(std::string_view text, WebSourceKind kind) {
    if (std::optional<SourceSyntaxError> invalid = invalid_utf8_error(text)) return std::unexpected(*invalid);
    ParsedSource parsed = parse_web_source(text, kind);
    if (!parsed.diagnostics.empty()) return std::unexpected(report_syntax_errors(text, parsed.diagnostics));
    // Must come after the diagnostics test, because a rejected parse has an empty tree and there
    // would be nothing to check.
    std::vector<Diagnostic> early = check_early_errors(parsed);
    if (!early.empty()) return std::unexpected(report_syntax_errors(text, early));
    return parsed;
}

}  // namespace quorv::web::syntax
