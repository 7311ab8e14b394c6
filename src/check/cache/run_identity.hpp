#pragma once

// The run identity of a prepared check: one digest over every prepared
// target, in preparation order.

#include <optional>
#include <span>
#include <string>

#include "model/analyzer.hpp"

namespace quorv::check::cache {

// What the run identity reads of one prepared target.
struct RunIdentityTarget {
    model::Analyzer analyzer = model::default_analyzer;
    // Absent for the unnamed target.
    std::optional<std::string> target_name;
    // The configured `root` text.
    std::string root;
    // The target identity.
    std::string identity;
};

// Lower-case hex SHA-256 over, per target, the analyzer word, the target name
// (empty without one), the root and the target identity, each preceded by
// its byte length as 8 big-endian bytes.
std::string compute_run_identity(std::span<const RunIdentityTarget> targets);

}  // namespace quorv::check::cache
