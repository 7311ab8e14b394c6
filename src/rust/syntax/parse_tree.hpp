#pragma once

// The tree the hand-written Rust parser builds: node kinds, fields and the
// named flag in the shape the rules and facts read (one record per node,
// comments placed in the smallest node that holds the tokens around them).
// Macro arguments and macro rules stay token trees.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::rust::syntax {

class TreeBlock;
struct TreeRegion;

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

inline constexpr std::array<std::string_view, 32> field_names{
    "",
    "alias",
    "alternative",
    "argument",
    "arguments",
    "body",
    "bounds",
    "condition",
    "consequence",
    "default_type",
    "doc",
    "element",
    "field",
    "function",
    "inner",
    "left",
    "length",
    "list",
    "macro",
    "name",
    "operator",
    "outer",
    "parameters",
    "path",
    "pattern",
    "return_type",
    "right",
    "trait",
    "type",
    "type_arguments",
    "type_parameters",
    "value",
};

// The name a field goes by ("" for none).
constexpr std::string_view field_name(Field field) { return field_names[static_cast<std::size_t>(field)]; }

constexpr Field field_named(std::string_view name) {
    for (std::size_t index = 1; index < field_names.size(); ++index)
        if (field_names[index] == name) return static_cast<Field>(index);
    return Field::None;
}

// A field as the rules name it, looked up while compiling: a name that is
// no field does not compile.
struct FieldKey {
    consteval FieldKey(const char* name) : field(field_named(name)) {
        if (field == Field::None) throw "not a field name";
    }
    constexpr FieldKey(Field known) : field(known) {}

    Field field;
};

// A node's kind: a literal of the parser or the node's own text, held in
// ten bytes so that a record takes 36 (the records are most of a check's
// memory, and each page of it is a fault).
class [[gnu::packed]] KindText {
public:
    KindText() = default;
    KindText(std::string_view text) : data_(text.data()), size_(static_cast<std::uint16_t>(text.size())) {}
    KindText(const char* text) : KindText(std::string_view(text)) {}
    operator std::string_view() const { return {data_, size_}; }
    friend bool operator==(KindText a, std::string_view b) { return std::string_view(a) == b; }

private:
    const char* data_ = "";
    std::uint16_t size_ = 0;
};

struct NodeRecord {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t parent = no_parsed_node;
    // Into ParsedTree::children.
    std::uint32_t first_child = 0;
    std::uint32_t child_count = 0;
    // The place among the parent's children.
    std::uint32_t slot = 0;
    KindText kind;
    Field field = Field::None;
    bool named = true;
};
static_assert(sizeof(NodeRecord) == 36);

// A child list entry holds the child's id and, in its top bit, whether the
// child is named; ids therefore stay below it.
inline constexpr std::uint32_t named_child_bit = std::uint32_t{1} << 31;

// A finished tree: its records and child lists, held in tree storage
// (each in a block of its own kind).
class ParsedTree {
public:
    ParsedTree() = default;
    ParsedTree(TreeRegion nodes, std::uint32_t node_count, TreeRegion children, std::uint32_t root);

    std::uint32_t root = no_parsed_node;

    const NodeRecord& node(std::uint32_t id) const { return nodes_[id]; }
    std::uint32_t child(std::uint32_t id, std::uint32_t index) const {
        return children_[nodes_[id].first_child + index] & ~named_child_bit;
    }
    // Read beside the child's id: walks skip anonymous tokens without
    // loading their records.
    bool child_is_named(std::uint32_t id, std::uint32_t index) const {
        return (children_[nodes_[id].first_child + index] & named_child_bit) != 0;
    }
    std::uint32_t node_count() const { return node_count_; }

private:
    std::shared_ptr<const TreeBlock> node_storage_;
    std::shared_ptr<const TreeBlock> child_storage_;
    const NodeRecord* nodes_ = nullptr;
    const std::uint32_t* children_ = nullptr;
    std::uint32_t node_count_ = 0;
};

struct RustSyntaxError {
    std::string message;
    std::uint32_t offset = 0;
};

// Deeper nesting of expressions, types, patterns or items is refused.
inline constexpr int max_rust_nesting = 400;

std::expected<ParsedTree, RustSyntaxError> parse_rust_tree(std::string_view source);

}  // namespace quorv::rust::syntax
