#pragma once

// The keys of a target's configuration table and the names its values may
// take.

#include <array>
#include <string_view>

namespace quorv::configuration {

// The 27 keys a target's configuration table may hold.
inline constexpr std::array<std::string_view, 27> configuration_keys{
    "dead_code",       "roots",        "tests",
    "test_scopes",     "test_layout",  "tooling",
    "generated",       "select",       "warn",
    "ignore",          "rule_paths",   "rule_modules",
    "rule_packs",      "rule_options", "thresholds",
    "roles",           "contracts",    "ui_kit",
    "shadcn",          "openapi",      "ownership_roots",
    "rule_exceptions", "rule_ignores", "threshold_overrides",
    "cache",           "evaluation",   "skills"};

inline constexpr std::array<std::string_view, 8> role_names{"classes", "constants", "exceptions", "helpers",
                                                            "main",    "models",    "rules",      "types"};

// What a naming contract may promise of the functions it names; each is
// checked by one naming rule per analyzer.
inline constexpr auto contract_behaviors =
    std::to_array<std::string_view>({"no-return", "returns-bool", "returns-value", "returns-iterator"});

}  // namespace quorv::configuration
