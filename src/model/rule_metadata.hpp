#pragma once

// The description of one rule: the built-in catalogue's records and those a
// custom-rule metadata host returns. Plain values; copies are deep.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/analyzer.hpp"

namespace quorv::model {

// One item of a list option value: Integer (tried first) or String.
using RuleOptionListValue = std::variant<std::int64_t, std::string>;

using RuleOptionList = std::vector<RuleOptionListValue>;

// Untagged option value: Boolean, Integer, String or List, read in that order.
using RuleOptionValue = std::variant<bool, std::int64_t, std::string, RuleOptionList>;

struct RuleOptionMetadata {
    std::string name;
    // "boolean", "integer", "string", "string_list" or "integer_list".
    std::string kind;
    bool required = false;
    // The JSON key is `default`; absent means the option has no default.
    std::optional<RuleOptionValue> default_value;
    RuleOptionValue current_value;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> choices;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::uint64_t> minimum_items;

    friend bool operator==(const RuleOptionMetadata&, const RuleOptionMetadata&) = default;
};

struct RuleConstraintMetadata {
    std::string name;
    std::string description;
    std::vector<std::string> values;

    friend bool operator==(const RuleConstraintMetadata&, const RuleConstraintMetadata&) = default;
};

struct RuleLimitMetadata {
    std::string name;
    std::string description;
    std::uint32_t value = 0;

    friend bool operator==(const RuleLimitMetadata&, const RuleLimitMetadata&) = default;
};

struct RuleMetadata {
    std::string code;
    std::string family;
    std::string slug;
    std::string message;
    std::optional<std::string> remediation;
    std::string severity;
    bool enabled_by_default = true;
    std::vector<Analyzer> analyzers;
    // "file", "leaf", "package", "project" or "scope" in the built-in catalogue.
    std::string execution_owner;
    // "core" or "pack" in the built-in catalogue; hosts add custom kinds.
    std::string kind;
    std::optional<std::string> pack;
    std::optional<std::string> alias_of;
    std::optional<std::string> implementation_code;
    std::optional<std::string> source;
    std::optional<bool> cacheable;
    std::vector<RuleOptionMetadata> options;
    std::vector<RuleConstraintMetadata> constraints;
    std::vector<std::string> thresholds;
    std::vector<std::string> contract_behaviors;
    std::vector<std::string> configuration_inputs;
    std::vector<RuleLimitMetadata> limits;

    friend bool operator==(const RuleMetadata&, const RuleMetadata&) = default;
};

// The code whose native implementation runs the rule: `alias_of`, else `code`.
inline const std::string& implementation_identity(const RuleMetadata& rule) {
    return rule.alias_of ? *rule.alias_of : rule.code;
}

}  // namespace quorv::model
