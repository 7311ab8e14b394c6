// Records from the generated constant rows of the built-in catalogue.

#include "catalogue/compiled_catalogue.hpp"

#include <string>

namespace quorv::catalogue {

using namespace compiled;

namespace {

std::optional<std::string> optional_text(const std::optional<std::string_view>& text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::vector<std::string> text_list(Texts texts) { return {texts.begin(), texts.end()}; }

template <class Row, class Record>
std::vector<Record> records(std::span<const Row> rows, Record (*make)(const Row&)) {
    std::vector<Record> out;
    out.reserve(rows.size());
    for (const Row& row : rows) out.push_back(make(row));
    return out;
}

model::RuleOptionListValue list_item(const ListItemRow& row) {
    if (row.is_integer) return row.integer;
    return std::string(row.text);
}

model::RuleOptionValue option_value(const ValueRow& row) {
    switch (row.kind) {
        case ValueKind::Boolean: return row.flag;
        case ValueKind::Integer: return row.integer;
        case ValueKind::String: return std::string(row.text);
        case ValueKind::List: break;
    }
    return records(row.items, list_item);
}

model::RuleOptionMetadata option(const OptionRow& row) {
    model::RuleOptionMetadata option;
    option.name = row.name;
    option.kind = row.kind;
    option.required = row.required;
    if (row.default_value) option.default_value = option_value(*row.default_value);
    option.current_value = option_value(row.current_value);
    option.description = optional_text(row.description);
    if (row.choices) option.choices = text_list(*row.choices);
    option.minimum = row.minimum;
    option.maximum = row.maximum;
    option.minimum_items = row.minimum_items;
    return option;
}

model::RuleConstraintMetadata constraint(const ConstraintRow& row) {
    return {std::string(row.name), std::string(row.description), text_list(row.values)};
}

model::RuleLimitMetadata limit(const LimitRow& row) {
    return {std::string(row.name), std::string(row.description), row.value};
}

model::RuleMetadata rule(const RuleRow& row) {
    model::RuleMetadata rule;
    rule.code = row.code;
    rule.family = row.family;
    rule.slug = row.slug;
    rule.message = row.message;
    rule.remediation = optional_text(row.remediation);
    rule.severity = row.severity;
    rule.enabled_by_default = row.enabled_by_default;
    rule.analyzers.assign(row.analyzers.begin(), row.analyzers.end());
    rule.execution_owner = row.execution_owner;
    rule.kind = row.kind;
    rule.pack = optional_text(row.pack);
    rule.alias_of = optional_text(row.alias_of);
    rule.implementation_code = optional_text(row.implementation_code);
    rule.source = optional_text(row.source);
    rule.cacheable = row.cacheable;
    rule.options = records(row.options, option);
    rule.constraints = records(row.constraints, constraint);
    rule.thresholds = text_list(row.thresholds);
    rule.contract_behaviors = text_list(row.contract_behaviors);
    rule.configuration_inputs = text_list(row.configuration_inputs);
    rule.limits = records(row.limits, limit);
    return rule;
}

}  // namespace

std::vector<model::RuleMetadata> records_of_rows(std::span<const RuleRow> rows) { return records(rows, rule); }

}  // namespace quorv::catalogue
