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

using Texts = std::span<const std::string_view>;

// One item of a list option value: an integer or a text.
struct ListItemRow {
    bool is_integer = false;
    std::int64_t integer = 0;
    std::string_view text;
};

enum class ValueKind : std::uint8_t { Boolean, Integer, String, List };

struct ValueRow {
    ValueKind kind = ValueKind::Boolean;
    bool flag = false;
    std::int64_t integer = 0;
    std::string_view text;
    std::span<const ListItemRow> items;
};

struct OptionRow {
    std::string_view name;
    std::string_view kind;
    bool required = false;
    std::optional<ValueRow> default_value;
    ValueRow current_value;
    std::optional<std::string_view> description;
    std::optional<Texts> choices;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::uint64_t> minimum_items;
};

struct ConstraintRow {
    std::string_view name;
    std::string_view description;
    Texts values;
};

struct LimitRow {
    std::string_view name;
    std::string_view description;
    std::uint32_t value = 0;
};

struct RuleRow {
    std::string_view code;
    std::string_view family;
    std::string_view slug;
    std::string_view message;
    std::optional<std::string_view> remediation;
    std::string_view severity;
    bool enabled_by_default = true;
    std::span<const model::Analyzer> analyzers;
    std::string_view execution_owner;
    std::string_view kind;
    std::optional<std::string_view> pack;
    std::optional<std::string_view> alias_of;
    std::optional<std::string_view> implementation_code;
    std::optional<std::string_view> source;
    std::optional<bool> cacheable;
    std::span<const OptionRow> options;
    std::span<const ConstraintRow> constraints;
    Texts thresholds;
    Texts contract_behaviors;
    Texts configuration_inputs;
    std::span<const LimitRow> limits;
};

// The generated rows, in catalogue order.
extern const std::span<const RuleRow> rule_rows;

}  // namespace compiled

// The records the rows describe, in their order.
std::vector<model::RuleMetadata> records_of_rows(std::span<const compiled::RuleRow> rows);

// The built-in records, in catalogue order; every call builds a fresh copy.
inline std::vector<model::RuleMetadata> compiled_rule_catalogue() { return records_of_rows(compiled::rule_rows); }

}  // namespace quorv::catalogue
