// Rule metadata records from JSON, by field name or by position.

#include <fmt/format.h>

#include "catalogue/json_field_reader.hpp"
#include "catalogue/rule_metadata_json.hpp"

namespace quorv::catalogue {

using support::json::Value;
namespace fields = json_fields;

namespace {

// The type check must come first, since `as_string` is used for both the lookup and the error
// text. A number such as 5 fails as an invalid type, while an unrecognised word fails as an
// unknown variant that quotes the word.
support::Result<model::Analyzer> read_analyzer(const Value& value) {
    if (!value.is_string()) return support::fail(fields::invalid_type(value, "enum Analyzer"));
    if (auto analyzer = model::parse_analyzer(value.as_string())) return *analyzer;
    return support::fail(fmt::format("unknown variant `{}`, expected one of `python`, `rust`, `typescript`, `svelte`",
                                     value.as_string()));
}

// Null is a successful read of an absent default, so the result holds an empty optional and not an
// error. Any other value goes to the option value reader, whose error is passed on unchanged.
support::Result<std::optional<model::RuleOptionValue>> read_default(const Value& value) {
    if (value.is_null()) return std::optional<model::RuleOptionValue>();
    auto option_value = deserialize_rule_option_value_json(value);
    if (!option_value) return std::unexpected(std::move(option_value.error()));
    return std::optional<model::RuleOptionValue>(std::move(*option_value));
}

// `Record` is named explicitly for `read_list` but deduced here from the function pointer, so
// callers pass just the value and the record's reader.
template <class Record>
support::Result<std::vector<Record>> read_records(const Value& value,
                                                  support::Result<Record> (*read_record)(const Value&)) {
    return fields::read_list<Record>(value, read_record);
}

}  // namespace

// Each row ties a key to a setter that writes straight into `option`; nothing is read until
// `read_record` runs with the shape. The setters hold references to the local record, so the shape
// must not be kept beyond this call. Rows flagged false use readers for optional fields, while
// `current_value` is flagged true and goes directly to the option value reader, without the null
// handling `default` gets.
support::Result<model::RuleOptionMetadata> deserialize_rule_option_metadata(const Value& value) {
    model::RuleOptionMetadata option;
    fields::RecordShape shape{
        "RuleOptionMetadata",
        {
            {"name", true, fields::into(option.name, fields::read_string)},
            {"kind", true, fields::into(option.kind, fields::read_string)},
            {"required", true, fields::into(option.required, fields::read_bool)},
            {"default", false, fields::into(option.default_value, read_default)},
            {"current_value", true, fields::into(option.current_value, deserialize_rule_option_value_json)},
            {"description", false, fields::into(option.description, fields::read_optional_string)},
            {"choices", false, fields::into(option.choices, fields::read_optional_string_list)},
            {"minimum", false, fields::into(option.minimum, fields::read_optional_i64)},
            {"maximum", false, fields::into(option.maximum, fields::read_optional_i64)},
            {"minimum_items", false, fields::into(option.minimum_items, fields::read_optional_usize)},
        },
        10,
    };
    // A failure returns just the error, so a record with some fields already set never reaches the
    // caller.
    if (auto status = fields::read_record(value, shape); !status) return std::unexpected(std::move(status.error()));
    return option;
}

// All three rows are flagged true, and `values` takes a list of strings, so one element that is
// not a string fails the whole constraint.
support::Result<model::RuleConstraintMetadata> deserialize_rule_constraint_metadata(const Value& value) {
    model::RuleConstraintMetadata constraint;
    fields::RecordShape shape{
        "RuleConstraintMetadata",
        {
            {"name", true, fields::into(constraint.name, fields::read_string)},
            {"description", true, fields::into(constraint.description, fields::read_string)},
            {"values", true, fields::into(constraint.values, fields::read_string_list)},
        },
        3,
    };
    if (auto status = fields::read_record(value, shape); !status) return std::unexpected(std::move(status.error()));
    return constraint;
}

// `value` goes through the 32-bit unsigned reader, unlike the optional 64-bit bounds of an option.
support::Result<model::RuleLimitMetadata> deserialize_rule_limit_metadata(const Value& value) {
    model::RuleLimitMetadata limit;
    fields::RecordShape shape{
        "RuleLimitMetadata",
        {
            {"name", true, fields::into(limit.name, fields::read_string)},
            {"description", true, fields::into(limit.description, fields::read_string)},
            {"value", true, fields::into(limit.value, fields::read_u32)},
        },
        3,
    };
    if (auto status = fields::read_record(value, shape); !status) return std::unexpected(std::move(status.error()));
    return limit;
}

// Reads a whole rule, with its nested options, constraints and limits read by the functions above.
// An error in one nested element climbs through `read_list` and the field's setter to
// `read_record`.
support::Result<model::RuleMetadata> deserialize_rule_metadata(const Value& value) {
    model::RuleMetadata rule;
    // These lambdas give the list readers the one-argument form that `into` calls. `into` copies
    // them into its setter, and they capture nothing, so they add no lifetime concern.
    auto analyzers = [](const Value& v) { return fields::read_list<model::Analyzer>(v, read_analyzer); };
    auto options = [](const Value& v) { return read_records(v, deserialize_rule_option_metadata); };
    auto constraints = [](const Value& v) { return read_records(v, deserialize_rule_constraint_metadata); };
    auto limits = [](const Value& v) { return read_records(v, deserialize_rule_limit_metadata); };
    // The order of the rows is the only field order handed to `read_record`, so moving a row also
    // changes what a positional array means.
    fields::RecordShape shape{
        "RuleMetadata",
        {
            {"code", true, fields::into(rule.code, fields::read_string)},
            {"family", true, fields::into(rule.family, fields::read_string)},
            {"slug", true, fields::into(rule.slug, fields::read_string)},
            {"message", true, fields::into(rule.message, fields::read_string)},
            {"remediation", false, fields::into(rule.remediation, fields::read_optional_string)},
            {"severity", true, fields::into(rule.severity, fields::read_string)},
            {"enabled_by_default", true, fields::into(rule.enabled_by_default, fields::read_bool)},
            {"analyzers", true, fields::into(rule.analyzers, analyzers)},
            {"execution_owner", true, fields::into(rule.execution_owner, fields::read_string)},
            {"kind", true, fields::into(rule.kind, fields::read_string)},
            {"pack", false, fields::into(rule.pack, fields::read_optional_string)},
            {"alias_of", false, fields::into(rule.alias_of, fields::read_optional_string)},
            {"implementation_code", false, fields::into(rule.implementation_code, fields::read_optional_string)},
            {"source", false, fields::into(rule.source, fields::read_optional_string)},
            {"cacheable", false, fields::into(rule.cacheable, fields::read_optional_bool)},
            {"options", false, fields::into(rule.options, options)},
            {"constraints", false, fields::into(rule.constraints, constraints)},
            {"thresholds", false, fields::into(rule.thresholds, fields::read_string_list)},
            {"contract_behaviors", false, fields::into(rule.contract_behaviors, fields::read_string_list)},
            {"configuration_inputs", false, fields::into(rule.configuration_inputs, fields::read_string_list)},
            {"limits", false, fields::into(rule.limits, limits)},
        },
        10,
    };
    if (auto status = fields::read_record(value, shape); !status) return std::unexpected(std::move(status.error()));
    return rule;
}

// An empty array gives an empty list. If the third of five records fails, the two already read are
// dropped and the last two are not looked at.
support::Result<std::vector<model::RuleMetadata>> deserialize_rule_metadata_list(const Value& value) {
    return read_records(value, deserialize_rule_metadata);
}

}  // namespace quorv::catalogue
