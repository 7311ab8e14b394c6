// Library code stays free of comments that stand in for names, of panics,
// assertions, unwraps and printing, of inline lint suppressions and of magic
// literals in comparisons; a library crate root forbids unsafe code.

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"
#include "support/unicode.hpp"

namespace quorv::rust_rules {
namespace {

using Entry = std::pair<std::string, std::uint64_t>;

// Matched against the last path segment of a macro. These are tolerated in a bin entry file,
// whereas the panic and assertion lists below apply to bin entries as well.
constexpr std::array<std::string_view, 5> stdio_macros{"dbg", "print", "eprint", "println", "eprintln"};
constexpr std::array<std::string_view, 4> panic_macros{"todo", "panic", "unreachable", "unimplemented"};
constexpr std::array<std::string_view, 6> assertion_macros{"assert",       "assert_eq",       "assert_ne",
                                                           "debug_assert", "debug_assert_eq", "debug_assert_ne"};
// Matching is by name alone, without the receiver's type, so a method called expect on some other
// type is reported too.
constexpr std::array<std::string_view, 4> unwrap_calls{"unwrap", "expect", "unwrap_err", "expect_err"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view trim_leading_white_space(std::string_view line) {
    std::size_t offset = 0;
    while (offset < line.size()) {
        // Indentation is ASCII: one byte is one character, read without decoding.
        const auto byte = static_cast<unsigned char>(line[offset]);
        if (byte < 0x80) {
            if (!support::unicode::is_white_space(byte)) break;
            ++offset;
            continue;
        }
        // Decoding advances a copy of the offset, which is adopted only after the character proves
        // to be white space. The returned view therefore starts on a whole character.
        std::size_t next = offset;
        if (!support::unicode::is_white_space(support::unicode::next_code_point(line, next))) break;
        offset = next;
    }
    return line.substr(offset);
}

// The source lines, numbered from 1, without "\r\n" endings.
std::vector<std::string_view> source_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The bound is inclusive so that empty text yields one empty line and "a\n" yields "a" and "".
    // The lines are views into the text, and a line's number is its index plus one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool is_doc_comment_line(std::string_view trimmed) { return trimmed.starts_with("///") || trimmed.starts_with("//!"); }

// The size test admits a bare "//" and guards the read of the third character. Because the line
// must begin with the slashes, a comment that follows code on the same line is not matched.
bool is_standalone_comment(std::string_view trimmed) {
    return trimmed.starts_with("//") && (trimmed.size() == 2 || (trimmed[2] != '/' && trimmed[2] != '!'));
}

// Macros, calls and lint suppressions in visiting order; macro arguments stay tokens.
class HygieneVisitor final : public rust::syntax::SyntaxVisitor {
public:
    // Each entry pairs a name with its line. Method calls and path calls share call_names, so
    // later checks treat x.unwrap() and Option::unwrap(x) alike.
    std::vector<Entry> macro_invocations;
    std::vector<Entry> call_names;
    std::vector<std::uint64_t> lint_suppression_lines;

    bool visit_node(const Node& node) override {
        // Only the attribute's first child is compared, so the finding's line is that of the word
        // allow or expect, which both silence lints.
        if (node.is_kind("attribute")) {
            const std::vector<Node> children = node.syntax_children();
            if (!children.empty() &&
                (ident_equals_str(children.front(), "allow") || ident_equals_str(children.front(), "expect")))
                lint_suppression_lines.push_back(children.front().line());
            return true;
        }
        return SyntaxVisitor::visit_node(node);
    }

    bool visit_macro_invocation(const rust::syntax::MacroInvocation& invocation) override {
        // Keeping only the last segment makes std::println! and println! the same name.
        record_last_segment(invocation.path, macro_invocations);
        return true;
    }

    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        call_names.emplace_back(std::string(call.name.text()), call.name.line());
        return true;
    }

    bool visit_call(const rust::syntax::Call& call) override {
        // A callee that has no path segments, such as a called closure expression, records
        // nothing.
        record_last_segment(call.callee, call_names);
        return true;
    }

private:
    static void record_last_segment(const Node& path, std::vector<Entry>& out) {
        const std::vector<PathSegment> segments = path_segments(path);
        if (!segments.empty()) out.emplace_back(std::string(segments.back().text()), segments.back().line());
    }
};

// The test on the first character leaves out literals with another prefix, such as b"x" or br"x".
bool is_plain_string_literal(const Node& node) {
    return (node.is_kind("string_literal") && node.text().starts_with('"')) ||
           (node.is_kind("raw_string_literal") && node.text().starts_with('r'));
}

// The decimal value of an integer literal is 0 or 1; a decimal literal with a
// float suffix is a floating-point literal.
bool is_canonical_integer(std::string_view text) {
    // Underscores go first, then the base prefix is read, the digits are cut from the type suffix
    // and leading zeros are dropped. So "0x01u8" reduces to "1" and passes, while "1_0" becomes
    // "10" and "0b10" stays "10", and both fail.
    std::string digits;
    for (char c : text)
        if (c != '_') digits += c;
    int base = 10;
    std::size_t at = 0;
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
        base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
        at = 2;
    }
    auto is_digit = [&](char c) {
        if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        return c >= '0' && c < static_cast<char>('0' + base);
    };
    std::size_t end = at;
    while (end < digits.size() && is_digit(digits[end])) ++end;
    const std::string_view suffix = std::string_view(digits).substr(end);
    // "1f32" splits into digit 1 and suffix f32, so it is a float and not canonical. In "0x1f32"
    // the letters are hex digits and belong to the value.
    if (base == 10 && (suffix == "f32" || suffix == "f64")) return false;
    std::string_view value = std::string_view(digits).substr(at, end - at);
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    return value == "0" || value == "1";
}

std::optional<std::uint64_t> noncanonical_numeric_line(const Node& expression) {
    // Returns the line of a literal that ought to have a name, or nothing for other expressions.
    // Float literals are reported whatever their value, so 0.0 and 1.0 count too.
    Node node = expression;
    // Unary minus counts as its operand: -1 is canonical, -2 is not.
    while (node.is_kind("unary_expression")) {
        const std::vector<Node> children = node.children();
        // Other unary operators, such as ! and *, end the search without a result. The operator is
        // read from children(), and the operand from syntax_children().
        if (children.empty() || !children.front().is("-")) return std::nullopt;
        const std::vector<Node> operands = node.syntax_children();
        if (operands.empty()) return std::nullopt;
        node = operands.front();
    }
    if (node.is_kind("float_literal")) return node.line();
    if (node.is_kind("integer_literal") && !is_canonical_integer(node.text())) return node.line();
    return std::nullopt;
}

// Looks at the direct operands of a comparison and records a line for each match, so 2 < 3 gives
// two numeric entries on the same line.
class LiteralComparisonVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<std::uint64_t> string_comparison_lines;
    std::vector<std::uint64_t> numeric_comparison_lines;

    bool visit_node(const Node& node) override {
        if (!node.is_kind("binary_expression")) return true;
        const std::string_view op = node.field("operator").text();
        const Node left = node.field("left");
        const Node right = node.field("right");
        // Strings are looked at for equality only; the numeric test below also covers the ordering
        // operators.
        if (op == "==" || op == "!=") {
            for (const Node& operand : {left, right})
                if (is_plain_string_literal(operand)) string_comparison_lines.push_back(operand.line());
        }
        if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
            for (const Node& operand : {left, right})
                if (auto line = noncanonical_numeric_line(operand)) numeric_comparison_lines.push_back(*line);
        }
        return true;
    }
};

// Fills in the file path from the input, so callers supply just the line, texts and code.
void add(Findings& out, std::uint64_t line, std::string message, std::string_view code, const FileGroupInput& input,
         std::string_view remediation) {
    out.push_back(rust::new_rust_finding(line, std::move(message), code, input.file.path, remediation));
}

// Only inner attributes at the tree's root count, and only forbid: #![deny(unsafe_code)] does not
// satisfy it. A combined list such as #![forbid(unsafe_code, missing_docs)] does.
bool forbids_unsafe_code(const rust::syntax::SyntaxTree& tree) {
    for (const Attribute& attribute : rust::syntax::inner_attributes(tree.root())) {
        if (!attribute_is_named(attribute, "forbid")) continue;
        const auto paths = rust::syntax::attribute_path_list(attribute);
        // The list is tested before use because an attribute may not hold a plain list of paths.
        if (paths && std::find(paths->begin(), paths->end(), "unsafe_code") != paths->end()) return true;
    }
    return false;
}

void add_doc_comment_runs(const FileGroupInput& input, const std::vector<std::string_view>& lines, Findings& findings) {
    std::uint64_t run_start = 0;
    std::uint64_t run_length = 0;
    auto close_run = [&] {
        if (run_length >= 2)
            add(findings, run_start, fmt::format("doc comment spans {} lines", run_length), "RSH001", input,
                "keep one summary line and move extended rationale into docs or tests");
        // Resetting even after a short run matters, since a length of zero is what makes the next
        // doc line set run_start.
        run_length = 0;
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!is_doc_comment_line(trim_leading_white_space(lines[index]))) {
            close_run();
            continue;
        }
        if (run_length == 0) run_start = index + 1;
        ++run_length;
    }
    // Closes a run that reaches the last line of the file, where no other line follows to end it.
    close_run();
}

}  // namespace

// Needs only the source text, so it serves both the test scan and test files that have no syntax
// tree.
Findings check_doc_comment_runs(const FileGroupInput& input) {
    Findings findings;
    add_doc_comment_runs(input, source_lines(input.file.source), findings);
    return findings;
}

namespace {

// RSH001 and RSH002: the lines are split once for the doc comments and the
// standalone ones.
Findings comment_line_findings(const FileGroupInput& input) {
    // Works from the text alone and so remains usable when the file could not be parsed.
    Findings findings;
    const std::vector<std::string_view> lines = source_lines(input.file.source);
    add_doc_comment_runs(input, lines, findings);
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (is_standalone_comment(trim_leading_white_space(lines[index])))
            add(findings, index + 1, "standalone comments are not allowed", "RSH002", input,
                "use clear names or move lasting explanation into docs or tests");
    return findings;
}

// Used in two steps: a walk of the tree first feeds the visitors, then findings() turns what they
// collected into results. Called before the walk, findings() would see empty lists. The scan
// stores a reference to the input and hands out pointers to its own members, so the input must
// outlive the scan, and the scan must outlive the walk.
class HygieneScan final : public TreeScan {
public:
    explicit HygieneScan(const FileGroupInput& input) : input_(input), fallible_(input.file) {}

    std::vector<rust::syntax::SyntaxVisitor*> visitors() override {
        // The embedded scan contributes two visitors of its own, so one walk can feed all four.
        const auto [probes, bindings] = fallible_.visitors();
        return {&hygiene_, &comparisons_, probes, bindings};
    }

    Findings findings() override {
        const FileGroupInput& input = input_;
        Findings findings = comment_line_findings(input);
        if (input.kind == RustFileKind::lib_entry && !forbids_unsafe_code(*input.file.syntax_tree))
            add(findings, 1, "crate root does not forbid unsafe code", "RSH012", input,
                "add #![forbid(unsafe_code)] to lib.rs");
        for (std::uint64_t line : hygiene_.lint_suppression_lines)
            add(findings, line, "inline lint suppression weakens workspace policy", "RSH013", input,
                "remove the attribute and fix the underlying fault");
        for (const auto& [name, line] : hygiene_.macro_invocations) {
            if (one_of(stdio_macros, name)) {
                // Nested inside the name test rather than joined to it, so a printing macro in a
                // bin entry is accepted without being compared with the other lists.
                if (input.kind != RustFileKind::bin_entry)
                    add(findings, line, fmt::format("library code writes to stdio via {}!", name), "RSH011", input,
                        "return data to the caller; only the bin adapter may print");
            } else if (one_of(panic_macros, name)) {
                add(findings, line, fmt::format("library code invokes {}!", name), "RSH003", input,
                    "return a Result with a crate error type from errors.rs");
            } else if (one_of(assertion_macros, name)) {
                add(findings, line, fmt::format("library code invokes {}!", name), "RSH004", input,
                    "replace the assertion with an explicit guard returning a crate error");
            }
        }
        for (const auto& [name, line] : hygiene_.call_names)
            if (one_of(unwrap_calls, name))
                add(findings, line, fmt::format("library code calls {}()", name), "RSH010", input,
                    "propagate with ? or handle the failure and return a crate error");

        for (std::uint64_t line : comparisons_.string_comparison_lines)
            add(findings, line, "string literal directly controls a comparison", "RSH007", input,
                "name the decision value in constants.rs and compare against the name");
        for (std::uint64_t line : comparisons_.numeric_comparison_lines)
            add(findings, line, "non-canonical numeric literal directly controls a comparison", "RSH008", input,
                "name the threshold in constants.rs; only -1, 0, and 1 are self-explanatory");

        // The embedded scan's results go last, after the findings built here.
        Findings scanned = fallible_.findings();
        support::append_moved(findings, std::move(scanned));
        return findings;
    }

private:
    const FileGroupInput& input_;
    HygieneVisitor hygiene_;
    LiteralComparisonVisitor comparisons_;
    FallibleResultScan fallible_;
};

// Reuses the hygiene visitor but reads only its call names; the macros and lint suppressions it
// collects are ignored for test files.
class TestUnwrapScan final : public TreeScan {
public:
    explicit TestUnwrapScan(const FileGroupInput& input) : input_(input) {}

    std::vector<rust::syntax::SyntaxVisitor*> visitors() override { return {&hygiene_}; }

    Findings findings() override {
        Findings findings = check_doc_comment_runs(input_);
        // Narrower than the library rule: expect and expect_err are accepted here, as they carry a
        // message.
        for (const auto& [name, line] : hygiene_.call_names)
            if (name == "unwrap" || name == "unwrap_err")
                add(findings, line, "test code calls unwrap()", "RSH010", input_,
                    "use expect with a message naming the assumption");
        return findings;
    }

private:
    const FileGroupInput& input_;
    HygieneVisitor hygiene_;
};

}  // namespace

// The returned scan refers to the input, which the caller must keep alive until the findings are
// taken.
std::unique_ptr<TreeScan> scan_rust_hygiene(const FileGroupInput& input) {
    return std::make_unique<HygieneScan>(input);
}

Findings check_rust_hygiene(const FileGroupInput& input) {
    // Without a tree the comment rules still run, so an unparsed file is not left wholly
    // unchecked. With one, the same scan that the group table offers as a factory is run by
    // itself.
    if (!input.file.syntax_tree) return comment_line_findings(input);
    return run_alone(scan_rust_hygiene, input);
}

std::unique_ptr<TreeScan> scan_test_unwrap(const FileGroupInput& input) {
    return std::make_unique<TestUnwrapScan>(input);
}

Findings check_test_unwrap(const FileGroupInput& input) {
    // The fallback keeps only the doc comment check, since finding unwrap calls needs the tree.
    if (!input.file.syntax_tree) return check_doc_comment_runs(input);
    return run_alone(scan_test_unwrap, input);
}

}  // namespace quorv::rust_rules
