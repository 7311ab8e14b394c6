#pragma once

// The table from rule code to function that every family answers through.
// Codes compare as whole texts, so a family refuses a code it does not list
// before it reads any fact.

#include <span>
#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

using CodeRule = NativeFindings (*)(const NativeRuleInput& input, std::string_view code);

struct CodeRuleEntry {
    std::string_view code;
    CodeRule rule;
};

// The listed rule's findings, or a refusal when the table lacks the code.
inline FamilyAnswer answer_from_table(std::span<const CodeRuleEntry> table, const NativeRuleInput& input,
                                      std::string_view code) {
    for (const CodeRuleEntry& entry : table)
        if (entry.code == code) return entry.rule(input, entry.code);
    return NotMine{};
}

}  // namespace quorv::python_rules
