#include "web/syntax/parse.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include "support/unicode.hpp"
#include "web/syntax/early_errors.hpp"
#include "web/syntax/grammar_repairs.hpp"

extern "C" {
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_javascript();
}

namespace quorv::web::syntax {

namespace {

enum class Grammar { TypeScript, Tsx, JavaScript };

Grammar grammar_of(const SourceType& type) {
    if (type.language == Language::JavaScript) return Grammar::JavaScript;
    return type.jsx ? Grammar::Tsx : Grammar::TypeScript;
}

// The grammar's symbols and fields translated to ours, built once per grammar.
struct GrammarTables {
    const TSLanguage* language = nullptr;
    std::vector<NodeKind> kinds;  // by symbol
    std::vector<Field> fields;    // by field id
};

GrammarTables build_tables(const TSLanguage* language) {
    std::unordered_map<std::string_view, NodeKind> by_name;
    for (std::size_t k = 0; k + 2 < kNodeKindCount; ++k) {
        by_name.emplace(node_kind_name(static_cast<NodeKind>(k)), static_cast<NodeKind>(k));
    }
    std::unordered_map<std::string_view, Field> field_by_name;
    for (std::size_t f = 1;; ++f) {
        std::string_view name = field_name(static_cast<Field>(f));
        if (name.empty()) break;
        field_by_name.emplace(name, static_cast<Field>(f));
    }
    GrammarTables tables;
    tables.language = language;
    std::uint32_t symbols = ts_language_symbol_count(language);
    tables.kinds.assign(symbols, NodeKind::Token);
    for (std::uint32_t s = 0; s < symbols; ++s) {
        auto symbol = static_cast<TSSymbol>(s);
        if (ts_language_symbol_type(language, symbol) != TSSymbolTypeRegular) continue;
        auto found = by_name.find(ts_language_symbol_name(language, symbol));
        if (found != by_name.end()) tables.kinds[s] = found->second;
    }
    std::uint32_t field_count = ts_language_field_count(language);
    tables.fields.assign(field_count + 1, Field::none);
    for (std::uint32_t f = 1; f <= field_count; ++f) {
        const char* name = ts_language_field_name_for_id(language, static_cast<TSFieldId>(f));
        if (name == nullptr) continue;
        auto found = field_by_name.find(name);
        if (found != field_by_name.end()) tables.fields[f] = found->second;
    }
    return tables;
}

const GrammarTables& tables_of(Grammar grammar) {
    static const GrammarTables typescript = build_tables(tree_sitter_typescript());
    static const GrammarTables tsx = build_tables(tree_sitter_tsx());
    static const GrammarTables javascript = build_tables(tree_sitter_javascript());
    switch (grammar) {
        case Grammar::TypeScript: return typescript;
        case Grammar::Tsx: return tsx;
        case Grammar::JavaScript: break;
    }
    return javascript;
}

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

// One parser per grammar and thread: parsers keep no state between parses.
TSParser* parser_for(Grammar grammar) {
    thread_local std::unique_ptr<TSParser, ParserDeleter> parsers[3];
    auto& parser = parsers[static_cast<int>(grammar)];
    if (!parser) {
        parser.reset(ts_parser_new());
        ts_parser_set_language(parser.get(), tables_of(grammar).language);
    }
    return parser.get();
}

TreeHandle run_parser(Grammar grammar, std::string_view text) {
    TSParser* parser = parser_for(grammar);
    ts_parser_reset(parser);
    return TreeHandle(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
}

// Control bytes of the source (a NUL, a carriage return) are shown escaped:
// a message never carries them raw into a report.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(byte));
        } else {
            out += c;
        }
    }
    return out;
}

std::string shortened(std::string_view text) {
    constexpr std::size_t kShown = 24;
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() <= kShown) return printable(line);
    return printable(support::unicode::take_code_points(line, kShown)) + "...";
}

std::string describe_symbol(std::string_view name, bool named) {
    if (!named) return fmt::format("'{}'", name);
    std::string words(name);
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

// Turns the grammar's tree into our flat records. Positions in the parsed
// text are moved back to the original text through `repair`; nodes made
// only of inserted text are left out.
class TreeBuilder {
public:
    TreeBuilder(const GrammarTables& tables, std::string_view text, const RepairedText* repair,
                std::vector<Diagnostic>& diagnostics)
        : tables_(tables), text_(text), repair_(repair), diagnostics_(diagnostics) {}

    // False when the nesting limit stopped the build.
    bool build(TSNode root, std::vector<NodeRecord>& out) {
        TSTreeCursor cursor = ts_tree_cursor_new(root);
        std::vector<std::uint32_t> open;  // indices of the nodes whose children are being built
        bool ok = true;
        for (;;) {
            TSNode node = ts_tree_cursor_current_node(&cursor);
            bool entered = false;
            if (!skipped(node)) {
                auto index = static_cast<std::uint32_t>(out.size());
                out.push_back(
                    record_of(node, ts_tree_cursor_current_field_id(&cursor), open.empty() ? kNoNode : open.back()));
                note_problems(node, out.back());
                if (open.size() >= kMaxNestingDepth) {
                    diagnostics_.push_back({"source is nested too deeply", out.back().start, 0});
                    ok = false;
                    break;
                }
                if (ts_tree_cursor_goto_first_child(&cursor)) {
                    open.push_back(index);
                    entered = true;
                } else {
                    out.back().subtree_end = index + 1;
                }
            }
            if (entered) continue;
            // Move to the next sibling, closing every node whose children are done.
            bool moved = false;
            while (!(moved = ts_tree_cursor_goto_next_sibling(&cursor))) {
                if (!ts_tree_cursor_goto_parent(&cursor)) break;
                out[open.back()].subtree_end = static_cast<std::uint32_t>(out.size());
                open.pop_back();
            }
            if (!moved) break;
        }
        ts_tree_cursor_delete(&cursor);
        return ok;
    }

private:
    std::uint32_t original(std::uint32_t offset, bool is_end) const {
        return repair_ == nullptr ? offset : repair_->original_offset(offset, is_end);
    }

    bool skipped(TSNode node) const {
        return repair_ != nullptr && repair_->inside_insertion(ts_node_start_byte(node), ts_node_end_byte(node));
    }

    NodeRecord record_of(TSNode node, TSFieldId field, std::uint32_t parent) const {
        NodeRecord r;
        r.start = original(ts_node_start_byte(node), false);
        r.end = std::max(r.start, original(ts_node_end_byte(node), true));
        r.parent = parent;
        TSSymbol symbol = ts_node_symbol(node);
        if (ts_node_is_error(node)) {
            r.kind = NodeKind::Error;
        } else if (symbol < tables_.kinds.size()) {
            r.kind = tables_.kinds[symbol];
        }
        r.field = field < tables_.fields.size() ? tables_.fields[field] : Field::none;
        r.flags = static_cast<std::uint8_t>((ts_node_is_named(node) ? kNamed : 0) |
                                            (ts_node_is_missing(node) ? kMissing : 0) |
                                            (ts_node_is_extra(node) && ts_node_is_named(node) ? kExtra : 0));
        return r;
    }

    void note_problems(TSNode node, const NodeRecord& r) {
        if (ts_node_is_missing(node)) {
            diagnostics_.push_back(
                {fmt::format("expected {}", describe_symbol(ts_node_type(node), ts_node_is_named(node))), r.start, 0});
        } else if (r.kind == NodeKind::Error) {
            std::string_view at = text_.substr(r.start, r.end - r.start);
            diagnostics_.push_back(
                {at.empty() ? std::string("unexpected end of input") : fmt::format("unexpected '{}'", shortened(at)),
                 r.start, r.end - r.start});
        }
    }

    const GrammarTables& tables_;
    std::string_view text_;
    const RepairedText* repair_;
    std::vector<Diagnostic>& diagnostics_;
};

bool has_module_declaration(const SyntaxTree& tree) {
    for (Node statement : tree.root().children()) {
        if (statement.is(NodeKind::ImportStatement) || statement.is(NodeKind::ExportStatement)) return true;
    }
    return false;
}

bool is_jsx_node(NodeKind kind) { return kind == NodeKind::JsxElement || kind == NodeKind::JsxSelfClosingElement; }

void refuse_jsx(const SyntaxTree& tree, std::vector<Diagnostic>& diagnostics) {
    const auto& records = tree.records();
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        if (!is_jsx_node(records[i].kind)) continue;
        diagnostics.push_back(
            {"JSX is not allowed in this kind of source file", records[i].start, records[i].end - records[i].start});
        return;
    }
}

}  // namespace

ParsedSource parse_web_source(std::string_view text, WebSourceKind kind) {
    ParsedSource parsed;
    parsed.kind = kind;
    parsed.source_type = source_type_of(kind);
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        parsed.diagnostics.push_back({"source is too large", 0, 0});
        return parsed;
    }
    Grammar grammar = grammar_of(parsed.source_type);
    const GrammarTables& tables = tables_of(grammar);
    TreeHandle tree = run_parser(grammar, text);
    if (!tree) {
        parsed.diagnostics.push_back({"source contains invalid syntax", 0, 0});
        return parsed;
    }
    std::optional<RepairedText> repair;
    TSNode root = ts_tree_root_node(tree.get());
    if (ts_node_has_error(root)) {
        // A few valid constructs the grammar does not know get a second parse
        // of a rewritten copy; its tree is kept only when it has no errors.
        repair = repair_grammar_gaps(text, parsed.source_type.language == Language::JavaScript);
        if (repair) {
            TreeHandle repaired = run_parser(grammar, repair->text);
            if (repaired && !ts_node_has_error(ts_tree_root_node(repaired.get()))) {
                tree = std::move(repaired);
                root = ts_tree_root_node(tree.get());
            } else {
                repair.reset();
            }
        }
    }
    std::vector<NodeRecord> nodes;
    nodes.reserve(text.size() / 3 + 16);  // about one node for every four or five bytes
    TreeBuilder builder(tables, text, repair ? &*repair : nullptr, parsed.diagnostics);
    if (!builder.build(root, nodes)) return parsed;
    tree.reset();
    parsed.tree = SyntaxTree(text, std::move(nodes));
    switch (parsed.source_type.module_kind) {
        case ModuleKind::Module: parsed.module_code = true; break;
        case ModuleKind::ByContent: parsed.module_code = has_module_declaration(parsed.tree); break;
        case ModuleKind::CommonJs: parsed.module_code = false; break;
    }
    if (repair) {
        std::vector<Diagnostic> escapes = malformed_escapes(parsed.tree);
        parsed.diagnostics.insert(parsed.diagnostics.end(), escapes.begin(), escapes.end());
        std::vector<Diagnostic> names = misplaced_attribute_names(parsed.tree, *repair);
        parsed.diagnostics.insert(parsed.diagnostics.end(), names.begin(), names.end());
    }
    if (!parsed.source_type.jsx && grammar == Grammar::JavaScript) refuse_jsx(parsed.tree, parsed.diagnostics);
    return parsed;
}

SourceSyntaxError report_syntax_errors(std::string_view text, const std::vector<Diagnostic>& diagnostics) {
    if (diagnostics.empty()) {
        SourceLocation at = source_location(text, 0, 0);
        return {"source contains invalid syntax", at.start, at.end, at.line, at.column};
    }
    const Diagnostic* first = &diagnostics.front();
    for (const Diagnostic& d : diagnostics) {
        if (std::tie(d.start, d.length, d.message) < std::tie(first->start, first->length, first->message)) first = &d;
    }
    std::uint64_t start = std::min<std::uint64_t>(first->start, text.size());
    std::uint64_t end = std::min<std::uint64_t>(
        text.size(), std::max<std::uint64_t>(start, std::uint64_t{first->start} + first->length));
    SourceLocation at = source_location(text, start, end);
    return {first->message, at.start, at.end, at.line, at.column};
}

std::optional<SourceSyntaxError> invalid_utf8_error(std::string_view text) {
    std::optional<support::unicode::InvalidUtf8> invalid = support::unicode::find_invalid_utf8(text);
    if (!invalid) return std::nullopt;
    SourceLocation at = source_location(text, invalid->offset, invalid->offset + invalid->length);
    return SourceSyntaxError{"source is not valid UTF-8", at.start, at.end, at.line, at.column};
}

std::expected<ParsedSource, SourceSyntaxError> parse_checked(std::string_view text, WebSourceKind kind) {
    if (std::optional<SourceSyntaxError> invalid = invalid_utf8_error(text)) return std::unexpected(*invalid);
    ParsedSource parsed = parse_web_source(text, kind);
    if (!parsed.diagnostics.empty()) return std::unexpected(report_syntax_errors(text, parsed.diagnostics));
    std::vector<Diagnostic> early = check_early_errors(parsed);
    if (!early.empty()) return std::unexpected(report_syntax_errors(text, early));
    return parsed;
}

}  // namespace quorv::web::syntax
