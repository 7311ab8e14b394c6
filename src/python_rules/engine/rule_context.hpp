#pragma once

// The record every rule family reads besides the unit's facts. All relative
// texts are relative to `target_root`.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/root_kind.hpp"
#include "python/dead_code_settings.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/unit_roles.hpp"

namespace quorv::python_rules {

// A configured source root: its kind and its text.
struct SourceRootEntry {
    configuration::RootKind kind = configuration::RootKind::Runtime;
    std::string path;

    friend bool operator==(const SourceRootEntry&, const SourceRootEntry&) = default;
};

struct TargetRuleShare;

// Implementation code → option name → compact JSON text of the value.
using NativeOptions = std::map<std::string, std::map<std::string, std::string>>;

struct NativeRuleContext {
    configuration::RootKind root_kind = configuration::RootKind::Runtime;
    std::string unit_path;
    // Repository-relative; only for messages that name the unit.
    std::string repository_path;
    // `unit_path` split at "/".
    std::vector<std::string> path_components;
    // Below the source root, file name last.
    std::vector<std::string> relative_parts;
    std::string source_root_name;
    std::string file_name;
    // These three are present exactly for a runtime unit under an ownership
    // root. `unit_depth` indexes `path_components` and `domain_index`
    // indexes `relative_parts` at the first component below that root.
    std::optional<std::size_t> unit_depth;
    std::optional<std::size_t> domain_index;
    std::optional<std::string> root_directory;
    // `target_root` joined with every ownership root, in configuration order.
    std::vector<std::string> runtime_roots;
    // Roots, then tests, then tooling, each in configuration order.
    std::vector<SourceRootEntry> source_roots;
    std::string target_root;
    std::optional<ModuleRole> role_name;
    bool under_main_directory = false;
    // Under a `main` directory and not an `__init__.py`.
    bool main_module_file = false;
    // Always empty in a native job.
    std::vector<std::string> custom_rule_sources;
    std::vector<std::string> tooling_names;
    std::vector<std::string> test_scopes;
    std::vector<configuration::NamingContract> naming_contracts;
    configuration::ThresholdMap thresholds;
    RepositoryFacts repository_facts;
    // Answered once for the target; read after `repository_facts`.
    std::vector<const RepositoryFacts*> shared_repository_facts;
    NativeOptions native_options;
    python::DeadCodeSettings dead_code;
    // Built from the fields above once per target; absent in a context made
    // by hand, whose readers then compute what they need themselves.
    std::shared_ptr<const TargetRuleShare> target_share;
};

}  // namespace quorv::python_rules
