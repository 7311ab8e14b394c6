/*
 * Opens the directory and takes a flock on that descriptor, which is returned because closing it
 * ends the lock.
 */
#include "platform/directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace quorv::platform {

OsResult<FileDescriptor> lock_directory_exclusively(const std::filesystem::path& directory) {
    FileDescriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.valid()) return std::unexpected(errno);
    // A signal can interrupt the wait; it then starts again.
    while (::flock(handle.get(), LOCK_EX) != 0)
        if (errno != EINTR) return std::unexpected(errno);
    return handle;
}

}  // namespace quorv::platform
