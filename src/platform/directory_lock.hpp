#pragma once

// An exclusive advisory lock on a directory, for operations that read a
// tree and then change it: a second process waits until the first is done
// and then sees its result. The lock needs no file of its own.

#include <filesystem>

#include "platform/directory_handle.hpp"

namespace quorv::platform {

// Waits for the lock; it is held while the descriptor stays open.
OsResult<FileDescriptor> lock_directory_exclusively(const std::filesystem::path& directory);

}  // namespace quorv::platform
