#pragma once

// `target add`: one explicit SvelteKit target appended to an existing
// `quorv.toml`, read and rewritten under the repository operation lock.

#include <filesystem>
#include <string_view>

#include "configuration/target_block.hpp"
#include "platform/directory_handle.hpp"
#include "reporting/target_add_arguments.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

inline constexpr std::string_view kTargetAddLockName = ".quorv-target-add.lock";
inline constexpr std::string_view kTargetAddReadyMarker = ".quorv-target-add-test-ready";

// The block written for NAME and PATH.
TargetBlock target_add_block(const reporting::TargetAddArguments& arguments);

// `quorv.toml` changes in one staged replacement; every failure before it
// leaves the file untouched, and the lock is released in every case.
support::Status run_target_add(const std::filesystem::path& root, const reporting::TargetAddArguments& arguments);

// Every component of `path` is a real directory below `root`, and so is
// its `src`.
support::Status check_target_path(const std::filesystem::path& root, std::string_view path);

// Only an explicit `[targets.<name>]` configuration without `name` yet.
support::Status refuse_legacy_configuration(std::string_view text, std::string_view name);

// With QUORV_TEST_TARGET_ADD_PAUSE_MS set, holds a ready marker in the
// repository for that many milliseconds, so tests can meet a held lock.
support::Status target_add_test_pause(const platform::DirectoryHandle& directory);

}  // namespace quorv::configuration
