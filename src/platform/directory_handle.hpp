#pragma once

// Directory handles with files opened relative to them. A relative path
// opened beneath a handle never leaves its directory and never follows a
// symbolic link, in any component.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quorv::platform {

// An owned file descriptor, closed on destruction.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Closes now, returning the error number of a failed close (0 on success).
    int close();

private:
    int fd_ = -1;
};

// Errors of the file layer are error numbers; callers choose the message.
template <class T>
using OsResult = std::expected<T, int>;

class DirectoryHandle {
public:
    static support::Result<DirectoryHandle> open(const std::filesystem::path& path);
    // Takes ownership of an open directory descriptor.
    static DirectoryHandle adopt(FileDescriptor directory) { return DirectoryHandle(std::move(directory)); }
    OsResult<DirectoryHandle> duplicate() const;
    int fd() const { return fd_.get(); }

private:
    explicit DirectoryHandle(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

struct FileMetadata {
    std::uint64_t size = 0;
    // Modification time as comparable text.
    std::string modified;
    bool regular = false;
    bool read_only = false;
};

OsResult<FileMetadata> metadata_of(int fd);

// The open parent directory of a relative path and its last component.
struct ParentEntry {
    FileDescriptor directory;
    std::string name;
};

// Walks every directory component without following links; rejects
// absolute paths, empty paths and "..". ENOENT when a component is missing.
OsResult<ParentEntry> open_parent_beneath(const DirectoryHandle& base, std::string_view relative);

// Opens the last component with `flags` plus O_NOFOLLOW and O_CLOEXEC.
OsResult<FileDescriptor> open_beneath(const DirectoryHandle& base, std::string_view relative, int flags,
                                      mode_t mode = 0666);

OsResult<void> unlink_beneath(const DirectoryHandle& base, std::string_view relative);
// Both names lie in the same directory.
OsResult<void> rename_beneath(const DirectoryHandle& base, std::string_view from, std::string_view to);
// Creates `to` as a hard link to `from`; fails when `to` exists.
OsResult<void> link_beneath(const DirectoryHandle& base, std::string_view from, std::string_view to);

// Writes everything, repeating interrupted and partial writes. EIO when a
// write makes no progress.
OsResult<void> write_all(int fd, std::string_view bytes);
// Reads to the end of the file.
OsResult<std::string> read_all(int fd);

}  // namespace quorv::platform
