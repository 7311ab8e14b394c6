#pragma once

// The two forms of a configuration table (explicit `[targets.<name>]`
// tables or one legacy top-level target) and the choice of targets.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The table chosen for one load.
struct SelectedTargetTable {
    std::string root = ".";
    std::optional<std::string> target_name;
    toml::table table;
    model::Analyzer analyzer = model::default_analyzer;
};

// One checked explicit target: its normalised root, analyzer and table
// without `analyzer` and `root` (threshold aliases folded for web targets).
struct NamedTarget {
    std::string root;
    model::Analyzer analyzer = model::default_analyzer;
    toml::table table;
};

// Keyed by target name in byte-wise order.
using NamedTargets = std::map<std::string, NamedTarget, std::less<>>;

// True for the explicit form: the table has a `targets` key.
bool is_explicit_form(const toml::table& top_level);

support::Result<NamedTargets> parse_configuration_targets(const toml::table& top_level);

bool is_unknown_target_key(std::string_view key);

// The targets a run loads: the given name, every name in order, or one
// unnamed entry for the legacy form.
support::Result<std::vector<std::optional<std::string>>> select_target_names(
    const toml::table& top_level, const std::optional<std::string>& target_name);

support::Result<SelectedTargetTable> select_configured_target(const toml::table& top_level,
                                                              const std::optional<std::string>& target_name);

// The legacy target's table: the top level without `dupes`.
toml::table legacy_target_table(const toml::table& top_level);

}  // namespace quorv::configuration
