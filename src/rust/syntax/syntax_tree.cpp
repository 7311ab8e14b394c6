/*
 * Answers questions about a parsed Rust file by walking node records, and maps byte offsets to
 * lines and columns. A `Node` is an id and a pointer to its tree, so its methods look the record
 * up in the tree's `ParsedTree` and build new nodes from the ids found there. Most lookups on a
 * null node give an empty result, which lets calls be chained. `parse_rust_source` ties it
 * together: it stores the text, indexes its lines, parses it, and hands out the finished tree as
 * shared and const.
 */
#include "rust/syntax/syntax_tree.hpp"

#include <algorithm>
#include <cstring>

namespace quorv::rust::syntax {

std::string_view Node::field_name() const {
    return is_null() ? std::string_view() : syntax::field_name(record().field);
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    if (is_null()) return out;
    const ParsedTree& parsed = tree_->parsed();
    const NodeRecord& node = record();
    out.reserve(node.child_count);
    for (std::uint32_t index = 0; index < node.child_count; ++index) out.emplace_back(parsed.child(id_, index), tree_);
    return out;
}

std::vector<Node> Node::named_children() const {
    std::vector<Node> out;
    if (is_null()) return out;
    const ParsedTree& parsed = tree_->parsed();
    const NodeRecord& node = record();
    out.reserve(node.child_count);
    for (std::uint32_t index = 0; index < node.child_count; ++index) {
        if (parsed.child_is_named(id_, index)) out.emplace_back(parsed.child(id_, index), tree_);
    }
    return out;
}

std::vector<Node> Node::syntax_children() const {
    std::vector<Node> out = named_children();
    std::erase_if(out, [](const Node& node) { return is_comment(node); });
    return out;
}

// Looks at direct children in source order and stops at the first match, without building a list
// as `named_children` does.
Node Node::first_named_child_of_kind(std::string_view wanted) const {
    if (is_null()) return {};
    const ParsedTree& parsed = tree_->parsed();
    const NodeRecord& node = record();
    for (std::uint32_t index = 0; index < node.child_count; ++index) {
        if (!parsed.child_is_named(id_, index)) continue;
        const std::uint32_t child = parsed.child(id_, index);
        if (parsed.kind(child) == wanted) return {child, tree_};
    }
    return {};
}

Node Node::parent() const {
    if (is_null()) return {};
    // A record without a parent holds `no_parsed_node`, so the result is a null node that still
    // knows its tree.
    return {record().parent, tree_};
}

Node Node::previous_sibling() const {
    // `slot` is the node's index among all children of its parent, so siblings here include
    // anonymous tokens and comments. Slot 0 has to be ruled out before subtracting.
    if (is_null() || record().parent == no_parsed_node || record().slot == 0) return {};
    return {tree_->parsed().child(record().parent, record().slot - 1), tree_};
}

Node Node::next_sibling() const {
    if (is_null() || record().parent == no_parsed_node) return {};
    const std::uint32_t parent = record().parent;
    if (record().slot + 1 >= tree_->parsed().node(parent).child_count) return {};
    return {tree_->parsed().child(parent, record().slot + 1), tree_};
}

std::uint32_t Node::start_byte() const { return is_null() ? 0 : record().start; }

std::uint32_t Node::end_byte() const { return is_null() ? 0 : record().end; }

std::string_view Node::text() const {
    if (is_null()) return {};
    return tree_->source().substr(start_byte(), end_byte() - start_byte());
}

SourcePosition Node::start() const { return tree_->position_at(start_byte()); }

SourcePosition Node::end() const { return tree_->position_at(end_byte()); }

std::uint32_t Node::line() const { return tree_->line_at(start_byte()); }

SyntaxTree::SyntaxTree(support::SharedText source) : source_(std::move(source)) {
    const std::string_view text = source_.view();
    line_starts_.push_back(0);
    for (const char* at = text.data(); const void* found = std::memchr(at, '\n', text.data() + text.size() - at);) {
        at = static_cast<const char*>(found) + 1;
        line_starts_.push_back(static_cast<std::uint32_t>(at - text.data()));
    }
}

std::uint32_t SyntaxTree::line_at(std::uint32_t byte) const {
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
    return static_cast<std::uint32_t>(after - line_starts_.begin());
}

SourcePosition SyntaxTree::position_at(std::uint32_t byte) const {
    const std::uint32_t line = line_at(byte);
    const std::uint32_t start = line_starts_[line - 1];
    std::uint32_t column = 0;
    const std::string_view text = source_.view();
    // Counts the bytes that are not UTF-8 continuation bytes (`10xxxxxx`), so in `é=` the `=` at
    // byte 2 has column 1. An offset past the end counts up to the end of the text. The scan
    // starts at the line's beginning, so its cost grows with the column.
    for (std::uint32_t index = start; index < byte && index < text.size(); ++index)
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) ++column;
    return {line, column};
}

std::expected<std::shared_ptr<const SyntaxTree>, ParseError> parse_rust_source(support::SharedText source) {
    // Building the tree first also fills the line table, which a parse error needs to turn its
    // offset into a line.
    auto tree = std::make_shared<SyntaxTree>(std::move(source));
    // Node kinds point into the text, so the tree keeps it.
    auto parsed = parse_rust_tree(tree->source_.view());
    if (!parsed)
        return std::unexpected(ParseError{std::move(parsed.error().message), tree->line_at(parsed.error().offset)});
    tree->parsed_ = std::move(*parsed);
    return tree;
}

}  // namespace quorv::rust::syntax
