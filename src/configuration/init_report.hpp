#pragma once

// The blocks of init's report that depend only on the plan and on the
// output of the drift check.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "configuration/init_planning.hpp"

namespace quorv::configuration {

// Regular `.py` files below `directory`, links not followed, nothing skipped.
std::size_t count_python_files(const std::filesystem::path& directory);

// What was detected or created, ending with "Wrote quorv.toml".
std::string render_init_summary(const std::filesystem::path& root, const InitPlan& plan);

// The faults and files named by the location lines of a check report.
struct DriftCount {
    std::size_t faults = 0;
    std::size_t files = 0;
};

DriftCount count_drift(std::string_view check_stdout);

std::string render_drift_block(const DriftCount& drift);

// The closing lines that point at `check` and at `rule` with a code of the
// plan's analyzers.
std::string init_next_steps(const InitPlan& plan);

}  // namespace quorv::configuration
