#pragma once

// The file-system layer of skill installation. Queries read an entry's own
// metadata or follow links on request; every change goes through
// `SkillFileOperations`, whose POSIX form opens each parent directory
// component by component without following links and then acts relative
// to it, so that no change can land behind a link swapped in meanwhile.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_handle.hpp"

namespace quorv::skills {

struct EntryMetadata {
    bool link = false;
    bool directory = false;
    bool regular = false;
    bool read_only = false;
    std::uint64_t size = 0;
    // Nanoseconds since the epoch.
    std::uint64_t modified = 0;
};

// Metadata of the entry itself, not of what a link points at.
platform::OsResult<EntryMetadata> own_metadata(const std::filesystem::path& path);
platform::OsResult<EntryMetadata> followed_metadata(const std::filesystem::path& path);
bool exists_following_links(const std::filesystem::path& path);
bool is_directory_following_links(const std::filesystem::path& path);

// The whole file; without `follow_links` a link in the last component
// fails with ELOOP.
platform::OsResult<std::string> read_file_bytes(const std::filesystem::path& path, bool follow_links = false);

// Full paths of the entries, sorted component by component, bytes compared.
// Without `follow_links` a link in place of the directory fails.
platform::OsResult<std::vector<std::filesystem::path>> list_directory_entries(const std::filesystem::path& directory,
                                                                              bool follow_links = false);

// "failed to install skill files: {}" with the system's description.
std::string install_io_error(int error_number);

// The changes a skill transaction makes. Every path is absolute.
class SkillFileOperations {
public:
    virtual ~SkillFileOperations() = default;
    virtual platform::OsResult<void> make_directory(const std::filesystem::path& path) = 0;
    // A new file, failing when the name exists.
    virtual platform::OsResult<platform::FileDescriptor> create_new_file(const std::filesystem::path& path) = 0;
    // One write; the number of bytes it accepted.
    virtual platform::OsResult<std::size_t> write_some(int fd, std::string_view bytes) = 0;
    virtual platform::OsResult<void> sync_file(int fd) = 0;
    virtual platform::OsResult<void> set_read_only(int fd, bool read_only) = 0;
    // Fails with EEXIST when `to` exists, so that no move ever replaces a
    // file that appeared meanwhile.
    virtual platform::OsResult<void> rename_file(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) = 0;
    // Fails when `to` exists.
    virtual platform::OsResult<void> hard_link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual platform::OsResult<void> remove_file(const std::filesystem::path& path) = 0;
    // Fails when the directory is not empty.
    virtual platform::OsResult<void> remove_directory(const std::filesystem::path& path) = 0;
};

SkillFileOperations& posix_skill_file_operations();

}  // namespace quorv::skills
