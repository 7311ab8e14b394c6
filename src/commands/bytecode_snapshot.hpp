#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/loading.hpp"
#include "platform/directory_handle.hpp"
#include "repository_io/bytecode_cleanup.hpp"

namespace quorv::commands {

// The selected targets and a handle of the repository root confirmed to hold
// the configuration file that was read (same device and inode).
struct BytecodeCacheSnapshotEntry {
    std::vector<repository_io::BytecodeCleanupTarget> targets;
    platform::DirectoryHandle repository_root;
};

// Zero or one entry for the loaded targets; every failure gives none, so
// nothing is cleaned.
std::vector<BytecodeCacheSnapshotEntry> snapshot_bytecode_caches(
    const std::filesystem::path& start, const configuration::ConfigurationDocument& document,
    const std::vector<configuration::LoadedConfiguration>& loaded);

}  // namespace quorv::commands
