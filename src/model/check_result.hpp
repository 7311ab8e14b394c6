/*
 * Plain value records that own their texts and lists. A CheckResult holds Fault entries in two
 * separate lists and ThresholdUse entries beside its counts.
 */
#pragma once

// The result records of a check: one CheckResult per target.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/analyzer.hpp"

namespace quorv::model {

struct Fault {
    std::string code;
    std::optional<std::string> alias_of;
    // Repository-relative, "/" separators.
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    std::string message;
    std::optional<std::string> remediation;
    bool warning = false;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// Declaration order is also sort order: repository_path decides first and effective_value last, so
// moving a field changes how uses sort.
struct ThresholdUse {
    std::string repository_path;
    std::string threshold;
    std::uint64_t override_order = 0;
    std::string matched_pattern;
    std::string reason;
    std::uint32_t effective_value = 0;

    // Field by field; texts byte-wise.
    friend auto operator<=>(const ThresholdUse&, const ThresholdUse&) = default;
};

struct CheckResult {
    Analyzer analyzer = Analyzer::Python;
    std::vector<Fault> faults;
    std::vector<Fault> warnings;
    std::uint64_t selected = 0;
    std::uint64_t excluded = 0;
    std::uint64_t applied_exceptions = 0;
    std::vector<ThresholdUse> threshold_uses;
    // Three states: true, false or not stated.
    std::optional<bool> cacheable;

    friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

}  // namespace quorv::model
