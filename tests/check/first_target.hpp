#pragma once

// The first target of a fixture repository, prepared as `check` prepares
// it and with its sources prepared for its analyzer. Call it from inside the
// repository.

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "check/driver/source_preparation.hpp"
#include "check/preparation/prepared_check.hpp"
#include "reporting/check_options.hpp"

namespace quorv::check::testing {

inline std::expected<analysis::PreparedTarget, std::string> prepare_first_target() {
    reporting::CheckOptions options;
    options.color = "never";
    options.cache = false;
    auto prepared = prepare_check_targets(options, std::nullopt);
    if (!prepared) return std::unexpected(prepared.error());
    analysis::PreparedTarget target = std::move(prepared->targets.at(0));
    auto sources = prepare_target_sources(target.configuration, target.target_root, std::move(target.source_files),
                                          target.project_inputs);
    if (!sources) return std::unexpected(sources.error());
    target.source_files = std::move(*sources);
    return target;
}

}  // namespace quorv::check::testing
