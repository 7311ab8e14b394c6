/*
 * Answers small questions about Rust syntax nodes by testing node kinds, fields and child tokens.
 * The central reading is path_segments, which turns a nested path node into a flat list; the
 * others find lines, match attributes by name or list struct fields with their visibility. Nothing
 * is stored between calls, so they can be used in any order.
 */
#include "rust_rules/support/rule_syntax.hpp"

#include <algorithm>

namespace quorv::rust_rules {
namespace {

bool is_single_segment(const Node& node) {
    return node.is_kind("identifier") || node.is_kind("type_identifier") || node.is_kind("primitive_type") ||
           node.is_kind("self") || node.is_kind("super") || node.is_kind("crate") || node.is_kind("metavariable");
}

// Only a plain `pub` counts: `pub(crate)` and `pub(super)` have a "(" child and are rejected. A
// null modifier, meaning no visibility was written, is private.
bool modifier_is_public(const Node& modifier) {
    if (modifier.is_null() || !modifier.text().starts_with("pub")) return false;
    const std::vector<Node> children = modifier.children();
    return std::none_of(children.begin(), children.end(), [](const Node& child) { return child.is("("); });
}

}  // namespace

bool ident_equals_str(const Node& ident, std::string_view text) { return !ident.is_null() && ident.text() == text; }

std::uint64_t item_line(const Item& item) { return item.first_token_line(); }

std::uint64_t name_line(const Item& item) {
    const Node name = item.name();
    return name ? name.line() : item.node().line();
}

// The item's node may begin at a visibility, so its own line is only the fallback when no keyword
// child is found.
std::uint64_t use_keyword_line(const Item& item) {
    for (const Node& child : item.node().children())
        if (child.is("use")) return child.line();
    return item.node().line();
}

bool is_path_node(const Node& node) {
    return is_single_segment(node) || node.is_kind("scoped_identifier") || node.is_kind("scoped_type_identifier") ||
           node.is_kind("generic_type") || node.is_kind("generic_type_with_turbofish") ||
           node.is_kind("generic_function");
}

std::vector<PathSegment> path_segments(const Node& path) {
    // Paths nest to the left; walk down and build the segments on the way back.
    std::vector<Node> chain;
    // For a call to `a::b::<T>` the chain is the generic function, the scoped identifier and `a`.
    // Read backwards, it adds `a`, adds `b`, and then attaches `<T>` to `b`.
    for (Node node = path; node;) {
        chain.push_back(node);
        if (node.is_kind("scoped_identifier") || node.is_kind("scoped_type_identifier")) {
            node = node.field("path");
        } else if (node.is_kind("generic_type") || node.is_kind("generic_type_with_turbofish")) {
            node = node.field("type");
        } else if (node.is_kind("generic_function")) {
            node = node.field("function");
        } else if (node.is_kind("bracketed_type")) {
            // `<T as Trait>::f` continues at the trait, so `T` adds no segment. For `<T>::f` there
            // is no trait to follow; the descent ends and only `f` remains.
            const Node qualified = node.first_named_child_of_kind("qualified_type");
            node = qualified ? qualified.field("alias") : Node{};
        } else {
            break;
        }
    }
    std::vector<PathSegment> segments;
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        if (is_single_segment(*node)) {
            segments.push_back({*node, {}});
        } else if (node->is("scoped_identifier") || node->is("scoped_type_identifier")) {
            if (const Node name = node->field("name")) segments.push_back({name, {}});
        } else if (node->is("generic_type") || node->is("generic_type_with_turbofish") ||
                   node->is("generic_function")) {
            // Arguments belong to the segment added last, which is why the chain has to be read
            // from the innermost node outwards.
            if (!segments.empty()) segments.back().generics = node->field("type_arguments");
        } else if (!node->is("bracketed_type") && !node->is("qualified_type")) {
            // The descent stopped at a node that is no path, so the whole reading is given up
            // instead of returning its tail.
            return {};
        }
    }
    return segments;
}

bool attribute_is_named(const Attribute& attribute, std::string_view name) {
    if (attribute.doc || attribute.meta.is_null()) return false;
    const std::vector<Node> children = attribute.meta.syntax_children();
    // Only the first child is compared, so `#[cfg(test)]` is named `cfg` whatever its arguments
    // are. In `#[rt::test]` the first child is a scoped identifier, and it does not match `test`.
    return !children.empty() && children.front().is_kind("identifier") && children.front().text() == name;
}

bool has_attribute_named(const Item& item, std::string_view name) {
    const std::vector<Attribute> attributes = item.attributes();
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const Attribute& attribute) { return attribute_is_named(attribute, name); });
}

bool is_test_function(const Item& item) {
    return item.kind() == ItemKind::Function && has_attribute_named(item, "test");
}

std::vector<StructField> struct_fields(const Item& item) {
    std::vector<StructField> fields;
    if (item.kind() != ItemKind::Struct) return fields;
    const Node body = item.node().field("body");
    if (body.is_kind("field_declaration_list")) {
        for (const Node& field : body.syntax_children()) {
            if (!field.is_kind("field_declaration")) continue;
            fields.push_back(
                {field.field("name"), modifier_is_public(field.first_named_child_of_kind("visibility_modifier"))});
        }
    } else if (body.is_kind("ordered_field_declaration_list")) {
        // A positional field is its type, led by the visibility written before it.
        Node modifier;
        for (const Node& child : body.syntax_children()) {
            if (child.is_kind("visibility_modifier")) {
                modifier = child;
            } else if (!child.is_kind("attribute_item")) {
                fields.push_back({{}, modifier_is_public(modifier)});
                // Resetting ends the modifier's reach after one field: `(pub u8, u16)` gives a
                // public and then a private field. An attribute between modifier and type leaves
                // it in place.
                modifier = {};
            }
        }
    }
    return fields;
}

}  // namespace quorv::rust_rules
