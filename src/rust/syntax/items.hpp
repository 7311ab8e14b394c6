#pragma once

// The typed view of a parsed Rust file: items with their attributes (the
// attribute items and doc comments written before them), visibility, names,
// module bodies, implementations and use trees.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rust/syntax/syntax_tree.hpp"
#include "rust/syntax/use_tree.hpp"

namespace quorv::rust::syntax {

struct Attribute {
    // The attribute item, or the doc comment that stands for one.
    Node node;
    bool doc = false;
    bool inner = false;
    // The `attribute` inside the brackets; null for a doc comment.
    Node meta;

    // "derive", "cfg", "serde::rename"; "doc" for a doc comment.
    std::string path_text() const;
    // The parenthesised token tree of a list attribute, or null.
    Node arguments() const;
    SourcePosition start() const { return node.start(); }
    std::uint32_t line() const { return node.line(); }
};

// The outer attributes of an item, field or variant: the attribute items and
// outer doc comments written directly before it, in source order.
std::vector<Attribute> outer_attributes(const Node& node);

// The inner attributes (`#![...]`, `//!`) of a file or module body.
std::vector<Attribute> inner_attributes(const Node& container);

// The paths of a list attribute's arguments, rendered (`derive(Debug,
// serde::Serialize,)`); nullopt when they are no comma-separated path list.
std::optional<std::vector<std::string>> attribute_path_list(const Attribute& attribute);

enum class VisibilityKind : std::uint8_t { Private, Public, Restricted };

struct Visibility {
    VisibilityKind kind = VisibilityKind::Private;
    Node node;
    // The path of a restricted form (`crate`, `super`, `self`, the path after `in`).
    Node path;
    bool has_in = false;

    // "public", "crate", "restricted:{path}" or "private".
    std::string render() const;
};

Visibility visibility_of(const Node& node);

enum class ItemKind : std::uint8_t {
    Const,
    Enum,
    ExternBlock,
    ExternCrate,
    Function,
    FunctionSignature,
    Impl,
    MacroDefinition,
    MacroInvocation,
    Module,
    Static,
    Struct,
    Trait,
    TypeAlias,
    Union,
    Use,
    Other,
};

class Item {
public:
    explicit Item(Node node);

    const Node& node() const { return node_; }
    ItemKind kind() const { return kind_; }

    // The name identifier; null for implementations, uses, extern blocks
    // and macro invocations.
    Node name() const;
    std::string name_text() const { return std::string(name().text()); }
    std::vector<Attribute> attributes() const { return outer_attributes(node_); }
    Visibility visibility() const { return visibility_of(node_); }
    // The first token of the item's written form: its first outer attribute
    // when it has one.
    SourcePosition first_token_start() const;
    std::uint32_t first_token_line() const { return first_token_start().line; }

    // A `mod` with a body: the items inside. An implementation or trait:
    // its members. Empty otherwise.
    bool has_body() const;
    std::vector<Item> body_items() const;

    // Implementations.
    Node impl_trait() const;
    Node impl_type() const;
    Node impl_keyword() const;
    bool negative_impl() const;

    // `use` items: the tree after any leading "::".
    UseTree use_tree() const;
    // `static` items.
    bool is_mutable_static() const;

private:
    Node node_;
    ItemKind kind_;
};

ItemKind item_kind_of(std::string_view node_kind);

// The items of a source file or of a `{ ... }` item body, in source order;
// attribute items, comments and empty statements are not items.
std::vector<Item> items_of(const Node& container);

// The tokens of a path or type run together without blanks
// (`app :: text :: Render` gives "app::text::Render", `&mut T` gives "&mutT").
std::string render_path_text(const Node& node);

}  // namespace quorv::rust::syntax
