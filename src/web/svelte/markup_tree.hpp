#pragma once
// The syntax tree of a Svelte component's markup, as our markup reader builds
// it. Every node has a kind, a byte range into the component text, a parent,
// its children in document order and, where its parent names it, a field
// (name, value, content). Problems stay in the tree as nodes: an error node
// (kind text "ERROR"), a missing node (zero width, the kind it stands for,
// `missing` set) or one of the recovery kinds, so that a reader of the tree
// decides what to reject.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorv::web::svelte {

enum class NodeKind : std::uint8_t {
    Document,
    Text,
    Comment,
    Element,
    StartTag,
    SelfClosingTag,
    EndTag,
    TagName,
    Attribute,
    AttributeName,
    AttributeValue,        // unquoted value, possibly mixed with expressions
    QuotedAttributeValue,  // quotes included
    SpreadAttribute,       // {...value}
    AttachTag,             // {@attach value}
    RawText,               // content of script and style elements
    Expression,            // {content}: in text, in attribute values and as a shorthand attribute
    ExpressionValue,       // the expression slot of a block or tag
    Code,                  // script-language text of an expression or pattern
    Pattern,               // a binding pattern of a block or tag
    IfBlock,
    EachBlock,
    AwaitBlock,
    KeyBlock,
    SnippetBlock,
    // A block holds the parts of its opening tag, then its content with the
    // branch tags among it, then its closing tag.
    BlockBranch,  // {:else}, {:else if …}, {:then …}, {:catch …}, with their parts
    BlockClose,   // {/if}, …
    SnippetName,
    SnippetParameters,      // text between the parentheses
    SnippetTypeParameters,  // <…>, angle brackets included
    HtmlTag,
    RenderTag,
    ConstTag,
    DebugTag,
    // Problems.
    Error,
    OrphanBranch,                   // a branch tag no open block accepts
    MalformedBlock,                 // a block tag that does not parse, or a block never closed
    ErroneousEndTag,                // an end tag that closes no open element
    ErroneousEndTagName,            // its name
    AttributeExpectedEqualsTail,    // `=` without a value
    IncompleteAttributeExpression,  // `{` in a tag that never closes
    TagMissingWhitespaceTrailing,   // text right after a quoted value
    AttributeSequenceRecoveryTail,  // what in a tag cannot begin an attribute, up to `>`
};

// The kind's text, as tree readers and messages name it ("element", "ERROR", ...).
std::string_view kind_text(NodeKind kind);

enum class Field : std::uint8_t { None, Name, Value, Content };

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

struct MarkupNode {
    std::size_t start = 0;
    std::size_t end = 0;
    NodeId parent = kNoNode;
    NodeId first_child = kNoNode;
    NodeId last_child = kNoNode;
    NodeId next_sibling = kNoNode;
    NodeKind kind = NodeKind::Document;
    Field field = Field::None;  // the field this node fills in its parent
    bool missing = false;
};

class MarkupTree {
public:
    explicit MarkupTree(std::string_view text);

    std::string_view text() const { return text_; }
    NodeId root() const { return 0; }
    const MarkupNode& node(NodeId id) const { return nodes_[id]; }
    std::size_t size() const { return nodes_.size(); }

    std::string_view kind(NodeId id) const { return kind_text(nodes_[id].kind); }
    bool is_error(NodeId id) const { return nodes_[id].kind == NodeKind::Error; }
    bool is_missing(NodeId id) const { return nodes_[id].missing; }
    std::string_view node_text(NodeId id) const;

    std::vector<NodeId> children(NodeId id) const;
    NodeId child_by_field(NodeId id, Field field) const;
    NodeId first_child_of_kind(NodeId id, NodeKind kind) const;

    // Building.
    NodeId add(NodeId parent, NodeKind kind, std::size_t start, std::size_t end, Field field = Field::None);
    NodeId add_missing(NodeId parent, NodeKind kind, std::size_t at);
    MarkupNode& edit(NodeId id) { return nodes_[id]; }

private:
    std::string_view text_;
    std::vector<MarkupNode> nodes_;
};

// Every node in pre-order and document order (children after their parent,
// first child first), by an explicit stack.
template <class Visit>
void walk_pre_order(const MarkupTree& tree, Visit&& visit) {
    std::vector<NodeId> stack{tree.root()};
    std::vector<NodeId> children;
    while (!stack.empty()) {
        NodeId id = stack.back();
        stack.pop_back();
        if (!visit(id)) return;
        children.clear();
        for (NodeId c = tree.node(id).first_child; c != kNoNode; c = tree.node(c).next_sibling) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace quorv::web::svelte
