#pragma once

// One target prepared for its analyzer: its configuration, ownership roots,
// source files and project inputs, and the identity the cache keys on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/directory_listings.hpp"
#include "analysis/ownership_roots.hpp"
#include "analysis/source_file.hpp"
#include "configuration/configuration.hpp"
#include "support/json.hpp"

namespace quorv::analysis {

// A file outside the sources whose content changes a target's report.
struct ProjectInput {
    std::filesystem::path absolute_path;
    std::vector<std::filesystem::path> parents;
    std::string repository_path;
    std::string path;
    std::string contents;
    std::string digest;
    bool present = true;
};

struct PreparedTarget {
    std::filesystem::path repository_root;
    std::filesystem::path target_root;
    configuration::Configuration configuration;
    // Filled by preparation; the configuration record has no slot for it.
    std::vector<ResolvedOwnershipRoot> resolved_ownership_roots;
    std::vector<SourceFile> source_files;
    // What the source walk listed, for the analyzers that ask the file system
    // below the sources again.
    DirectoryListings directory_listings;
    std::vector<ProjectInput> project_inputs;
    std::string identity;
    std::optional<support::json::Value> facts;
    std::uint64_t excluded = 0;
    bool cache_enabled = true;
    bool use_color = false;
    // Set when the source walk showed that the bytecode clean-up after the
    // check removes nothing below the target's configured paths.
    bool bytecode_free = false;
};

}  // namespace quorv::analysis
