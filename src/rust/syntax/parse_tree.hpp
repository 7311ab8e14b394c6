#pragma once

// The tree the hand-written Rust parser builds: node kinds, fields and the
// named flag in the shape the rules and facts read (one record per node,
// comments placed in the smallest node that holds the tokens around them).
// Macro arguments and macro rules stay token trees.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::rust::syntax {

inline constexpr std::uint32_t no_parsed_node = UINT32_MAX;

enum class Field : std::uint8_t {
    None,
    Alias,
    Alternative,
    Argument,
    Arguments,
    Body,
    Bounds,
    Condition,
    Consequence,
    DefaultType,
    Doc,
    Element,
    FieldName,
    Function,
    Inner,
    Left,
    Length,
    List,
    Macro,
    Name,
    Operator,
    Outer,
    Parameters,
    Path,
    Pattern,
    ReturnType,
    Right,
    Trait,
    Type,
    TypeArguments,
    TypeParameters,
    Value,
};

// The name a field goes by ("" for none).
std::string_view field_name(Field field);
Field field_named(std::string_view name);

struct NodeRecord {
    std::string_view kind;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t parent = no_parsed_node;
    // Into ParsedTree::children.
    std::uint32_t first_child = 0;
    std::uint32_t child_count = 0;
    // The place among the parent's children.
    std::uint32_t slot = 0;
    std::uint32_t first_token = 0;
    std::uint32_t last_token = 0;
    Field field = Field::None;
    bool named = true;
};

struct ParsedTree {
    std::vector<NodeRecord> nodes;
    std::vector<std::uint32_t> children;
    std::uint32_t root = no_parsed_node;

    const NodeRecord& node(std::uint32_t id) const { return nodes[id]; }
    std::uint32_t child(std::uint32_t id, std::uint32_t index) const { return children[nodes[id].first_child + index]; }
};

struct RustSyntaxError {
    std::string message;
    std::uint32_t offset = 0;
};

// Deeper nesting of expressions, types, patterns or items is refused.
inline constexpr int max_rust_nesting = 400;

std::expected<ParsedTree, RustSyntaxError> parse_rust_tree(std::string_view source);

}  // namespace quorv::rust::syntax
