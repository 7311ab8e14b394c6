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

// The kinds the parser names; a record holds a kind's number in two bytes
// (the records are most of a check's memory, and each page of it is a
// fault). Anonymous tokens are of their own text instead.
inline constexpr std::array<std::string_view, 170> kind_names{
    "",
    "\"",
    "*/",
    "/*",
    "//",
    "macro_rules!",
    "abstract_type",
    "arguments",
    "array_expression",
    "array_type",
    "assignment_expression",
    "associated_type",
    "async_block",
    "attribute",
    "attribute_item",
    "await_expression",
    "base_field_initializer",
    "binary_expression",
    "block",
    "block_comment",
    "boolean_literal",
    "bounded_type",
    "box_pattern",
    "bracketed_type",
    "break_expression",
    "call_expression",
    "captured_pattern",
    "char_literal",
    "closure_expression",
    "closure_parameters",
    "compound_assignment_expr",
    "const_block",
    "const_item",
    "const_parameter",
    "continue_expression",
    "crate",
    "declaration_list",
    "doc_comment",
    "dynamic_type",
    "else_clause",
    "empty_statement",
    "enum_item",
    "enum_variant",
    "enum_variant_list",
    "escape_sequence",
    "expression_statement",
    "extern_crate_declaration",
    "extern_modifier",
    "field_declaration",
    "field_declaration_list",
    "field_expression",
    "field_identifier",
    "field_initializer",
    "field_initializer_list",
    "field_pattern",
    "float_literal",
    "for_expression",
    "for_lifetimes",
    "foreign_mod_item",
    "fragment_specifier",
    "function_item",
    "function_modifiers",
    "function_signature_item",
    "function_type",
    "gen_block",
    "generic_function",
    "generic_pattern",
    "generic_type",
    "generic_type_with_turbofish",
    "higher_ranked_trait_bound",
    "identifier",
    "if_expression",
    "impl_item",
    "index_expression",
    "inner_attribute_item",
    "inner_doc_comment_marker",
    "integer_literal",
    "label",
    "let_chain",
    "let_condition",
    "let_declaration",
    "lifetime",
    "lifetime_parameter",
    "line_comment",
    "loop_expression",
    "macro_definition",
    "macro_invocation",
    "macro_rule",
    "match_arm",
    "match_block",
    "match_expression",
    "match_pattern",
    "metavariable",
    "mod_item",
    "mut_pattern",
    "mutable_specifier",
    "negative_literal",
    "never_type",
    "or_pattern",
    "ordered_field_declaration_list",
    "outer_doc_comment_marker",
    "parameter",
    "parameters",
    "parenthesized_expression",
    "pointer_type",
    "primitive_type",
    "qualified_type",
    "range_expression",
    "range_pattern",
    "raw_string_literal",
    "ref_pattern",
    "reference_expression",
    "reference_pattern",
    "reference_type",
    "remaining_field_pattern",
    "removed_trait_bound",
    "return_expression",
    "scoped_identifier",
    "scoped_type_identifier",
    "scoped_use_list",
    "self",
    "self_parameter",
    "shebang",
    "shorthand_field_identifier",
    "shorthand_field_initializer",
    "slice_pattern",
    "source_file",
    "static_item",
    "string_content",
    "string_literal",
    "struct_expression",
    "struct_item",
    "struct_pattern",
    "super",
    "token_binding_pattern",
    "token_repetition",
    "token_repetition_pattern",
    "token_tree",
    "token_tree_pattern",
    "trait_bounds",
    "trait_item",
    "try_block",
    "try_expression",
    "tuple_expression",
    "tuple_pattern",
    "tuple_struct_pattern",
    "tuple_type",
    "type_arguments",
    "type_binding",
    "type_cast_expression",
    "type_identifier",
    "type_item",
    "type_parameter",
    "type_parameters",
    "unary_expression",
    "union_item",
    "unit_expression",
    "unit_type",
    "unsafe_block",
    "use_as_clause",
    "use_bounds",
    "use_declaration",
    "use_list",
    "use_wildcard",
    "variadic_parameter",
    "visibility_modifier",
    "where_clause",
    "where_predicate",
    "while_expression",
    "yield_expression",
};

class NodeKind {
public:
    // A name that is no kind does not compile.
    consteval NodeKind(const char* name) : id_(id_named(name)) {}
    constexpr NodeKind() = default;
    // The node's kind is its own text.
    static constexpr NodeKind own_text() { return NodeKind(own_text_id); }

    // The kind a node of its own text spells, or own_text() where its text
    // names no kind.
    static constexpr NodeKind spelled(std::string_view text) {
        for (std::size_t index = 1; index < kind_names.size(); ++index)
            if (kind_names[index] == text) return NodeKind(static_cast<std::uint16_t>(index));
        return own_text();
    }

    constexpr bool is_own_text() const { return id_ == own_text_id; }
    // The kind's number, for a switch over kinds.
    constexpr std::uint16_t number() const { return id_; }
    // The name of a kind that is not its node's own text.
    std::string_view name() const { return kind_names[id_]; }
    friend bool operator==(NodeKind, NodeKind) = default;

private:
    static constexpr std::uint16_t own_text_id = UINT16_MAX;
    constexpr explicit NodeKind(std::uint16_t id) : id_(id) {}
    static consteval std::uint16_t id_named(std::string_view name) {
        const NodeKind kind = spelled(name);
        if (kind.is_own_text()) throw "not a node kind";
        return kind.id_;
    }

    std::uint16_t id_ = 0;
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
    NodeKind kind;
    Field field = Field::None;
    bool named = true;
};
static_assert(sizeof(NodeRecord) == 28);

// A child list entry holds the child's id and, in its top bit, whether the
// child is named; ids therefore stay below it.
inline constexpr std::uint32_t named_child_bit = std::uint32_t{1} << 31;

// A finished tree: its records and child lists, held in tree storage
// (each in a block of its own kind).
class ParsedTree {
public:
    ParsedTree() = default;
    // `source` is the text the tree was made of, kept by the caller as long as the tree.
    ParsedTree(std::string_view source, TreeRegion nodes, std::uint32_t node_count, TreeRegion children,
               std::uint32_t root);

    std::uint32_t root = no_parsed_node;

    const NodeRecord& node(std::uint32_t id) const { return nodes_[id]; }
    std::string_view kind(std::uint32_t id) const {
        const NodeRecord& record = nodes_[id];
        return record.kind.is_own_text() ? std::string_view(source_ + record.start, record.end - record.start)
                                         : record.kind.name();
    }
    // Whether the node is of `kind`: by number, and by text for a token of
    // its own text (which may spell any name).
    bool is(std::uint32_t id, NodeKind kind) const {
        const NodeRecord& record = nodes_[id];
        return record.kind == kind || (record.kind.is_own_text() && this->kind(id) == kind.name());
    }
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
    const char* source_ = nullptr;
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
