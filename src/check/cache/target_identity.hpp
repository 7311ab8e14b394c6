#pragma once

// The identity of one prepared target: a digest of everything that could
// change its check report. The input records below hold exactly what the
// digest reads of the target's configuration and project inputs, with the
// names of the prepared records' fields; sources are read as `CacheFile`.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/cache/cache_file.hpp"
#include "check/cache/observations.hpp"
#include "model/analyzer.hpp"
#include "support/result.hpp"
#include "support/shared_text.hpp"

namespace quorv::check::cache {

enum class TestLayout { Mirrored, Colocated };

struct IdentityOwnershipRoot {
    // Target-relative directory.
    std::string ownership_root;
    // "ownership_roots[{}] ({})" or "roots[{}]".
    std::string ownership_root_declaration;
};

struct IdentityConfiguration {
    // The selected target table rendered again as TOML.
    std::string normalized_text;
    // The configuration file as read.
    support::SharedText source_text;
    model::Analyzer analyzer = model::default_analyzer;
    // Absent for the unnamed target.
    std::optional<std::string> target_name;
    // Repository-relative, "." for the unnamed target.
    std::string root;
    std::vector<std::string> ownership_roots;
    std::vector<IdentityOwnershipRoot> resolved_ownership_roots;
    TestLayout test_layout = TestLayout::Mirrored;
    // Relative to the target root.
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
};

struct IdentityProjectInput {
    std::string repository_path;
    std::string path;
    std::string digest;
    bool present = true;
};

// Lower-case hex SHA-256 of the target's inputs, or the message of the first
// file that could not be walked or read.
support::Result<std::string> compute_check_cache_identity(const std::filesystem::path& repository_root,
                                                          const std::filesystem::path& target_root,
                                                          const IdentityConfiguration& configuration,
                                                          std::span<const CacheFile> sources,
                                                          std::span<const IdentityProjectInput> inputs, bool warn);

// The observations the identity digests: the entries below the configured
// roots, tests and tooling paths (relative to the target root). The walk
// needs nothing else, so a caller may run it beside other work.
support::Result<ObservationMap> collect_identity_observations(const std::filesystem::path& repository_root,
                                                              const std::filesystem::path& target_root,
                                                              std::span<const std::string> roots,
                                                              std::span<const std::string> tests,
                                                              std::span<const std::string> tooling);

// The same identity from observations collected beforehand.
support::Result<std::string> compute_check_cache_identity(const std::filesystem::path& repository_root,
                                                          const std::filesystem::path& target_root,
                                                          const IdentityConfiguration& configuration,
                                                          std::span<const CacheFile> sources,
                                                          std::span<const IdentityProjectInput> inputs, bool warn,
                                                          const ObservationMap& observations);

// "Could not fingerprint Python support file {path}: {error}".
std::string python_support_file_error(const std::filesystem::path& path, std::string_view error);

}  // namespace quorv::check::cache
