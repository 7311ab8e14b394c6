#pragma once

// What every native job of one Python target shares, read-only.

#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "configuration/configuration.hpp"
#include "python/dead_code_settings.hpp"
#include "python_rules/engine/module_handle.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

// Target-relative path → facts.
using FactsByPath = std::unordered_map<std::string, ModuleFactsHandle>;
// Dotted module name → facts, for the sources that are not tests.
using FactsByModule = std::unordered_map<std::string, ModuleFactsHandle>;

// Answers a unit's repository queries on disk; provided by the check
// pipeline, which owns the file-system side.
using RepositoryQueryAnswerer = std::function<support::Result<RepositoryFacts>(
    const std::filesystem::path& target_root, std::span<const RepositoryQuery> queries,
    const FactsByPath& facts_by_path, const FactsByModule& facts_by_module)>;

struct NativeJobEnvironment {
    configuration::Configuration configuration;
    python::DeadCodeSettings dead_code;
    // Canonical; faults are written relative to it.
    std::filesystem::path repository_root;
    // Canonical; every relative text of a unit is relative to it.
    std::filesystem::path target_root;
    // Target-relative directories of the resolved ownership roots, in order.
    std::vector<std::string> ownership_roots;
    FactsByPath facts_by_path;
    FactsByModule facts_by_module;
    std::vector<PythonModuleHandle> modules;
    // The pyproject entry-point modules, sorted, without repeats.
    std::vector<std::string> entry_modules;
    // Target-relative paths of the test sources, in source order.
    std::vector<std::string> test_source_paths;
    // Selected codes of the warning tier.
    std::set<std::string, std::less<>> warning_codes;
    // Required once a registered planner asks for queries.
    RepositoryQueryAnswerer answer_queries;
};

}  // namespace quorv::python_rules
