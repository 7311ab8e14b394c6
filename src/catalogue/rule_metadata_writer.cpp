// Rule metadata records as JSON objects, every key always written.

#include "catalogue/rule_metadata_json.hpp"

namespace quorv::catalogue {

using support::json::Array;
using support::json::Object;
using support::json::Value;

namespace {

// An empty optional becomes null, so the writers below can call set for it without a branch. The
// test is for presence and not for truth: an optional holding false or 0 is written as that value,
// and a reader can tell it from one that was never given.
template <class T>
Value optional_value(const std::optional<T>& value) {
    return value ? Value(*value) : Value(nullptr);
}

Value constraint_to_json(const model::RuleConstraintMetadata& constraint) {
    Object object;
    object.set("name", constraint.name);
    object.set("description", constraint.description);
    object.set("values", support::json::text_array_value(constraint.values));
    return Value(std::move(object));
}

Value limit_to_json(const model::RuleLimitMetadata& limit) {
    Object object;
    object.set("name", limit.name);
    object.set("description", limit.description);
    // The cast settles on one unsigned 64-bit type for the JSON number, whatever integer type the
    // model uses for its limits.
    object.set("value", static_cast<std::uint64_t>(limit.value));
    return Value(std::move(object));
}

// Calls convert once per item, so the array has the length and order of the vector; an empty
// vector gives an empty array and not null. Convert is a plain function here, which lets options,
// constraints and limits share this loop.
template <class Record, class Convert>
Value records(const std::vector<Record>& items, Convert convert) {
    Array array;
    for (const Record& item : items) array.push_back(convert(item));
    return Value(std::move(array));
}

}  // namespace

Value rule_option_metadata_to_json(const model::RuleOptionMetadata& option) {
    Object object;
    object.set("name", option.name);
    object.set("kind", option.kind);
    object.set("required", option.required);
    // The default is a variant, so it can't go through optional_value and needs the option value
    // writer. Null means that no default is recorded, while a default of false is written as
    // false. The current value on the next line has no such empty state.
    object.set("default", option.default_value ? rule_option_value_to_json(*option.default_value) : Value(nullptr));
    object.set("current_value", rule_option_value_to_json(option.current_value));
    object.set("description", optional_value(option.description));
    // Null says that the option records no choices at all; a list that is present but empty still
    // takes the array branch.
    object.set("choices", option.choices ? support::json::text_array_value(*option.choices) : Value(nullptr));
    object.set("minimum", optional_value(option.minimum));
    object.set("maximum", optional_value(option.maximum));
    object.set("minimum_items", optional_value(option.minimum_items));
    return Value(std::move(object));
}

Value rule_metadata_to_json(const model::RuleMetadata& rule) {
    Array analyzers;
    // Analyzers are written by name in the order the rule lists them, not as enum numbers, so the
    // output doesn't depend on how the enum is laid out.
    for (model::Analyzer analyzer : rule.analyzers) analyzers.emplace_back(model::analyzer_name(analyzer));
    Object object;
    object.set("code", rule.code);
    object.set("family", rule.family);
    object.set("slug", rule.slug);
    object.set("message", rule.message);
    object.set("remediation", optional_value(rule.remediation));
    object.set("severity", rule.severity);
    object.set("enabled_by_default", rule.enabled_by_default);
    object.set("analyzers", Value(std::move(analyzers)));
    object.set("execution_owner", rule.execution_owner);
    object.set("kind", rule.kind);
    object.set("pack", optional_value(rule.pack));
    object.set("alias_of", optional_value(rule.alias_of));
    object.set("implementation_code", optional_value(rule.implementation_code));
    object.set("source", optional_value(rule.source));
    object.set("cacheable", optional_value(rule.cacheable));
    // The public option writer doubles as the converter, so an option nested in a rule has the
    // same shape as one written alone.
    object.set("options", records(rule.options, rule_option_metadata_to_json));
    object.set("constraints", records(rule.constraints, constraint_to_json));
    object.set("thresholds", support::json::text_array_value(rule.thresholds));
    object.set("contract_behaviors", support::json::text_array_value(rule.contract_behaviors));
    object.set("configuration_inputs", support::json::text_array_value(rule.configuration_inputs));
    object.set("limits", records(rule.limits, limit_to_json));
    return Value(std::move(object));
}

}  // namespace quorv::catalogue
