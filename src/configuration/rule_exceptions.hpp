#pragma once

// Checks of the `rule_exceptions` entries and of the test settings.

#include <optional>
#include <string_view>

#include <toml++/toml.h>

#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Whose `rule_exceptions` are checked: a target's analyzer, or (none) the
// repository-level rules, which may name the sources of every analyzer.
struct ExceptionMode {
    std::optional<model::Analyzer> analyzer;
    bool operator==(const ExceptionMode&) const = default;
};

inline constexpr ExceptionMode repository_exception_mode{};

constexpr ExceptionMode exception_mode_for(model::Analyzer analyzer) { return {analyzer}; }

// The analyzer's display name ("TypeScript"), or "repository".
std::string_view exception_mode_label(ExceptionMode mode);

support::Status parse_rule_exceptions(const toml::node* value, ExceptionMode mode);

// One qualified symbol: an ASCII identifier, or two joined by one ".".
bool is_qualified_exception_symbol(std::string_view symbol);

support::Status parse_test_scopes(const toml::node* value);

// A single lower-case path segment such as "unit" or "e2e-smoke".
bool is_test_scope_name(std::string_view name);

}  // namespace quorv::configuration
