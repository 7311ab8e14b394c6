/*
 * Reads metadata, file contents and directory listings, and carries out the changes of an
 * installation through POSIX calls. Queries take a path directly and differ in whether they follow
 * a link in the last component. Changes first open the parent directory step by step from the root
 * and then act on a bare name relative to that handle, so a directory swapped on the path
 * afterwards does not redirect them. Failures travel back as errno values, which is why errno is
 * read or saved before another call can alter it.
 */
#include "skills/skill_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;
using platform::FileDescriptor;
using platform::OsResult;

namespace {

// `link` can be true only for data from `lstat`, since `stat` reports what a link points at.
// `read_only` means that no write bit is set for anyone: 0444 qualifies, 0644 does not.
EntryMetadata metadata_of(const struct stat& st) {
    EntryMetadata metadata;
    metadata.link = S_ISLNK(st.st_mode);
    metadata.directory = S_ISDIR(st.st_mode);
    metadata.regular = S_ISREG(st.st_mode);
    metadata.read_only = (st.st_mode & 0222) == 0;
    metadata.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds are merged into one number: 5 s and 20 ns give 5000000020.
    metadata.modified =
        static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    return metadata;
}

// The directory opened from the root one component at a time, refusing a
// link anywhere on the way.
OsResult<FileDescriptor> open_directory_no_follow(const fs::path& directory) {
    // The walk starts at "/", so a relative path has no defined starting point here and is refused
    // with EINVAL.
    if (!directory.is_absolute()) return std::unexpected(EINVAL);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    FileDescriptor current(fd);
    // O_NOFOLLOW guards only the last component of a path. Opening one component per call makes
    // each of them the last one, so a link in the middle is refused too.
    for (const fs::path& component : directory.relative_path()) {
        if (component.empty() || component == ".") continue;
        // A parent step would leave the chain of directories opened so far, so it is refused
        // rather than resolved.
        if (component == "..") return std::unexpected(EACCES);
        int next = ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::unexpected(errno);
        // The next directory is already open at this point, so the old handle is no longer needed
        // as its base.
        current = FileDescriptor(next);
    }
    return current;
}

// The name has meaning only relative to `directory`, so the handle must stay open until the call
// that uses the name has returned.
struct OpenedParent {
    FileDescriptor directory;
    std::string name;
};

// A path ending in a slash, such as "/a/b/", has an empty file name and fails with EINVAL, as do
// "." and "..".
OsResult<OpenedParent> open_parent(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::unexpected(EINVAL);
    auto directory = open_directory_no_follow(path.parent_path());
    if (!directory) return std::unexpected(directory.error());
    return OpenedParent{std::move(*directory), name};
}

// `call` must return 0 on success and otherwise leave its reason in errno. That value is read
// before the parent handle is destroyed.
template <class Call>
OsResult<void> at_parent(const fs::path& path, Call call) {
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    if (call(parent->directory.get(), parent->name.c_str()) != 0) return std::unexpected(errno);
    return {};
}

class PosixSkillFileOperations final : public SkillFileOperations {
public:
    OsResult<void> make_directory(const fs::path& path) override {
        return at_parent(path, [](int dir, const char* name) { return ::mkdirat(dir, name, 0777); });
    }

    OsResult<FileDescriptor> create_new_file(const fs::path& path) override {
        auto parent = open_parent(path);
        if (!parent) return std::unexpected(parent.error());
        // O_EXCL makes the test for an existing name and the creation a single step. The mode 0666
        // is still reduced by the process umask.
        int fd = ::openat(parent->directory.get(), parent->name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return std::unexpected(errno);
        return FileDescriptor(fd);
    }

    // May accept fewer bytes than offered, so a caller has to go on with the rest. An interrupted
    // write comes back as an error and is not repeated here.
    OsResult<std::size_t> write_some(int fd, std::string_view bytes) override {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) return std::unexpected(errno);
        return static_cast<std::size_t>(written);
    }

    OsResult<void> sync_file(int fd) override {
        if (::fsync(fd) != 0) return std::unexpected(errno);
        return {};
    }

    OsResult<void> set_read_only(int fd, bool read_only) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(errno);
        mode_t mode = st.st_mode & 07777;
        // Setting clears the write bit for everyone, while unsetting gives it back to the owner
        // only: 0664 becomes 0444, and 0444 becomes 0644. The other permission bits are kept.
        mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
        if (::fchmod(fd, mode) != 0) return std::unexpected(errno);
        return {};
    }

    OsResult<void> rename_file(const fs::path& from, const fs::path& to) override {
        auto source = open_parent(from);
        if (!source) return std::unexpected(source.error());
        auto target = open_parent(to);
        if (!target) return std::unexpected(target.error());
        const int from_dir = source->directory.get();
        const int to_dir = target->directory.get();
        // RENAME_NOREPLACE lets the kernel check the target and move in one step. Only EINVAL and
        // ENOSYS lead to the fallback; other errors, EEXIST among them, are final.
        if (::renameat2(from_dir, source->name.c_str(), to_dir, target->name.c_str(), RENAME_NOREPLACE) == 0) return {};
        if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno);
        // A file system without the no-replace move: test, then move.
        struct stat st {};
        // The entry itself is examined, so even a dangling link counts as an existing target.
        if (::fstatat(to_dir, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::unexpected(EEXIST);
        if (::renameat(from_dir, source->name.c_str(), to_dir, target->name.c_str()) != 0)
            return std::unexpected(errno);
        return {};
    }

    OsResult<void> hard_link(const fs::path& from, const fs::path& to) override {
        auto source = open_parent(from);
        if (!source) return std::unexpected(source.error());
        auto target = open_parent(to);
        if (!target) return std::unexpected(target.error());
        // With flags 0 a symbolic link as the source is linked itself, not the file it points at.
        if (::linkat(source->directory.get(), source->name.c_str(), target->directory.get(), target->name.c_str(), 0))
            return std::unexpected(errno);
        return {};
    }

    OsResult<void> remove_file(const fs::path& path) override {
        return at_parent(path, [](int dir, const char* name) { return ::unlinkat(dir, name, 0); });
    }

    OsResult<void> remove_directory(const fs::path& path) override {
        // AT_REMOVEDIR makes `unlinkat` act like `rmdir`.
        return at_parent(path, [](int dir, const char* name) { return ::unlinkat(dir, name, AT_REMOVEDIR); });
    }
};

}  // namespace

OsResult<EntryMetadata> own_metadata(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
    return metadata_of(st);
}

OsResult<EntryMetadata> followed_metadata(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
    return metadata_of(st);
}

// Any failure of `stat` counts as absence, so a dangling link or a parent without search
// permission gives false.
bool exists_following_links(const fs::path& path) { return followed_metadata(path).has_value(); }

bool is_directory_following_links(const fs::path& path) {
    auto metadata = followed_metadata(path);
    return metadata && metadata->directory;
}

OsResult<std::string> read_file_bytes(const fs::path& path, bool follow_links) {
    // Non-blocking so that a FIFO in place of a file cannot hang the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::unexpected(errno);
    FileDescriptor file(fd);
    return platform::read_all(file.get());
}

OsResult<std::vector<fs::path>> list_directory_entries(const fs::path& directory, bool follow_links) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::unexpected(errno);
    // On success the stream takes over the descriptor and `closedir` closes it. On failure it
    // still belongs to this function and must be closed by hand, with errno saved first because
    // `close` may change it.
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    std::vector<fs::path> entries;
    while (true) {
        // `readdir` returns null both at the end and on an error. Clearing errno before each call
        // is what tells the two apart after the loop.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(directory / std::string(name));
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) return std::unexpected(error);
    // `readdir` promises no order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string install_io_error(int error_number) {
    return fmt::format("failed to install skill files: {}", platform::os_error_text(error_number));
}

// Created on first use and shared by all callers, who get a reference and no ownership. The object
// holds no state of its own.
SkillFileOperations& posix_skill_file_operations() {
    static PosixSkillFileOperations operations;
    return operations;
}

}  // namespace quorv::skills
