#pragma once

// A whole Rust source file parsed with the tree-sitter Rust grammar, or the
// first problem of the file. Any ERROR or MISSING node, and any statement
// where only items may stand, fails the file: a file is analysed whole or
// not at all.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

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
    Node(TSNode node, const SyntaxTree* tree) : node_(node), tree_(tree) {}

    bool is_null() const { return tree_ == nullptr || ts_node_is_null(node_); }
    explicit operator bool() const { return !is_null(); }

    std::string_view kind() const;
    bool is(std::string_view kind) const { return !is_null() && this->kind() == kind; }
    bool is_named() const { return ts_node_is_named(node_); }

    Node field(std::string_view name) const;
    // Every child, anonymous tokens included, in source order.
    std::vector<Node> children() const;
    std::vector<Node> named_children() const;
    // Named children other than comments.
    std::vector<Node> syntax_children() const;
    Node first_named_child_of_kind(std::string_view kind) const;
    Node parent() const;
    Node previous_sibling() const;
    Node next_sibling() const;

    std::uint32_t start_byte() const { return ts_node_start_byte(node_); }
    std::uint32_t end_byte() const { return ts_node_end_byte(node_); }
    std::string_view text() const;
    SourcePosition start() const;
    SourcePosition end() const;
    std::uint32_t line() const { return ts_node_start_point(node_).row + 1; }

    const SyntaxTree& tree() const { return *tree_; }
    TSNode raw() const { return node_; }

    friend bool operator==(const Node& a, const Node& b) {
        return a.tree_ == b.tree_ && (a.is_null() ? b.is_null() : !b.is_null() && ts_node_eq(a.node_, b.node_));
    }

private:
    TSNode node_{};
    const SyntaxTree* tree_ = nullptr;
};

bool is_comment(const Node& node);

class SyntaxTree {
public:
    SyntaxTree(std::string source, TSTree* tree);
    ~SyntaxTree();
    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;

    const std::string& source() const { return source_; }
    Node root() const;

    // Byte offset to line and character column.
    SourcePosition position_at(std::uint32_t byte) const;

private:
    std::string source_;
    TSTree* tree_;
    std::vector<std::uint32_t> line_starts_;
};

// The tree, or the message and line of the first problem in source order.
std::expected<std::shared_ptr<const SyntaxTree>, ParseError> parse_rust_source(std::string source);

}  // namespace quorv::rust::syntax
