#pragma once

// Syntax-tree readings that several Rust rule groups share: the lines the
// rules report at, path segments as written, test and path attributes, and
// struct fields with their visibility.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rust/syntax/items.hpp"
#include "rust/syntax/syntax_tree.hpp"

namespace quorv::rust_rules {

using rust::syntax::Attribute;
using rust::syntax::Item;
using rust::syntax::ItemKind;
using rust::syntax::Node;

// The identifier as written equals `text`; a raw identifier keeps its "r#".
bool ident_equals_str(const Node& ident, std::string_view text);

// Where the whole item starts: its first outer attribute or doc comment.
std::uint64_t item_line(const Item& item);
// Where its identifier starts; the item line for items without a name.
std::uint64_t name_line(const Item& item);
// The line of a `use` item's `use` keyword.
std::uint64_t use_keyword_line(const Item& item);

struct PathSegment {
    Node ident;
    // The `<...>` written on this segment, or null.
    Node generics;

    std::string_view text() const { return ident.text(); }
    std::uint64_t line() const { return ident.line(); }
};

// The segments of a path expression or path type in order (`a::b::<T>::c`,
// `Vec<u8>`, `bool`); a leading "::" is not a segment, and a qualified path
// `<T as Trait>::f` gives the trait's segments and then `f`. Empty for
// anything that is no path.
std::vector<PathSegment> path_segments(const Node& path);

// A path expression or path type node (identifier, scoped identifier, path
// type, generic type or turbofished function path).
bool is_path_node(const Node& node);

// The attribute's path is exactly the one identifier `name`.
bool attribute_is_named(const Attribute& attribute, std::string_view name);
bool has_attribute_named(const Item& item, std::string_view name);
// A function with a `#[test]` attribute; `#[rt::test]` does not count.
bool is_test_function(const Item& item);

struct StructField {
    // The field's name; null for a positional field.
    Node name;
    bool public_visibility = false;
};

// The named or positional fields of a struct item, in order.
std::vector<StructField> struct_fields(const Item& item);

}  // namespace quorv::rust_rules
