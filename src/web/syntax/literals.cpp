#include "web/syntax/literals.hpp"

#include <algorithm>
#include <cstring>

#include "support/unicode.hpp"

namespace quorv::web::syntax {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Reads the code unit or code point of a \x or \u escape whose letter is at
// `at`; advances past it.
std::optional<char32_t> read_hex_escape(std::string_view raw, std::size_t& at) {
    char letter = raw[at++];
    std::size_t digits = letter == 'x' ? 2 : 4;
    if (letter == 'u' && at < raw.size() && raw[at] == '{') {
        char32_t value = 0;
        std::size_t first = ++at;
        while (at < raw.size() && raw[at] != '}') {
            int h = hex_value(raw[at]);
            if (h < 0) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(h);
            if (value > 0x10FFFF) return std::nullopt;
            ++at;
        }
        if (at >= raw.size() || at == first) return std::nullopt;
        ++at;
        return value;
    }
    char32_t value = 0;
    for (std::size_t k = 0; k < digits; ++k, ++at) {
        int h = at < raw.size() ? hex_value(raw[at]) : -1;
        if (h < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(h);
    }
    return value;
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string normalised_line_ends(std::string_view raw) {
    if (raw.find('\r') == std::string_view::npos) return std::string(raw);  // most pieces
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> cook_escapes(std::string_view raw, bool template_piece) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    std::optional<char32_t> pending_high;  // a \u high surrogate waiting for its low half
    // the next carriage return past the last run's start; npos: none left
    std::size_t next_cr = 0;
    auto flush_pending = [&] {
        if (pending_high) support::unicode::append_utf8(out, 0xFFFD);
        pending_high.reset();
    };
    while (i < raw.size()) {
        char c = raw[i];
        if (c != '\\') {
            flush_pending();
            if (c == '\r') {
                out += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                ++i;
                continue;
            }
            // the run of plain bytes up to the next escape or carriage return, at once
            if (next_cr <= i) next_cr = raw.find('\r', i);
            std::size_t run_end = std::min(raw.find('\\', i), next_cr);
            if (run_end == std::string_view::npos) run_end = raw.size();
            out.append(raw.substr(i, run_end - i));
            i = run_end;
            continue;
        }
        if (i + 1 >= raw.size()) {
            flush_pending();
            out += '\\';
            break;
        }
        char e = raw[i + 1];
        if (e == 'u' || e == 'x') {
            std::size_t at = i + 1;
            std::optional<char32_t> value = read_hex_escape(raw, at);
            if (!value) return std::nullopt;
            i = at;
            if (is_high_surrogate(*value)) {
                flush_pending();
                pending_high = *value;
                continue;
            }
            if (is_low_surrogate(*value)) {
                if (pending_high) {
                    char32_t joined = 0x10000 + ((*pending_high - 0xD800) << 10) + (*value - 0xDC00);
                    pending_high.reset();
                    support::unicode::append_utf8(out, joined);
                } else {
                    support::unicode::append_utf8(out, 0xFFFD);
                }
                continue;
            }
            flush_pending();
            support::unicode::append_utf8(out, *value);
            continue;
        }
        flush_pending();
        i += 2;
        switch (e) {
            case 'n': out += '\n'; continue;
            case 't': out += '\t'; continue;
            case 'r': out += '\r'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'v': out += '\v'; continue;
            case '\n': continue;
            case '\r':
                if (i < raw.size() && raw[i] == '\n') ++i;
                continue;
            default: break;
        }
        if (e == '0' && (i >= raw.size() || !(raw[i] >= '0' && raw[i] <= '9'))) {
            out += '\0';
            continue;
        }
        if (e >= '0' && e <= '9') {
            if (template_piece) return std::nullopt;
            if (e == '8' || e == '9') {
                out += e;
                continue;
            }
            // Legacy octal: up to three digits, the first at most 3 for three.
            unsigned value = static_cast<unsigned>(e - '0');
            std::size_t more = e <= '3' ? 2 : 1;
            while (more > 0 && i < raw.size() && is_octal(raw[i])) {
                value = value * 8 + static_cast<unsigned>(raw[i] - '0');
                ++i;
                --more;
            }
            support::unicode::append_utf8(out, value);
            continue;
        }
        // U+2028 and U+2029 after a backslash continue the line.
        std::string_view rest = raw.substr(i - 1);
        if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            i += 2;
            continue;
        }
        out += e;
    }
    flush_pending();
    return out;
}

std::string_view string_raw(Node string_literal) {
    std::string_view text = string_literal.text();
    if (text.size() < 2) return {};
    return text.substr(1, text.size() - 2);
}

namespace {

// Whether the parser split a backslash out of the literal's text. A string
// without one holds no carriage return either: the lexer ends a string at a
// line terminator that no backslash continues. A JSX attribute string has no
// escape children, as a backslash means nothing there.
bool holds_escape(Node literal) {
    const std::vector<NodeRecord>& nodes = literal.tree()->nodes;
    const std::uint32_t last = literal.record().subtree_end;
    for (std::uint32_t i = literal.index() + 1; i < last; ++i) {
        if (nodes[i].kind == NodeKind::EscapeSequence) return true;
    }
    return false;
}

}  // namespace

std::string string_value(Node string_literal) {
    std::string_view raw = string_raw(string_literal);
    // Most literals hold no escape: their value is their text.
    if (!holds_escape(string_literal)) return std::string(raw);
    // A malformed escape is a syntax error of the text; its characters stand as written.
    std::optional<std::string> cooked = cook_escapes(raw, false);
    return cooked ? std::move(*cooked) : std::string(raw);
}

TemplateParts template_parts(Node template_string) {
    TemplateParts parts;
    std::string_view text = template_string.tree()->text;
    std::uint32_t piece_start = template_string.start() + 1;  // after the backquote
    // whether the open piece holds an escape
    bool escaped = false;
    auto close_piece = [&](std::uint32_t piece_end) {
        std::string_view raw = text.substr(piece_start, piece_end > piece_start ? piece_end - piece_start : 0);
        std::string normalised = normalised_line_ends(raw);
        // without an escape, cooking only reads line ends as line feeds
        std::optional<std::string> cooked = escaped ? cook_escapes(raw, true) : normalised;
        parts.pieces.push_back(
            {piece_start, std::max(piece_start, piece_end), std::move(normalised), std::move(cooked)});
        escaped = false;
    };
    for (Node child : template_string.children()) {
        if (child.is(NodeKind::EscapeSequence)) escaped = true;
        if (!child.is(NodeKind::TemplateSubstitution)) continue;
        close_piece(child.start());
        parts.expressions.push_back(child.first_named_child());
        piece_start = child.end();
    }
    std::uint32_t end = template_string.end();
    close_piece(end > piece_start ? end - 1 : piece_start);
    return parts;
}

std::vector<Directive> directive_prologue(Node program_or_body) {
    std::vector<Directive> directives;
    for (Node statement : program_or_body.children()) {
        if (!statement.is_named() || statement.is_comment() || statement.is(NodeKind::HashBangLine)) continue;
        if (!statement.is(NodeKind::ExpressionStatement)) break;
        Node literal = statement.first_named_child();
        if (!literal.is(NodeKind::String)) break;
        bool alone = true;
        for (Node other = literal.next_sibling(); other; other = other.next_sibling()) {
            if (other.is_named() && !other.is_comment()) alone = false;
        }
        if (!alone) break;
        directives.push_back({statement, literal, string_raw(literal)});
    }
    return directives;
}

bool has_use_strict_directive(Node program_or_body) {
    for (const Directive& directive : directive_prologue(program_or_body)) {
        if (directive.raw == "use strict") return true;
    }
    return false;
}

}  // namespace quorv::web::syntax
