/*
 * Stores the markup as one growing vector of nodes that refer to each other by index, and answers
 * lookups by following those indexes. The constructor puts the document node at index 0; add
 * appends each further node behind its parent's last child, so siblings stand in the order they
 * were added. Lookups begin at first_child and follow next_sibling until kNoNode. The tree holds
 * only a view of the text, which must outlive it, and a reference to a node is good only until the
 * next add, which may move the vector.
 */
#include "web/svelte/markup_tree.hpp"

#include <algorithm>

namespace quorv::web::svelte {

// Has no default case, so that a compiler can warn when a new NodeKind lacks its text. The views
// point at string literals and stay valid after a tree is gone.
std::string_view kind_text(NodeKind kind) {
    switch (kind) {
        case NodeKind::Document: return "document";
        case NodeKind::Text: return "text";
        case NodeKind::Comment: return "comment";
        case NodeKind::Element: return "element";
        case NodeKind::StartTag: return "start_tag";
        case NodeKind::SelfClosingTag: return "self_closing_tag";
        case NodeKind::EndTag: return "end_tag";
        case NodeKind::TagName: return "tag_name";
        case NodeKind::Attribute: return "attribute";
        case NodeKind::AttributeName: return "attribute_name";
        case NodeKind::AttributeValue: return "attribute_value";
        case NodeKind::QuotedAttributeValue: return "quoted_attribute_value";
        case NodeKind::SpreadAttribute: return "spread_attribute";
        case NodeKind::AttachTag: return "attach_tag";
        case NodeKind::RawText: return "raw_text";
        case NodeKind::Expression: return "expression";
        case NodeKind::ExpressionValue: return "expression_value";
        case NodeKind::Code: return "code";
        case NodeKind::Pattern: return "pattern";
        case NodeKind::IfBlock: return "if_block";
        case NodeKind::EachBlock: return "each_block";
        case NodeKind::AwaitBlock: return "await_block";
        case NodeKind::KeyBlock: return "key_block";
        case NodeKind::SnippetBlock: return "snippet_block";
        case NodeKind::BlockBranch: return "block_branch";
        case NodeKind::BlockClose: return "block_close";
        case NodeKind::SnippetName: return "snippet_name";
        case NodeKind::SnippetParameters: return "snippet_parameters";
        case NodeKind::SnippetTypeParameters: return "snippet_type_parameters";
        case NodeKind::HtmlTag: return "html_tag";
        case NodeKind::RenderTag: return "render_tag";
        case NodeKind::ConstTag: return "const_tag";
        case NodeKind::DebugTag: return "debug_tag";
        case NodeKind::Error: return "ERROR";
        case NodeKind::OrphanBranch: return "orphan_branch";
        case NodeKind::MalformedBlock: return "malformed_block";
        case NodeKind::ErroneousEndTag: return "erroneous_end_tag";
        case NodeKind::ErroneousEndTagName: return "erroneous_end_tag_name";
        case NodeKind::AttributeExpectedEqualsTail: return "attribute_expected_equals_tail";
        case NodeKind::IncompleteAttributeExpression: return "incomplete_attribute_expression";
        case NodeKind::TagMissingWhitespaceTrailing: return "tag_missing_whitespace_trailing";
        case NodeKind::AttributeSequenceRecoveryTail: return "attribute_sequence_recovery_tail";
    }
    return "ERROR";
}

MarkupTree::MarkupTree(std::string_view text) : text_(text) {
    nodes_.push_back(MarkupNode{.start = 0, .end = text.size()});
}

// Cuts both ends to the text's length before slicing: in a text of 10 bytes, a node 8..14 gives
// the 2 bytes from 8. The start must not lie past the end, since the subtraction is unsigned.
std::string_view MarkupTree::node_text(NodeId id) const {
    const MarkupNode& n = nodes_[id];
    std::size_t start = std::min(n.start, text_.size());
    return text_.substr(start, std::min(n.end, text_.size()) - start);
}

std::vector<NodeId> MarkupTree::children(NodeId id) const {
    std::vector<NodeId> out;
    for (NodeId c = nodes_[id].first_child; c != kNoNode; c = nodes_[c].next_sibling) out.push_back(c);
    return out;
}

// Looks at direct children only, and the first match wins when several carry the field.
NodeId MarkupTree::child_by_field(NodeId id, Field field) const {
    for (NodeId c = nodes_[id].first_child; c != kNoNode; c = nodes_[c].next_sibling) {
        if (nodes_[c].field == field) return c;
    }
    return kNoNode;
}

NodeId MarkupTree::first_child_of_kind(NodeId id, NodeKind kind) const {
    for (NodeId c = nodes_[id].first_child; c != kNoNode; c = nodes_[c].next_sibling) {
        if (nodes_[c].kind == kind) return c;
    }
    return kNoNode;
}

NodeId MarkupTree::add(NodeId parent, NodeKind kind, std::size_t start, std::size_t end, Field field) {
    auto id = static_cast<NodeId>(nodes_.size());
    nodes_.push_back(MarkupNode{.start = start, .end = end, .parent = parent, .kind = kind, .field = field});
    // Taken after push_back, because growing the vector can move the nodes and leave an earlier
    // reference dangling.
    MarkupNode& p = nodes_[parent];
    // A first child becomes both ends of the list; a later one is linked from the old last child,
    // so adding needs no walk.
    if (p.last_child == kNoNode) {
        p.first_child = id;
    } else {
        nodes_[p.last_child].next_sibling = id;
    }
    p.last_child = id;
    return id;
}

// Start and end are both the given position, so the node's text is empty.
NodeId MarkupTree::add_missing(NodeId parent, NodeKind kind, std::size_t at) {
    NodeId id = add(parent, kind, at, at);
    nodes_[id].missing = true;
    return id;
}

}  // namespace quorv::web::svelte
