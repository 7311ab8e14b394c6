/*
 * Reads items, their attributes and their visibility out of a Rust syntax tree. items_of wraps the
 * children of a container as Item objects, whose kind is looked up once from the node's kind; the
 * other queries go back to the node when called. Item::body_items leads into items_of again, so a
 * caller descends one level at a time. Attributes stand beside an item in the tree, so
 * outer_attributes finds them by walking back over siblings. A query that does not suit the item's
 * kind gives a null node, an empty value or false.
 */
#include "rust/syntax/items.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "rust/syntax/token_lexer.hpp"

namespace quorv::rust::syntax {
namespace {

// The marker field tells the forms apart: Inner for "//!" and Outer for "///". A plain comment has
// neither, so it fails both ways.
bool is_doc_comment(const Node& node, bool inner) {
    return is_comment(node) && !node.field(inner ? Field::Inner : Field::Outer).is_null();
}

// For a doc comment meta is left unset, which is why path_text and arguments test doc before they
// use it.
Attribute attribute_from(const Node& node, bool inner) {
    Attribute attribute;
    attribute.node = node;
    attribute.inner = inner;
    if (is_comment(node)) {
        attribute.doc = true;
    } else {
        attribute.meta = node.first_named_child_of_kind("attribute");
    }
    return attribute;
}

// The size must follow the rows: one row too many does not compile, while a missing one leaves a
// pair with an empty name. Only the node kind is compared, so an expression_statement counts as a
// macro invocation whatever it holds.
constexpr std::array<std::pair<std::string_view, ItemKind>, 18> item_kinds{{
    {"const_item", ItemKind::Const},
    {"enum_item", ItemKind::Enum},
    {"foreign_mod_item", ItemKind::ExternBlock},
    {"extern_crate_declaration", ItemKind::ExternCrate},
    {"function_item", ItemKind::Function},
    {"function_signature_item", ItemKind::FunctionSignature},
    {"impl_item", ItemKind::Impl},
    {"macro_definition", ItemKind::MacroDefinition},
    {"macro_invocation", ItemKind::MacroInvocation},
    {"mod_item", ItemKind::Module},
    {"static_item", ItemKind::Static},
    {"struct_item", ItemKind::Struct},
    {"trait_item", ItemKind::Trait},
    {"type_item", ItemKind::TypeAlias},
    {"associated_type", ItemKind::TypeAlias},
    {"union_item", ItemKind::Union},
    {"use_declaration", ItemKind::Use},
    {"expression_statement", ItemKind::MacroInvocation},
}};

bool is_not_item(const Node& node) {
    return is_comment(node) || node.is_kind("attribute_item") || node.is_kind("inner_attribute_item") ||
           node.is_kind("empty_statement") || node.is_kind("shebang");
}

// Paths in a token stream: optional leading "::", identifiers joined by "::".
std::optional<std::vector<std::string>> comma_separated_paths(const TokenStream& stream) {
    std::vector<std::string> paths;
    std::string current;
    bool expect_segment = true;
    std::size_t index = 0;
    // A "::" arrives as two ':' tokens, the first marked as joined to the next. Colons written
    // apart, as in ": :", are therefore no separator.
    auto at_path_separator = [&] {
        return index + 1 < stream.size() && stream[index].is_punctuation(':') && stream[index].joined &&
               stream[index + 1].is_punctuation(':');
    };
    // For "a::b, ::c" the text grows from "a" to "a::" to "a::b", the comma stores it, and a
    // leading "::" then starts "::c", which is stored after the loop.
    while (index < stream.size()) {
        const TokenTree& token = stream[index];
        if (expect_segment) {
            if (current.empty() && at_path_separator()) {
                current = "::";
                index += 2;
                continue;
            }
            // A comma in place of a segment also ends here, so ",a" and "a,,b" give no list at
            // all.
            if (token.kind != TokenTreeKind::Identifier) return std::nullopt;
            current += token.text;
            expect_segment = false;
            ++index;
            continue;
        }
        if (at_path_separator()) {
            current += "::";
            expect_segment = true;
            index += 2;
            continue;
        }
        if (!token.is_punctuation(',')) return std::nullopt;
        paths.push_back(std::move(current));
        // A string that was moved from has unspecified content, so it is cleared before the next
        // path is built.
        current.clear();
        expect_segment = true;
        ++index;
    }
    if (expect_segment) {
        // An empty list, or a trailing comma; a lone "::" is no path.
        if (!current.empty()) return std::nullopt;
    } else {
        paths.push_back(std::move(current));
    }
    return paths;
}

}  // namespace

std::string Attribute::path_text() const {
    if (doc) return "doc";
    std::vector<Node> children = meta.syntax_children();
    if (children.empty()) return {};
    return render_path_text(children.front());
}

// Only the parenthesised form counts: derive(Debug) gives its token tree, while a value after "="
// or a list in brackets gives a null node.
Node Attribute::arguments() const {
    if (doc) return {};
    Node arguments = meta.field("arguments");
    if (!arguments.is_kind("token_tree") || !arguments.text().starts_with("(")) return {};
    return arguments;
}

// Walks backwards from the item and reverses the result into source order. Plain comments between
// attributes are stepped over; an inner doc comment, or any other node, ends the run because it
// does not belong to this item.
std::vector<Attribute> outer_attributes(const Node& node) {
    std::vector<Attribute> attributes;
    for (Node previous = node.previous_sibling(); previous; previous = previous.previous_sibling()) {
        if (previous.is_kind("attribute_item")) {
            attributes.push_back(attribute_from(previous, false));
        } else if (is_doc_comment(previous, false)) {
            attributes.push_back(attribute_from(previous, false));
        } else if (!is_comment(previous) || is_doc_comment(previous, true)) {
            break;
        }
    }
    std::reverse(attributes.begin(), attributes.end());
    return attributes;
}

std::vector<Attribute> inner_attributes(const Node& container) {
    std::vector<Attribute> attributes;
    for (const Node& child : container.named_children()) {
        if (child.is_kind("inner_attribute_item") || is_doc_comment(child, true))
            attributes.push_back(attribute_from(child, true));
    }
    return attributes;
}

// No value means the arguments are absent or are not a plain list of paths, while "()" gives an
// empty list. "(Clone, fmt::Debug)" gives two paths, and "(feature = "x")" gives no value because
// of the "=".
std::optional<std::vector<std::string>> attribute_path_list(const Attribute& attribute) {
    Node arguments = attribute.arguments();
    if (!arguments) return std::nullopt;
    auto stream = lex_token_trees(arguments.text());
    if (!stream || stream->size() != 1 || (*stream)[0].kind != TokenTreeKind::Group ||
        (*stream)[0].delimiter != Delimiter::Parenthesis)
        return std::nullopt;
    return comma_separated_paths((*stream)[0].stream);
}

std::string Visibility::render() const {
    switch (kind) {
        case VisibilityKind::Private: return "private";
        case VisibilityKind::Public: return "public";
        case VisibilityKind::Restricted: {
            if (path.is_kind("crate")) return "crate";
            return "restricted:" + render_path_text(path);
        }
    }
    return "private";
}

Visibility visibility_of(const Node& node) {
    Visibility visibility;
    Node modifier = node.first_named_child_of_kind("visibility_modifier");
    if (!modifier) return visibility;
    visibility.node = modifier;
    bool parenthesised = false;
    bool starts_with_pub = false;
    std::vector<Node> children = modifier.children();
    for (std::size_t index = 0; index < children.size(); ++index) {
        const Node& child = children[index];
        if (index == 0 && child.is("pub")) starts_with_pub = true;
        if (child.is("(")) parenthesised = true;
        if (child.is("in")) visibility.has_in = true;
        // Comments are named nodes too, so without this test a comment inside the parentheses
        // could be taken for the path.
        if (child.is_named() && !is_comment(child)) visibility.path = child;
    }
    // A modifier without "pub", such as a bare "crate", counts as restricted as well.
    visibility.kind = parenthesised || !starts_with_pub ? VisibilityKind::Restricted : VisibilityKind::Public;
    // Restricted is kept only when a path was found, so render has a node to read for that kind.
    if (visibility.kind == VisibilityKind::Restricted && visibility.path.is_null())
        visibility.kind = VisibilityKind::Public;
    return visibility;
}

ItemKind item_kind_of(std::string_view node_kind) {
    for (const auto& [name, kind] : item_kinds)
        if (name == node_kind) return kind;
    return ItemKind::Other;
}

Item::Item(Node node) : node_(node), kind_(item_kind_of(node.kind())) {}

// An impl is identified through impl_trait and impl_type and a use through use_tree, so these
// kinds have no name node here.
Node Item::name() const {
    switch (kind_) {
        case ItemKind::Impl:
        case ItemKind::Use:
        case ItemKind::ExternBlock:
        case ItemKind::MacroInvocation:
        case ItemKind::Other: return {};
        default: return node_.field("name");
    }
}

// outer_attributes returns source order, so the front one is the earliest. Doc comments count as
// attributes, so the position can be that of a "///" line above the item.
SourcePosition Item::first_token_start() const {
    std::vector<Attribute> attributes = outer_attributes(node_);
    if (!attributes.empty()) return attributes.front().start();
    return node_.start();
}

bool Item::has_body() const {
    return (kind_ == ItemKind::Module || kind_ == ItemKind::Impl || kind_ == ItemKind::Trait) &&
           node_.field("body").is_kind("declaration_list");
}

// The result is empty both for "mod a;" and for "mod a {}"; has_body tells the two apart.
std::vector<Item> Item::body_items() const {
    if (!has_body()) return {};
    return items_of(node_.field("body"));
}

Node Item::impl_trait() const { return kind_ == ItemKind::Impl ? node_.field("trait") : Node{}; }

Node Item::impl_type() const { return kind_ == ItemKind::Impl ? node_.field("type") : Node{}; }

// The keyword is searched for because it need not be the first child, as in "unsafe impl".
Node Item::impl_keyword() const {
    if (kind_ != ItemKind::Impl) return {};
    for (const Node& child : node_.children())
        if (child.is("impl")) return child;
    return {};
}

// Only a "!" before the trait makes the impl negative. Stopping at the trait keeps the never type
// in "impl T for !" from being counted.
bool Item::negative_impl() const {
    if (kind_ != ItemKind::Impl) return false;
    for (const Node& child : node_.children()) {
        if (child.is("!")) return true;
        if (child == impl_trait()) return false;
    }
    return false;
}

UseTree Item::use_tree() const {
    if (kind_ != ItemKind::Use) return {};
    return use_tree_from_node(node_.field("argument"));
}

bool Item::is_mutable_static() const {
    if (kind_ != ItemKind::Static) return false;
    return !node_.first_named_child_of_kind("mutable_specifier").is_null();
}

// A child with a kind missing from the table is kept as ItemKind::Other and not dropped.
// Attributes and comments are left out here; outer_attributes and inner_attributes read them.
std::vector<Item> items_of(const Node& container) {
    std::vector<Item> items;
    for (const Node& child : container.named_children()) {
        if (is_not_item(child)) continue;
        items.emplace_back(child);
    }
    return items;
}

// The token rendering gives one spelling for a path however it was spaced. When the text cannot be
// rendered, the source text is used with its space characters removed.
std::string render_path_text(const Node& node) {
    if (node.is_null()) return {};
    if (auto rendered = render_token_text(node.text())) return *rendered;
    std::string text(node.text());
    std::erase(text, ' ');
    return text;
}

}  // namespace quorv::rust::syntax
