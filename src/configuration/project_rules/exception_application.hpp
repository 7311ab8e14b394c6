#pragma once

// After a target's analysis: faults covered by a rule exception are
// removed and counted, and an exception of a selected rule that covered no
// fault ends the target's check.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/project_rules/fault_symbols.hpp"
#include "model/check_result.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

struct RuleExceptionInput {
    // In analysis order; warnings are treated like faults.
    std::vector<model::Fault> faults;
    std::span<const ExceptionSourceFile> sources;
    std::filesystem::path repository_root;
    // The codes of the target's blocking and warning rules.
    std::set<std::string> selected_codes;
    // Set when the run was narrowed to some files (positional paths,
    // evaluation include or exclude): the repository-relative paths of the
    // files evaluated. An exception for any other file could not have
    // matched, so it is never reported as stale.
    std::optional<std::set<std::string>> evaluated_paths;
    PythonSymbolLookup symbol_at_position;
};

struct RuleExceptionOutcome {
    std::vector<model::Fault> kept;
    // Distinct (rule, path, symbol or none) keys that covered a fault.
    std::uint64_t applied_exceptions = 0;
};

// `Fault.path` as exception paths are written: made relative when it is an
// absolute path beneath the repository root, "/" separators, no leading "/".
std::string normalized_fault_path(std::string_view fault_path, const std::filesystem::path& repository_root);

support::Result<RuleExceptionOutcome> apply_rule_exceptions(RuleExceptionInput input,
                                                            const Configuration& configuration);

}  // namespace quorv::configuration
