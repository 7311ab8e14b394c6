#pragma once

// Contract exemptions: units of methods that implement a configured
// contract's abstract methods, in classes derived from it, are forced.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "configuration/dupes_settings.hpp"
#include "dupes/unit_collection.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

// One flag per unit, in order (true: forced), or the first class-not-found
// or glob error.
support::Result<std::vector<bool>> apply_contract_exemptions(
    const std::filesystem::path& repository_root, const std::vector<std::string>& source_roots,
    const std::vector<configuration::ContractExemption>& exemptions, std::span<const DuplicateUnit* const> units);

}  // namespace quorv::dupes
