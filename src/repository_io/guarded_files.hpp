#pragma once

// Guarded access to repository files: reads that notice concurrent change,
// staged writes that publish in one step only when the target is still as
// expected, and an exclusive operation lock file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directory_handle.hpp"
#include "support/result.hpp"

namespace quorv::repository_io {

struct RepositoryFileSnapshot {
    std::string contents;
    std::string modified;
    std::uint64_t size = 0;
    bool read_only = false;
};

struct RepositoryOperationLock {
    std::string name;
    std::string modified;
    std::uint64_t size = 0;
    std::string content;
    platform::DirectoryHandle directory;
};

// Nothing when the file does not exist.
support::Result<std::optional<RepositoryFileSnapshot>> read_repository_file(const platform::DirectoryHandle& directory,
                                                                            std::string_view path);

bool snapshots_match(const std::optional<RepositoryFileSnapshot>& a, const std::optional<RepositoryFileSnapshot>& b);

// `expected` absent: the file must not exist; present: it must still match.
support::Status write_repository_file(const platform::DirectoryHandle& directory, std::string_view path,
                                      std::string_view contents, std::string_view label,
                                      const std::optional<RepositoryFileSnapshot>& expected);

support::Result<RepositoryOperationLock> acquire_repository_lock(const platform::DirectoryHandle& directory,
                                                                 std::string_view name);

// Removes the lock file only while it is still the one this lock wrote;
// every failure is ignored.
void release_repository_lock(RepositoryOperationLock& lock);

}  // namespace quorv::repository_io
