#pragma once

// A whole Rust source file parsed, or the first problem of the file: a file
// is analysed whole or not at all.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rust/syntax/parse_tree.hpp"
#include "support/shared_text.hpp"

namespace quorv::rust::syntax {

class SyntaxTree;

// `line` from 1; `column` in characters (Unicode scalar values) from 0.
struct SourcePosition {
    std::uint32_t line = 1;
    std::uint32_t column = 0;

    friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
    friend auto operator<=>(const SourcePosition&, const SourcePosition&) = default;
};

struct ParseError {
    std::string message;
    std::uint32_t line = 1;
};

// A node of a parsed tree; cheap to copy, valid while its tree lives.
class Node {
public:
    Node() = default;
    Node(std::uint32_t id, const SyntaxTree* tree) : id_(id), tree_(tree) {}

    bool is_null() const { return tree_ == nullptr || id_ == no_parsed_node; }
    explicit operator bool() const { return !is_null(); }

    std::string_view kind() const;
    bool is(std::string_view kind) const { return !is_null() && this->kind() == kind; }
    // The same for a kind the parser names, told by number.
    bool is_kind(NodeKind kind) const;
    bool is_named() const;
    // The field this node fills in its parent ("" for none).
    std::string_view field_name() const;

    Node field(FieldKey key) const;
    // Whether this node is `parent.field(key)`: its own record answers first,
    // so that an element of a long list is not looked for among its siblings.
    bool is_field_of(const Node& parent, FieldKey key) const;
    // Every child, anonymous tokens included, in source order.
    std::vector<Node> children() const;
    std::uint32_t child_count() const;
    Node child(std::uint32_t index) const;
    bool child_is_named(std::uint32_t index) const;
    std::vector<Node> named_children() const;
    // Named children other than comments.
    std::vector<Node> syntax_children() const;
    Node first_named_child_of_kind(std::string_view kind) const;
    Node parent() const;
    Node previous_sibling() const;
    Node next_sibling() const;

    std::uint32_t start_byte() const;
    std::uint32_t end_byte() const;
    std::string_view text() const;
    SourcePosition start() const;
    SourcePosition end() const;
    std::uint32_t line() const;

    const SyntaxTree& tree() const { return *tree_; }
    std::uint32_t id() const { return id_; }

    friend bool operator==(const Node& a, const Node& b) {
        return a.is_null() ? b.is_null() : !b.is_null() && a.tree_ == b.tree_ && a.id_ == b.id_;
    }

private:
    const NodeRecord& record() const;

    std::uint32_t id_ = no_parsed_node;
    const SyntaxTree* tree_ = nullptr;
};

inline bool is_comment(const Node& node);

class SyntaxTree {
public:
    explicit SyntaxTree(support::SharedText source);
    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;

    std::string_view source() const { return source_.view(); }
    Node root() const { return {parsed_.root, this}; }
    const ParsedTree& parsed() const { return parsed_; }

    // Byte offset to line and character column.
    SourcePosition position_at(std::uint32_t byte) const;
    std::uint32_t line_at(std::uint32_t byte) const;

private:
    friend std::expected<std::shared_ptr<const SyntaxTree>, ParseError> parse_rust_source(support::SharedText source);

    // Shared with whoever read the file, never copied.
    support::SharedText source_;
    ParsedTree parsed_;
    std::vector<std::uint32_t> line_starts_;
};

// The readers the rule visitors call for every node, inline.
inline const NodeRecord& Node::record() const { return tree_->parsed().node(id_); }

inline std::string_view Node::kind() const { return is_null() ? std::string_view() : tree_->parsed().kind(id_); }

inline bool Node::is_kind(NodeKind kind) const { return !is_null() && tree_->parsed().is(id_, kind); }

inline bool Node::is_named() const { return !is_null() && record().named; }

inline std::uint32_t Node::child_count() const { return is_null() ? 0 : record().child_count; }

inline Node Node::child(std::uint32_t index) const {
    if (index >= child_count()) return {};
    return {tree_->parsed().child(id_, index), tree_};
}

inline bool Node::child_is_named(std::uint32_t index) const {
    return index < child_count() && tree_->parsed().child_is_named(id_, index);
}

inline Node Node::field(FieldKey key) const {
    if (is_null() || key.field == Field::None) return {};
    const ParsedTree& parsed = tree_->parsed();
    const NodeRecord& node = record();
    for (std::uint32_t index = 0; index < node.child_count; ++index) {
        const std::uint32_t child = parsed.child(id_, index);
        if (parsed.node(child).field == key.field) return {child, tree_};
    }
    return {};
}

inline bool Node::is_field_of(const Node& parent, FieldKey key) const {
    return !is_null() && record().field == key.field && parent.field(key) == *this;
}

inline bool is_comment(const Node& node) {
    if (node.is_null()) return false;
    const ParsedTree& parsed = node.tree().parsed();
    return parsed.is(node.id(), "line_comment") || parsed.is(node.id(), "block_comment");
}

// The tree, or the message and line of the first problem in source order.
std::expected<std::shared_ptr<const SyntaxTree>, ParseError> parse_rust_source(support::SharedText source);

}  // namespace quorv::rust::syntax
