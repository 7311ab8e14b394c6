/*
 * Turns one Python text into function units whose tokens are abstracted, so that copies with other
 * names, literals or annotations still read alike. The module is parsed once; a walk over the
 * syntax tree notes which names are called and which spans are to go, and those notes are then
 * laid over the parser's token list to make one normalised stream for the file. Each function is
 * afterwards cut out of that stream by binary search on byte offsets, so the stream must be
 * complete and its exclusions applied before the first unit is built.
 */
#include "dupes/units/python_units.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "python/syntax/node_children.hpp"
#include "python/syntax/python_parse.hpp"

namespace quorv::dupes {

namespace {

namespace syn = python::syntax;
using syn::TokenKind;

// A half-open range of byte offsets. A token belongs to it when the token's start lies in [start,
// end), wherever the token ends.
struct ExcludedSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // Also drop the logical newline right after the span.
    bool with_newline = false;
};

// What one walk over the module records: spans removed from the stream and
// the names that keep their spelling because they are called.
struct PythonUnitTokenVisitor {
    // Spans may repeat or nest, and their order does not matter: dropping a token twice is the
    // same as dropping it once.
    std::vector<ExcludedSpan> excluded_spans;
    // In walk order; sorted before the tokens are normalised.
    std::vector<std::uint32_t> called_name_starts;

    // Only a plain string standing alone as the first statement counts. The newline goes with it,
    // or a documented function would keep one "$nl" more than an undocumented copy. In `"doc"; x =
    // 1` a semicolon follows the string, so no newline is dropped there.
    void exclude_docstring(syn::NodeList<syn::Stmt> body) {
        if (body.empty()) return;
        const auto* statement = syn::node_cast<syn::ExprStmt>(body.front());
        if (statement == nullptr || syn::node_cast<syn::StringLiteral>(statement->value) == nullptr) return;
        excluded_spans.push_back({statement->start(), statement->end(), true});
    }

    // The span begins where the name ends and so takes the colon along: `a: int = 3` keeps `a =
    // 3`. The default value stays, since it is part of what the function does.
    void exclude_parameter_annotation(const syn::Parameter* parameter) {
        if (parameter == nullptr || parameter->annotation == nullptr) return;
        excluded_spans.push_back({parameter->name.range.end, parameter->annotation->end(), false});
    }

    void visit_function(const syn::FunctionDef& function) {
        exclude_docstring(function.body);
        // The span covers only the type; the arrow before it is dropped by normalize_python_token,
        // so `def f() -> int:` and `def f():` give the same tokens.
        if (function.returns != nullptr)
            excluded_spans.push_back({function.returns->start(), function.returns->end(), false});
        const syn::Parameters* parameters = function.parameters;
        if (parameters == nullptr) return;
        for (const syn::Parameter* parameter : parameters->posonly) exclude_parameter_annotation(parameter);
        for (const syn::Parameter* parameter : parameters->args) exclude_parameter_annotation(parameter);
        exclude_parameter_annotation(parameters->vararg);
        for (const syn::Parameter* parameter : parameters->kwonly) exclude_parameter_annotation(parameter);
        exclude_parameter_annotation(parameters->kwarg);
    }

    // Only the last name before the parentheses is recorded: `a.b.run()` keeps `run` and abstracts
    // `a` and `b`. For `f()()` the outer call records nothing, as its callee is itself a call,
    // which the walk visits separately.
    void visit_call(const syn::Call& call) {
        if (const auto* name = syn::node_cast<syn::Name>(call.func)) {
            called_name_starts.push_back(name->start());
        } else if (const auto* attribute = syn::node_cast<syn::Attribute>(call.func)) {
            called_name_starts.push_back(attribute->attr.range.start);
        }
    }

    void visit(const syn::Node& node) {
        switch (node.kind) {
            case syn::NodeKind::FunctionDef: visit_function(static_cast<const syn::FunctionDef&>(node)); break;
            case syn::NodeKind::ClassDef: exclude_docstring(static_cast<const syn::ClassDef&>(node).body); break;
            case syn::NodeKind::AnnAssign: {
                const auto& assignment = static_cast<const syn::AnnAssign&>(node);
                excluded_spans.push_back({assignment.target->end(), assignment.annotation->end(), false});
                break;
            }
            case syn::NodeKind::Call: visit_call(static_cast<const syn::Call&>(node)); break;
            default: break;
        }
    }
};

// A dollar sign starts no Python name, keyword or operator, so a placeholder cannot be mistaken
// for a source text that was kept.
constexpr std::string_view kNewline = "$nl";
constexpr std::string_view kIndent = "$in";
constexpr std::string_view kDedent = "$de";

bool is_kept(TokenKind kind) {
    return kind != TokenKind::Comment && kind != TokenKind::NonLogicalNewline && kind != TokenKind::EndOfFile;
}

std::string_view source_text(std::string_view text, const syn::Token& token) {
    return text.substr(token.start, token.end - token.start);
}

// Gives nullopt for a token that leaves no trace. An f-string or t-string is marked once, at its
// start token; its literal pieces and end vanish, while other tokens inside it pass through this
// switch like ordinary code. The kinds Match, Case, Type and Lazy are handled as names: they
// become "$id" unless they are called.
std::optional<std::string_view> normalize_python_token(std::string_view text, const syn::Token& token, bool called) {
    switch (token.kind) {
        case TokenKind::Name:
        case TokenKind::Match:
        case TokenKind::Case:
        case TokenKind::Type:
        case TokenKind::Lazy:
            if (called) return source_text(text, token);
            return std::string_view("$id");
        case TokenKind::Int:
        case TokenKind::Float:
        case TokenKind::Complex: return std::string_view("$num");
        case TokenKind::String: return std::string_view("$str");
        case TokenKind::FStringStart:
        case TokenKind::TStringStart: return std::string_view("$fstr");
        case TokenKind::FStringMiddle:
        case TokenKind::FStringEnd:
        case TokenKind::TStringMiddle:
        case TokenKind::TStringEnd:
        case TokenKind::Rarrow: return std::nullopt;
        case TokenKind::Newline: return kNewline;
        case TokenKind::Indent: return kIndent;
        case TokenKind::Dedent: return kDedent;
        default: return source_text(text, token);
    }
}

struct UnitDefinition {
    std::string name;
    const syn::FunctionDef* function = nullptr;
};

// Names grow along the class path: a method `f` of class `B` inside class `A` becomes `A.B.f`.
// Function bodies are not entered, so a nested function is no unit of its own but stays part of
// the tokens of the outer one. Both branches of an `if` may define the same name, which gives two
// units with equal names.
void collect_python_unit_definitions(syn::NodeList<syn::Stmt> statements, const std::string& prefix,
                                     std::vector<UnitDefinition>& out) {
    for (const syn::Stmt* statement : statements) {
        if (const auto* function = syn::node_cast<syn::FunctionDef>(statement)) {
            out.push_back({prefix + std::string(function->name.text), function});
        } else if (const auto* klass = syn::node_cast<syn::ClassDef>(statement)) {
            collect_python_unit_definitions(klass->body, prefix + std::string(klass->name.text) + ".", out);
        } else if (const auto* branch = syn::node_cast<syn::If>(statement)) {
            collect_python_unit_definitions(branch->body, prefix, out);
            for (const syn::ElifElseClause* clause : branch->elif_else_clauses)
                collect_python_unit_definitions(clause->body, prefix, out);
        } else if (const auto* attempt = syn::node_cast<syn::Try>(statement)) {
            collect_python_unit_definitions(attempt->body, prefix, out);
            collect_python_unit_definitions(attempt->orelse, prefix, out);
        }
    }
}

// The kept tokens of one file with their normalised texts.
struct NormalisedStream {
    // The three vectors run in parallel: index i means the same token in each. Dropped tokens keep
    // their slot with an empty text, so indexes stay valid.
    std::vector<syn::Token> tokens;
    std::vector<std::uint32_t> starts;
    std::vector<std::optional<std::string_view>> texts;

    // Needs `starts` in ascending order. With starts {0, 4, 9}, count_below(4) is 1 and
    // count_below(9) is 2, so the range [4, 9) holds just the token at index 1.
    std::size_t count_below(std::uint32_t offset) const {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
    }
};

RawDuplicateUnit build_python_unit(const UnitDefinition& definition, const NormalisedStream& stream,
                                   const std::vector<std::uint32_t>& line_starts, std::string_view text) {
    const syn::FunctionDef& function = *definition.function;
    // The `def` (or `async`) keyword: decorator lines stay outside the unit.
    const std::uint32_t start = function.def_start;
    const std::uint32_t end = function.end();
    RawDuplicateUnit unit;
    unit.name = definition.name;
    unit.start_line = line_of_offset(line_starts, start);
    // The end offset is exclusive, so the last byte is at end - 1; the test for 0 avoids unsigned
    // wrap-around, and the maximum keeps the end line from preceding the start line.
    unit.end_line = line_of_offset(line_starts, std::max(end == 0 ? 0 : end - 1, start));
    const std::size_t first = stream.count_below(start);
    const std::size_t last = stream.count_below(end);
    unit.tokens.reserve(last - first);
    unit.raw_tokens.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        const std::optional<std::string_view>& normalised = stream.texts[i];
        if (!normalised) continue;
        unit.tokens.push_back(*normalised);
        const TokenKind kind = stream.tokens[i].kind;
        // Layout tokens use their placeholder in the raw list too. Their source text depends on
        // how deep the code is indented, and an exact copy at another depth should still have
        // equal raw tokens.
        if (kind == TokenKind::Newline || kind == TokenKind::Indent || kind == TokenKind::Dedent) {
            unit.raw_tokens.push_back(*normalised);
        } else {
            unit.raw_tokens.push_back(source_text(text, stream.tokens[i]));
        }
    }
    return unit;
}

}  // namespace

ExtractedUnits extract_python_units(std::string_view text) {
    auto parsed = syn::parse_python_module(text, syn::PythonVersion{3, 14});
    if (!parsed) return {{}, {}, false, nullptr};

    // Every node once, in any order: the spans and called names it records
    // are sets.
    PythonUnitTokenVisitor visitor;
    // An explicit stack instead of recursion, so deeply nested code does not use up the call stack
    // during this walk.
    std::vector<const syn::Node*> pending(parsed->body.begin(), parsed->body.end());
    while (!pending.empty()) {
        const syn::Node* node = pending.back();
        pending.pop_back();
        visitor.visit(*node);
        syn::visit_children(*node, [&](const syn::Node* child) { pending.push_back(child); });
    }

    // Tokens and called names both ascend by start: one merge marks them
    // while the kept tokens are gathered.
    std::vector<std::uint32_t>& called = visitor.called_name_starts;
    std::sort(called.begin(), called.end());
    auto next_called = called.begin();
    NormalisedStream stream;
    stream.tokens.reserve(parsed->tokens.size());
    stream.starts.reserve(parsed->tokens.size());
    stream.texts.reserve(parsed->tokens.size());
    for (const syn::Token& token : parsed->tokens) {
        if (!is_kept(token.kind)) continue;
        stream.tokens.push_back(token);
        stream.starts.push_back(token.start);
        while (next_called != called.end() && *next_called < token.start) ++next_called;
        // With called starts {10, 20}, the token at 10 matches and the token at 15 first moves the
        // cursor on to 20. A match itself does not move the cursor, so an empty token starting at
        // the same offset as a called name does not use up its mark.
        const bool is_called = next_called != called.end() && *next_called == token.start;
        stream.texts.push_back(normalize_python_token(text, token, is_called));
    }
    for (const ExcludedSpan& span : visitor.excluded_spans) {
        const std::size_t first = stream.count_below(span.start);
        std::size_t last = stream.count_below(span.end);
        if (span.with_newline && last < stream.tokens.size() && stream.tokens[last].kind == TokenKind::Newline) ++last;
        for (std::size_t i = first; i < last && i < stream.texts.size(); ++i) stream.texts[i].reset();
    }

    const std::vector<std::uint32_t> line_starts = line_start_offsets(text);
    std::vector<UnitDefinition> definitions;
    collect_python_unit_definitions(parsed->body, "", definitions);
    ExtractedUnits result;
    result.units.reserve(definitions.size());
    for (const UnitDefinition& definition : definitions)
        result.units.push_back(build_python_unit(definition, stream, line_starts, text));
    // The views point into `text` or at static placeholders, not into the parse result, so
    // `owned_texts` stays null.
    return result;
}

}  // namespace quorv::dupes
