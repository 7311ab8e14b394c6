/*
 * Resolves relative paths one component at a time from an open directory, so that neither ".." nor
 * a symbolic link leads out of it. The text is first split and checked, then the parent directory
 * is opened step by step, and the final open, unlink, rename or link acts on the last name within
 * that parent's descriptor. FileDescriptor owns each descriptor on the way, so an early return
 * closes what was opened. Failures travel as errno values, except from DirectoryHandle::open,
 * which turns them into text.
 */
#include "platform/directory_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace quorv::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check, self-assignment would close the very descriptor that is to be kept.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

// Gives up ownership: the destructor then finds -1 and closes nothing.
int FileDescriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    // Cleared even when the close failed: Linux has freed the number by then, and a second close
    // could hit a descriptor opened since.
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

support::Result<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return support::fail(os_error_text(errno));
    return DirectoryHandle(FileDescriptor(fd));
}

// The copy is closed independently of this handle, but both refer to one open file description and
// so share its position and any flock on it.
OsResult<DirectoryHandle> DirectoryHandle::duplicate() const {
    int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    return DirectoryHandle(FileDescriptor(fd));
}

OsResult<FileMetadata> metadata_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    FileMetadata metadata;
    metadata.size = static_cast<std::uint64_t>(st.st_size);
    // Nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042", not "5.42".
    metadata.modified = fmt::format("{}.{:09}", st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    metadata.regular = S_ISREG(st.st_mode);
    // Looks at the mode bits alone, not at who is asking: 0444 is read-only, 0464 is not.
    metadata.read_only = (st.st_mode & 0222) == 0;
    return metadata;
}

namespace {

// Empty and "." parts are dropped, so "a//./b/" gives "a" and "b". A ".." is refused with EACCES
// even where it would stay inside, as in "a/../b"; "." alone leaves no name and gives EINVAL.
OsResult<std::vector<std::string>> split_relative(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return std::unexpected(EINVAL);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == "..") return std::unexpected(EACCES);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty()) return std::unexpected(EINVAL);
    return parts;
}

}  // namespace

OsResult<ParentEntry> open_parent_beneath(const DirectoryHandle& base, std::string_view relative) {
    auto parts = split_relative(relative);
    if (!parts) return std::unexpected(parts.error());
    // The walk starts on a duplicate, because `current` closes what it holds at each step and the
    // caller's handle must stay open.
    int dup = ::fcntl(base.fd(), F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return std::unexpected(errno);
    FileDescriptor current(dup);
    // Stops before the last part: "a/b/c" opens "a", then "b", and returns "c" as the name. A
    // single part opens nothing, and the duplicate itself is the parent.
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        int next = ::openat(current.get(), (*parts)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::unexpected(errno);
        current = FileDescriptor(next);
    }
    return ParentEntry{std::move(current), parts->back()};
}

OsResult<FileDescriptor> open_beneath(const DirectoryHandle& base, std::string_view relative, int flags, mode_t mode) {
    auto parent = open_parent_beneath(base, relative);
    if (!parent) return std::unexpected(parent.error());
    int fd = ::openat(parent->directory.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    return FileDescriptor(fd);
}

OsResult<void> unlink_beneath(const DirectoryHandle& base, std::string_view relative) {
    auto parent = open_parent_beneath(base, relative);
    if (!parent) return std::unexpected(parent.error());
    // With flags 0 a directory is refused, and a symbolic link is removed itself, not its target.
    if (::unlinkat(parent->directory.get(), parent->name.c_str(), 0) != 0) return std::unexpected(errno);
    return {};
}

OsResult<void> rename_beneath(const DirectoryHandle& base, std::string_view from, std::string_view to) {
    auto source = open_parent_beneath(base, from);
    if (!source) return std::unexpected(source.error());
    auto target = open_parent_beneath(base, to);
    if (!target) return std::unexpected(target.error());
    // An existing target is replaced in one step, so other processes see either the old or the new
    // entry.
    if (::renameat(source->directory.get(), source->name.c_str(), target->directory.get(), target->name.c_str()) != 0)
        return std::unexpected(errno);
    return {};
}

OsResult<void> link_beneath(const DirectoryHandle& base, std::string_view from, std::string_view to) {
    auto source = open_parent_beneath(base, from);
    if (!source) return std::unexpected(source.error());
    auto target = open_parent_beneath(base, to);
    if (!target) return std::unexpected(target.error());
    if (::linkat(source->directory.get(), source->name.c_str(), target->directory.get(), target->name.c_str(), 0) != 0)
        return std::unexpected(errno);
    return {};
}

OsResult<void> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (written == 0) return std::unexpected(EIO);
        done += static_cast<std::size_t>(written);
    }
    return {};
}

// Reads from the descriptor's current position; an error discards what was read so far.
OsResult<std::string> read_all(int fd) {
    std::string out;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) return out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace quorv::platform
