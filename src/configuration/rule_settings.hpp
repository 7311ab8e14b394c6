#pragma once

// Checks of the rule settings of a target or of `repository_rules`:
// rule packs, rule options, selector lists, path-scoped ignores and the
// dead-code settings, and the repository check settings.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

inline constexpr std::array<std::string_view, 4> known_rule_packs{"dagster", "rust", "sveltekit", "typescript"};

// The rule codes dead-code analysis adds to `select`.
inline constexpr std::array<std::string_view, 3> dead_code_rule_codes{"QFL106", "QFL107", "QFL108"};

support::Status parse_rule_packs(const toml::node* value);

// `is_rust` tells whether the options belong to a Rust target.
support::Status parse_rule_options(const toml::node* value, bool is_rust);

// One of `select`, `warn`, `ignore`, named `name` in messages.
support::Status parse_rule_selectors(const toml::node* value, std::string_view name);

support::Status parse_rule_ignores(const toml::node* value);

// The `dead_code` value (nullptr when absent) as settings.
support::Result<DeadCodeConfig> read_dead_code_settings(const toml::node* value);

// Nothing when the top-level table has no `repository_rules` table. The
// table is assumed checked; nothing is reported.
std::optional<RepositoryCheckSettings> read_repository_check_settings(const toml::table& top_level);

}  // namespace quorv::configuration
