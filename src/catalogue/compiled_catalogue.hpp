#pragma once

// The built-in rule catalogue compiled into the program. The build generates
// constant rows from data/rules.json (scripts/catalogue/emit_catalogue_table.py),
// so no run parses the JSON; the rows are plain constants, which keeps the
// generated source quick to compile, and one pass turns them into records.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/rule_metadata.hpp"

namespace quorv::catalogue {

namespace compiled {

// The rows hold no pointers: a text is a place in the table's one pool and a
// list a run of one of its flat lists. A pointer would need a relocation at
// every start, and the loader writing them would copy some forty pages of
// rows into each process.
struct Text {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// `count` elements of a list of the table, from `first`.
struct Slice {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// One item of a list option value: an integer or a text.
struct ListItemRow {
    bool is_integer = false;
    std::int64_t integer = 0;
    Text text;
};

enum class ValueKind : std::uint8_t { Boolean, Integer, String, List };

struct ValueRow {
    ValueKind kind = ValueKind::Boolean;
    bool flag = false;
    std::int64_t integer = 0;
    Text text;
    Slice items;
};

struct OptionRow {
    Text name;
    Text kind;
    bool required = false;
    std::optional<ValueRow> default_value;
    ValueRow current_value;
    std::optional<Text> description;
    std::optional<Slice> choices;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::uint64_t> minimum_items;
};

struct ConstraintRow {
    Text name;
    Text description;
    Slice values;
};

struct LimitRow {
    Text name;
    Text description;
    std::uint32_t value = 0;
};

// Slices of texts are runs of `text_lists`, of analyzers of `analyzers`,
// and so on.
struct RuleRow {
    Text code;
    Text family;
    Text slug;
    Text message;
    std::optional<Text> remediation;
    Text severity;
    bool enabled_by_default = true;
    Slice analyzers;
    Text execution_owner;
    Text kind;
    std::optional<Text> pack;
    std::optional<Text> alias_of;
    std::optional<Text> implementation_code;
    std::optional<Text> source;
    std::optional<bool> cacheable;
    Slice options;
    Slice constraints;
    Slice thresholds;
    Slice contract_behaviors;
    Slice configuration_inputs;
    Slice limits;
};

struct RuleTable {
    std::string_view texts;
    std::span<const Text> text_lists;
    std::span<const model::Analyzer> analyzers;
    std::span<const ListItemRow> items;
    std::span<const OptionRow> options;
    std::span<const ConstraintRow> constraints;
    std::span<const LimitRow> limits;
    // In catalogue order.
    std::span<const RuleRow> rules;
};

// The generated table.
extern const RuleTable rule_rows;

}  // namespace compiled

// Fills `rule`, a record made empty, from `row` of `table`.
void fill_record_of_row(const compiled::RuleTable& table, const compiled::RuleRow& row, model::RuleMetadata& rule);

// The records the rows describe, in their order.
std::vector<model::RuleMetadata> records_of_rows(const compiled::RuleTable& table);

// The built-in records, in catalogue order; every call builds a fresh copy.
inline std::vector<model::RuleMetadata> compiled_rule_catalogue() { return records_of_rows(compiled::rule_rows); }

}  // namespace quorv::catalogue
