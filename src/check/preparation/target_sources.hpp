#pragma once

// The source files of one analyzer target, found beneath its configured
// roots, tests and tooling paths, and their split by the evaluation globs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "analysis/directory_listings.hpp"
#include "analysis/ownership_roots.hpp"
#include "analysis/source_file.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct EvaluatedSources {
    std::vector<analysis::SourceFile> files;
    std::uint64_t excluded = 0;
};

// Whether each source's SHA-256 digest is computed: only the cache's
// identity reads it.
enum class SourceDigests { Computed, Skipped };

// Sorted by `repository_path`, one record per path; the first error ends
// the walk.
support::Result<std::vector<analysis::SourceFile>> resolve_target_sources(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration, std::span<const analysis::ResolvedOwnershipRoot> ownership_roots,
    SourceDigests digests = SourceDigests::Computed);

struct WalkedSources {
    std::vector<analysis::SourceFile> files;
    // False once the walk passed over an entry that the cache identity's
    // walk of the same paths enters, reads or must look at: a link, an
    // ignored "__pycache__", an entry whose type it could not learn, a
    // ".pyi" name, a directory it could not list below an ignored one (an
    // ignored directory is listed, not searched for sources). While true,
    // that walk would list only the directories this one listed.
    bool listed_all = true;
    // True while the walk listed every directory that the bytecode clean-up
    // after a check walks below the same paths, and none held a
    // "__pycache__": that clean-up would then remove nothing.
    bool bytecode_free = true;
    // The listings of the walked directories, when the analyzer asks the
    // file system below the sources again.
    analysis::DirectoryListings listings;
};

// The same sources, and whether the walk listed everything below the paths.
support::Result<WalkedSources> walk_target_sources(const std::filesystem::path& repository_root,
                                                   const std::filesystem::path& target_root,
                                                   const configuration::Configuration& configuration,
                                                   std::span<const analysis::ResolvedOwnershipRoot> ownership_roots,
                                                   SourceDigests digests);

// Whether each thread of the walk takes a descriptor table of its own for
// its opens and reads (`platform::use_own_descriptor_table`), for a process
// that hands no descriptor from one of its threads to another afterwards.
enum class WalkDescriptors { Shared, PerThread };

// Where a source lies, what it holds and the role of its root: all that
// `dupes` reads of the check's records.
struct LocatedSource {
    // The walk's own text of the path: no reader of these records asks it
    // for its names.
    std::string absolute_path;
    // Relative to the repository root, "/" separators.
    std::string repository_path;
    // Relative to the target root, "/" separators.
    std::string path;
    configuration::RootKind scope = configuration::RootKind::Runtime;
    support::SharedText contents;
    // The components of the walked root's path: of two records of one path,
    // the deeper root's is kept.
    std::size_t root_depth = 0;
};

// The target's sources as the check walks and partitions them, sorted by
// `repository_path`, one a path, each located and read only: a source the
// check would drop from evaluation is left out.
support::Result<std::vector<LocatedSource>> locate_target_sources(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration, WalkDescriptors descriptors = WalkDescriptors::Shared);

EvaluatedSources partition_target_sources(std::vector<analysis::SourceFile> files,
                                          const configuration::Configuration& configuration);

}  // namespace quorv::check
