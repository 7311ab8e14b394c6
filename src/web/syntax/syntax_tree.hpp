#pragma once
// The typed view of one parsed TypeScript or JavaScript text: every node of
// the grammar's tree as a kind, a byte span, its field under the parent and
// its place in the tree. Nodes are stored flat in pre-order, so a node's
// subtree is a contiguous range and walks need no recursion.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "web/syntax/node_kinds.hpp"

namespace quorv::web::syntax {

enum class NodeKind : std::uint16_t {
#define QUORV_WEB_KIND_ENUMERATOR(Enumerator, hook, name) Enumerator,
    QUORV_WEB_NODE_KINDS(QUORV_WEB_KIND_ENUMERATOR)
#undef QUORV_WEB_KIND_ENUMERATOR
    // The grammar's recovery node (an unparsable stretch of text).
    Error,
    // An anonymous node: a keyword, operator or punctuator, read by its text.
    Token,
};

inline constexpr std::size_t kNodeKindCount = static_cast<std::size_t>(NodeKind::Token) + 1;

// The grammar name of a kind ("call_expression"; "ERROR" and "token" for the two extras).
std::string_view node_kind_name(NodeKind kind);

enum class Field : std::uint8_t {
    none,
#define QUORV_WEB_FIELD_ENUMERATOR(name, text) name,
    QUORV_WEB_FIELDS(QUORV_WEB_FIELD_ENUMERATOR)
#undef QUORV_WEB_FIELD_ENUMERATOR
};

std::string_view field_name(Field field);

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// A record is made unset: the parser writes every field of every record it
// keeps, and sizing a buffer of them then writes nothing, where zeroing the
// records it overwrites cost about a tenth of the tree writer.
struct NodeRecord {
    NodeRecord() {}
    std::uint32_t start;  // byte offset of the first byte
    std::uint32_t end;    // byte offset just past the node
    NodeKind kind;
    Field field;  // the field this node fills in its parent
    std::uint8_t flags;
    std::uint32_t parent;       // kNoNode for the root
    std::uint32_t subtree_end;  // index one past the node's last descendant
};
static_assert(std::is_trivially_copyable_v<NodeRecord> && std::is_trivially_destructible_v<NodeRecord>);

enum NodeFlag : std::uint8_t {
    kNamed = 1,
    kMissing = 2,  // inserted by error recovery; zero width
    kExtra = 4,    // a comment: may stand between any two nodes
};

// The nodes of one tree and the text they point into; SyntaxTree owns it on
// the heap, so node handles stay valid when the tree is moved.
struct TreeData {
    std::string_view text;
    std::vector<NodeRecord> nodes;
};

// A handle on one node; cheap to copy. A default-constructed handle is the
// absent node: every accessor of an absent node answers absent or empty.
class Node {
public:
    Node() = default;
    Node(const TreeData* tree, std::uint32_t index) : tree_(tree), index_(index) {}

    explicit operator bool() const { return tree_ != nullptr && index_ != kNoNode; }
    bool operator==(const Node& other) const { return tree_ == other.tree_ && index_ == other.index_; }

    NodeKind kind() const;
    bool is(NodeKind k) const { return *this && kind() == k; }
    std::uint32_t start() const;
    std::uint32_t end() const;
    // The source text of the node.
    std::string_view text() const;
    Field field() const;
    bool is_named() const;
    bool is_missing() const;
    bool is_comment() const;
    // An anonymous node whose text is `token` (a keyword or punctuator).
    bool is_token(std::string_view token) const;

    Node parent() const;
    Node first_child() const;
    Node next_sibling() const;
    // The first child filling `f`, or absent.
    Node child(Field f) const;
    // The first named child that is not a comment, or absent.
    Node first_named_child() const;
    // The first child (named or not) of kind `k`, or absent.
    Node child_of_kind(NodeKind k) const;
    // Whether one of the direct children is the anonymous token `token`.
    bool has_token_child(std::string_view token) const;

    std::uint32_t index() const { return index_; }
    const TreeData* tree() const { return tree_; }
    const NodeRecord& record() const;

    class ChildIterator {
    public:
        ChildIterator(const TreeData* tree, std::uint32_t index, std::uint32_t limit)
            : tree_(tree), index_(index), limit_(limit) {}
        Node operator*() const { return Node(tree_, index_); }
        ChildIterator& operator++();
        bool operator!=(const ChildIterator& other) const { return index_ != other.index_; }

    private:
        const TreeData* tree_;
        std::uint32_t index_;
        std::uint32_t limit_;
    };
    struct ChildRange {
        ChildIterator first, last;
        ChildIterator begin() const { return first; }
        ChildIterator end() const { return last; }
    };
    // Every direct child in source order, anonymous tokens and comments included.
    ChildRange children() const;

private:
    const TreeData* tree_ = nullptr;
    std::uint32_t index_ = kNoNode;
};

// A record buffer that a tree on this thread left behind, or a new empty
// one. A parse writes its records into it: the pages of a buffer given back
// are still mapped, where fresh ones cost a page fault each, which made up
// about a third of a parse's time. Sizing it writes nothing (a record is
// made unset): the caller overwrites every record it keeps.
std::vector<NodeRecord> take_spare_records();
// Keeps the buffer of a tree that goes away for the next parse on this
// thread (the largest one up to a bound).
void give_back_records(std::vector<NodeRecord>&& records);

// The whole tree. It views the text it was parsed from, which must outlive it.
class SyntaxTree {
public:
    SyntaxTree() : data_(std::make_unique<TreeData>()) {}
    SyntaxTree(std::string_view text, std::vector<NodeRecord> nodes)
        : data_(std::make_unique<TreeData>(TreeData{text, std::move(nodes)})) {}
    SyntaxTree(SyntaxTree&&) = default;
    SyntaxTree& operator=(SyntaxTree&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::move(other.data_);
        }
        return *this;
    }
    ~SyntaxTree() { release(); }

    std::string_view text() const { return data_->text; }
    // The program node (absent for an empty tree).
    Node root() const { return data_->nodes.empty() ? Node() : Node(data_.get(), 0); }
    std::size_t size() const { return data_->nodes.size(); }
    Node node(std::uint32_t index) const { return Node(data_.get(), index); }
    const std::vector<NodeRecord>& records() const { return data_->nodes; }

private:
    void release() {
        if (data_) give_back_records(std::move(data_->nodes));
    }
    std::unique_ptr<TreeData> data_;
};

// --- inline accessors -------------------------------------------------------

inline const NodeRecord& Node::record() const { return tree_->nodes[index_]; }
inline NodeKind Node::kind() const { return *this ? record().kind : NodeKind::Token; }
inline std::uint32_t Node::start() const { return *this ? record().start : 0; }
inline std::uint32_t Node::end() const { return *this ? record().end : 0; }
inline Field Node::field() const { return *this ? record().field : Field::none; }
inline bool Node::is_named() const { return *this && (record().flags & kNamed) != 0; }
inline bool Node::is_missing() const { return *this && (record().flags & kMissing) != 0; }
inline bool Node::is_comment() const { return *this && (record().flags & kExtra) != 0; }

inline std::string_view Node::text() const {
    if (!*this) return {};
    const NodeRecord& r = record();
    return tree_->text.substr(r.start, r.end - r.start);
}

inline bool Node::is_token(std::string_view token) const {
    return *this && record().kind == NodeKind::Token && text() == token;
}

inline Node Node::parent() const { return *this ? Node(tree_, record().parent) : Node(); }

inline Node Node::first_child() const {
    if (!*this) return {};
    const NodeRecord& r = record();
    return r.subtree_end > index_ + 1 ? Node(tree_, index_ + 1) : Node();
}

inline Node Node::next_sibling() const {
    if (!*this) return {};
    const NodeRecord& r = record();
    if (r.parent == kNoNode) return {};
    return r.subtree_end < tree_->nodes[r.parent].subtree_end ? Node(tree_, r.subtree_end) : Node();
}

inline Node::ChildIterator& Node::ChildIterator::operator++() {
    std::uint32_t next = tree_->nodes[index_].subtree_end;
    index_ = next < limit_ ? next : limit_;
    return *this;
}

inline Node::ChildRange Node::children() const {
    if (!*this) return {ChildIterator(nullptr, 0, 0), ChildIterator(nullptr, 0, 0)};
    std::uint32_t limit = record().subtree_end;
    return {ChildIterator(tree_, index_ + 1, limit), ChildIterator(tree_, limit, limit)};
}

}  // namespace quorv::web::syntax
