/*
 * Turns analyzer lists and rule option metadata into card text. The table builder sends each field
 * through a small helper that settles how absence reads, and option values take the text of the
 * shared JSON writer.
 */
#include "catalogue/rule_card_pieces.hpp"

#include <fmt/format.h>

#include "catalogue/rule_metadata_json.hpp"
#include "support/json.hpp"

namespace quorv::catalogue {

namespace {

// Only the two list kinds are reworded; any other kind passes through unchanged.
std::string option_type_text(const std::string& kind) {
    if (kind == "integer_list") return "list[integer]";
    if (kind == "string_list") return "list[string]";
    return kind;
}

// Tests presence, not the number, so a minimum of 0 prints "0" and not "None".
template <class Number>
std::string optional_number(const std::optional<Number>& number) {
    return number ? fmt::to_string(*number) : "None";
}

// Absent choices read "null", not "None"; a present but empty list still becomes a JSON array.
std::string choices_text(const std::optional<std::vector<std::string>>& choices) {
    if (!choices) return "null";
    support::json::Array array;
    for (const std::string& choice : *choices) array.emplace_back(choice);
    return support::json::write_compact(support::json::Value(std::move(array)));
}

}  // namespace

std::vector<std::string> analyzer_names(std::span<const model::Analyzer> analyzers) {
    std::vector<std::string> names;
    names.reserve(analyzers.size());
    for (model::Analyzer analyzer : analyzers) names.emplace_back(model::analyzer_name(analyzer));
    return names;
}

std::string render_option_value(const std::optional<model::RuleOptionValue>& value) {
    return value ? serialize_rule_option_value(*value) : "None";
}

// A required option shows "required" as its default even if a default value is stored.
std::vector<std::pair<std::string, std::string>> render_rule_option_table(const model::RuleOptionMetadata& option) {
    return {
        {"Type", option_type_text(option.kind)},
        {"Required", option.required ? "true" : "false"},
        {"Default", option.required ? "required" : render_option_value(option.default_value)},
        {"Current value", render_option_value(option.current_value)},
        {"Description", option.description.value_or("None")},
        {"Choices", choices_text(option.choices)},
        {"Minimum", optional_number(option.minimum)},
        {"Maximum", optional_number(option.maximum)},
        {"Minimum items", optional_number(option.minimum_items)},
    };
}

}  // namespace quorv::catalogue
