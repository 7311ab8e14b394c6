#include "rust/syntax/syntax_tree.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "support/unicode.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace quorv::rust::syntax {
namespace {

std::string shortened(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    std::string_view kept = support::unicode::take_code_points(line, 40);
    return support::unicode::to_valid_utf8(kept);
}

// The first leaf inside `node`, for naming what the parser could not place.
Node first_leaf(Node node) {
    while (true) {
        std::vector<Node> children = node.children();
        if (children.empty()) return node;
        node = children.front();
    }
}

// Statements that the grammar accepts among items but Rust does not.
// An item-level macro call (`foo!(x);`) is parsed as an expression statement.
bool is_statement_among_items(const Node& node) {
    if (node.is("let_declaration")) return true;
    if (!node.is("expression_statement")) return false;
    std::vector<Node> inner = node.syntax_children();
    return inner.size() != 1 || !inner.front().is("macro_invocation");
}

std::optional<ParseError> problem_of(const Node& node) {
    TSNode raw = node.raw();
    if (ts_node_is_missing(raw)) return ParseError{fmt::format("expected `{}`", node.kind()), node.line()};
    if (!ts_node_is_error(raw)) return std::nullopt;
    Node leaf = first_leaf(node);
    std::string found = shortened(leaf.text());
    if (found.empty()) return ParseError{"unexpected end of file", node.line()};
    return ParseError{fmt::format("unexpected `{}`", found), leaf.line()};
}

// The first ERROR or MISSING node in pre-order; a cursor walk that enters
// only subtrees holding one, so nesting depth costs no stack.
std::optional<ParseError> first_error_node(const SyntaxTree& tree) {
    TSTreeCursor cursor = ts_tree_cursor_new(tree.root().raw());
    std::optional<ParseError> found;
    while (true) {
        Node node(ts_tree_cursor_current_node(&cursor), &tree);
        found = problem_of(node);
        if (found) break;
        if (ts_node_has_error(node.raw()) && ts_tree_cursor_goto_first_child(&cursor)) continue;
        bool moved = false;
        while (!moved) {
            if (ts_tree_cursor_goto_next_sibling(&cursor)) {
                moved = true;
            } else if (!ts_tree_cursor_goto_parent(&cursor)) {
                break;
            }
        }
        if (!moved) break;
    }
    ts_tree_cursor_delete(&cursor);
    return found;
}

std::optional<ParseError> first_statement_among_items(const SyntaxTree& tree) {
    std::vector<Node> lists{tree.root()};
    std::optional<ParseError> found;
    while (!lists.empty()) {
        Node list = lists.back();
        lists.pop_back();
        for (const Node& child : list.named_children()) {
            if (is_statement_among_items(child)) {
                if (!found || child.line() < found->line)
                    found = ParseError{"expected an item, found a statement", child.line()};
                break;
            }
            if (Node body = child.field("body"); body.is("declaration_list")) lists.push_back(body);
        }
    }
    return found;
}

std::optional<ParseError> first_problem(const SyntaxTree& tree) {
    if (ts_node_has_error(tree.root().raw())) {
        if (auto found = first_error_node(tree)) return found;
    }
    return first_statement_among_items(tree);
}

bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A token of the source that the grammar is shown as another.
struct ForeignToken {
    std::uint32_t at = 0;
    char written = 0;
    char seen = 0;
};

// The words the grammar reserves although Rust uses them as plain
// identifiers: `try` outside a `try` block (Rust 2015 code such as
// `try!(x)` or `try::f()`), and `raw` after `&` unless `const` or `mut`
// follows (`&raw`, `&raw.field`). Each is overwritten in the text the
// grammar sees with an identifier of the same length, so every byte offset
// stays that of the real source, from which node texts are read. Rust
// allows any token in macro input, but the grammar lacks `~` and reads `$`
// only before a name or `(`: such a token is seen as one the grammar has
// (`!`, `#`), and its offset kept so that one outside a token tree is still
// refused.
std::string grammar_text(const std::string& source, std::vector<ForeignToken>& foreign) {
    std::string out;
    // The copy is made at the first byte overwritten: most sources need none.
    const auto overwrite = [&](std::size_t at, char seen) {
        if (out.empty()) out = source;
        out[at] = seen;
    };
    const auto stand_in = [&](std::size_t at, char seen) {
        overwrite(at, seen);
        foreign.push_back({static_cast<std::uint32_t>(at), source[at], seen});
    };
    for (std::size_t at = source.find_first_of("~$"); at != std::string::npos;
         at = source.find_first_of("~$", at + 1)) {
        if (source[at] == '~') {
            stand_in(at, '!');
        } else {
            const char next = at + 1 < source.size() ? source[at + 1] : '\n';
            const bool grammar_reads_it = next == '(' || next == '_' ||
                                          std::isalpha(static_cast<unsigned char>(next)) != 0 ||
                                          static_cast<unsigned char>(next) >= 0x80;
            if (!grammar_reads_it) stand_in(at, '#');
        }
    }
    const auto word_at = [&](std::size_t at, std::string_view word) {
        return source.compare(at, word.size(), word) == 0 &&
               (at + word.size() == source.size() || !is_word_byte(source[at + word.size()]));
    };
    const auto after_blanks = [&](std::size_t at) {
        while (at < source.size() && is_blank(source[at])) ++at;
        return at;
    };
    for (std::size_t at = source.find_first_of("tr"); at != std::string::npos;
         at = source.find_first_of("tr", at + 1)) {
        if (at > 0 && is_word_byte(source[at - 1])) continue;
        bool identifier = false;
        if (word_at(at, "try")) {
            const std::size_t next = after_blanks(at + 3);
            identifier = next == source.size() || source[next] != '{';
        } else if (word_at(at, "raw")) {
            std::size_t before = at;
            while (before > 0 && is_blank(source[before - 1])) --before;
            const std::size_t next = after_blanks(at + 3);
            identifier = before > 0 && source[before - 1] == '&' && !word_at(next, "const") && !word_at(next, "mut");
        }
        if (identifier) overwrite(at + 2, '_');
    }
    return out;
}

bool is_token_tree_kind(std::string_view kind) {
    return kind == "token_tree" || kind == "token_tree_pattern" || kind == "token_repetition" ||
           kind == "token_repetition_pattern";
}

// A stood-in token read as a token (not inside a literal or a comment)
// that no token tree holds.
std::optional<ParseError> first_stray_token(const SyntaxTree& tree, const std::vector<ForeignToken>& foreign) {
    const TSNode root = tree.root().raw();
    for (const ForeignToken& token : foreign) {
        TSNode node = ts_node_descendant_for_byte_range(root, token.at, token.at + 1);
        const char* kind = ts_node_type(node);
        if (ts_node_start_byte(node) != token.at || kind[0] != token.seen) continue;
        bool held = false;
        for (TSNode up = ts_node_parent(node); !held && !ts_node_is_null(up); up = ts_node_parent(up))
            held = is_token_tree_kind(ts_node_type(up));
        if (!held) return ParseError{fmt::format("unexpected `{}`", token.written), tree.position_at(token.at).line};
    }
    return std::nullopt;
}

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

TSParser* thread_parser() {
    thread_local std::unique_ptr<TSParser, ParserDeleter> parser = [] {
        std::unique_ptr<TSParser, ParserDeleter> created(ts_parser_new());
        ts_parser_set_language(created.get(), tree_sitter_rust());
        return created;
    }();
    return parser.get();
}

}  // namespace

std::string_view Node::kind() const { return ts_node_type(node_); }

Node Node::field(std::string_view name) const {
    if (is_null()) return {};
    TSNode child = ts_node_child_by_field_name(node_, name.data(), static_cast<std::uint32_t>(name.size()));
    if (ts_node_is_null(child)) return {};
    return {child, tree_};
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    if (is_null()) return out;
    const std::uint32_t count = ts_node_child_count(node_);
    out.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) out.emplace_back(ts_node_child(node_, index), tree_);
    return out;
}

std::vector<Node> Node::named_children() const {
    std::vector<Node> out;
    if (is_null()) return out;
    const std::uint32_t count = ts_node_named_child_count(node_);
    out.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) out.emplace_back(ts_node_named_child(node_, index), tree_);
    return out;
}

std::vector<Node> Node::syntax_children() const {
    std::vector<Node> out = named_children();
    std::erase_if(out, [](const Node& node) { return is_comment(node); });
    return out;
}

Node Node::first_named_child_of_kind(std::string_view wanted) const {
    for (const Node& child : named_children())
        if (child.kind() == wanted) return child;
    return {};
}

Node Node::parent() const {
    if (is_null()) return {};
    TSNode parent = ts_node_parent(node_);
    if (ts_node_is_null(parent)) return {};
    return {parent, tree_};
}

Node Node::previous_sibling() const {
    if (is_null()) return {};
    TSNode sibling = ts_node_prev_sibling(node_);
    if (ts_node_is_null(sibling)) return {};
    return {sibling, tree_};
}

Node Node::next_sibling() const {
    if (is_null()) return {};
    TSNode sibling = ts_node_next_sibling(node_);
    if (ts_node_is_null(sibling)) return {};
    return {sibling, tree_};
}

std::string_view Node::text() const {
    if (is_null()) return {};
    return std::string_view(tree_->source()).substr(start_byte(), end_byte() - start_byte());
}

SourcePosition Node::start() const { return tree_->position_at(start_byte()); }

SourcePosition Node::end() const { return tree_->position_at(end_byte()); }

bool is_comment(const Node& node) { return node.is("line_comment") || node.is("block_comment"); }

SyntaxTree::SyntaxTree(std::string source, TSTree* tree) : source_(std::move(source)), tree_(tree) {
    line_starts_.push_back(0);
    for (std::uint32_t index = 0; index < source_.size(); ++index)
        if (source_[index] == '\n') line_starts_.push_back(index + 1);
}

SyntaxTree::~SyntaxTree() { ts_tree_delete(tree_); }

Node SyntaxTree::root() const { return {ts_tree_root_node(tree_), this}; }

SourcePosition SyntaxTree::position_at(std::uint32_t byte) const {
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
    const auto line = static_cast<std::uint32_t>(after - line_starts_.begin());
    const std::uint32_t start = line_starts_[line - 1];
    std::uint32_t column = 0;
    for (std::uint32_t index = start; index < byte && index < source_.size(); ++index)
        if ((static_cast<unsigned char>(source_[index]) & 0xC0) != 0x80) ++column;
    return {line, column};
}

std::expected<std::shared_ptr<const SyntaxTree>, ParseError> parse_rust_source(std::string source) {
    TSParser* parser = thread_parser();
    std::vector<ForeignToken> foreign;
    const std::string masked = grammar_text(source, foreign);
    const std::string& seen = masked.empty() ? source : masked;
    TSTree* raw = ts_parser_parse_string(parser, nullptr, seen.data(), static_cast<std::uint32_t>(seen.size()));
    if (raw == nullptr) return std::unexpected(ParseError{"the Rust parser gave no tree", 1});
    auto tree = std::make_shared<const SyntaxTree>(std::move(source), raw);
    if (auto problem = first_problem(*tree)) {
        // The stand-ins' own text would name the fault: a source the
        // grammar refuses either way is described as written.
        if (!masked.empty()) {
            TSTree* written = ts_parser_parse_string(parser, nullptr, tree->source().data(),
                                                     static_cast<std::uint32_t>(tree->source().size()));
            if (written != nullptr) {
                const SyntaxTree as_written(tree->source(), written);
                if (auto own = first_problem(as_written)) return std::unexpected(std::move(*own));
            }
        }
        return std::unexpected(std::move(*problem));
    }
    if (auto problem = first_stray_token(*tree, foreign)) return std::unexpected(std::move(*problem));
    return tree;
}

}  // namespace quorv::rust::syntax
