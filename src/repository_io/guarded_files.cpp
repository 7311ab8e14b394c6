/*
 * Reads, creates and replaces repository files while checking for changes made by others, and
 * keeps a lock file that marks an operation in progress. A write goes to a staging file beside the
 * target, is flushed and read back, and is published by rename or hard link once the target has
 * been compared with the snapshot the caller expects. One reader serves the staging check, the
 * target check, the check after publication and the lock release. A caller that updates a file
 * therefore takes its snapshot first and passes it on as the expectation.
 */
#include "repository_io/guarded_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "platform/thread_identity.hpp"

namespace quorv::repository_io {

using platform::os_error_text;

namespace {

// Attempts run from 0 to 999, so a directory full of leftover staging names ends in an error
// instead of an endless loop.
constexpr int kMaxStagingAttempts = 1000;

// Keeps the directory part so that publishing renames or links within one directory. With label
// `edit`, process 42 and thread 7, `src/a.rs` gives `src/.edit-42-7-`, and `a.rs` gives
// `.edit-42-7-`.
std::string staging_name_prefix(std::string_view path, std::string_view label) {
    // The staging file lies beside the target.
    std::string_view directory;
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) directory = path.substr(0, slash + 1);
    return fmt::format("{}.{}-{}-{}-", directory, label, ::getpid(), platform::thread_identifier());
}

// An empty name means that no staging file is left to remove; the clean-up in
// write_repository_file depends on it.
struct StagingFile {
    std::string name;
    platform::FileDescriptor file;
};

// Appends 0, 1, 2 and so on to the prefix until a name is free. O_EXCL makes the open fail on an
// existing name, so a leftover from an earlier run is skipped and not overwritten. An error other
// than EEXIST ends the search at once.
support::Result<StagingFile> create_staging_file(const platform::DirectoryHandle& directory, std::string_view path,
                                                 std::string_view label) {
    std::string prefix = staging_name_prefix(path, label);
    for (int attempt = 0; attempt < kMaxStagingAttempts; ++attempt) {
        std::string name = prefix + std::to_string(attempt);
        auto file = platform::open_beneath(directory, name, O_WRONLY | O_CREAT | O_EXCL);
        if (file) return StagingFile{std::move(name), std::move(*file)};
        if (file.error() == EEXIST) continue;
        return support::fail(fmt::format("Could not create safe staging file: {}", os_error_text(file.error())));
    }
    return support::fail("Could not allocate a safe repository staging file.");
}

// Works on the open descriptor, so the mode change reaches the file that was written whatever its
// name now refers to. The mask drops the file type bits; then 0644 becomes 0444 when read-only is
// asked for, and 0444 becomes 0644 otherwise, because write permission returns for the owner
// alone.
platform::OsResult<void> set_read_only(int fd, bool read_only) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    mode_t mode = st.st_mode & 07777;
    mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (::fchmod(fd, mode) != 0) return std::unexpected(errno);
    return {};
}

// Steps after the staging file exists; the caller removes it on failure.
support::Status stage_and_publish(const platform::DirectoryHandle& directory, std::string_view path,
                                  std::string_view contents, StagingFile& staging,
                                  const std::optional<RepositoryFileSnapshot>& expected) {
    if (auto written = platform::write_all(staging.file.get(), contents); !written)
        return support::fail(fmt::format("Could not stage {}: {}", path, os_error_text(written.error())));
    // The data is flushed before the file gets its final name, so that a crash after publication
    // does not leave that name on unwritten contents.
    if (::fsync(staging.file.get()) != 0) return support::fail(os_error_text(errno));
    // A rename brings the staging file's own mode along, so the read-only state of the file being
    // replaced has to be copied first. A newly created file has no earlier state to copy.
    if (expected) {
        if (auto set = set_read_only(staging.file.get(), expected->read_only); !set)
            return support::fail(os_error_text(set.error()));
    }
    // Taken after the last write and while the descriptor is still open; this is the reference for
    // the read by name below.
    auto staged_metadata = platform::metadata_of(staging.file.get());
    if (!staged_metadata) return support::fail(os_error_text(staged_metadata.error()));
    // Closing can report a write error that was delayed until then, so its result counts as part
    // of staging.
    if (int closed = staging.file.close(); closed != 0) return support::fail(os_error_text(closed));

    // Reading the file again through its name shows whether the name still leads to the bytes
    // written above. Size, time and contents must all agree before the target is touched.
    auto staged = read_repository_file(directory, staging.name);
    if (!staged) return support::fail(staged.error());
    if (!*staged) return support::fail("Repository staging file changed while update was being prepared.");
    if ((*staged)->size != staged_metadata->size || (*staged)->modified != staged_metadata->modified ||
        (*staged)->contents != contents)
        return support::fail("Repository staging file changed while update was being prepared; no changes made.");

    // Compared as late as possible, directly before publication, so that an edit made during
    // staging stops the update with the target untouched.
    auto current = read_repository_file(directory, path);
    if (!current) return support::fail(current.error());
    if (!snapshots_match(*current, expected))
        return support::fail(
            fmt::format("Repository file changed while update was being prepared: {}; no changes made.", path));

    // A rename replaces an existing target, which is wanted here. Creating a file uses a hard link
    // instead, because linking fails when the name is already taken, even if that file appeared
    // after the check above.
    if (expected) {
        if (auto renamed = platform::rename_beneath(directory, staging.name, path); !renamed)
            return support::fail(fmt::format("Could not replace {} safely: {}", path, os_error_text(renamed.error())));
        // The rename used up the staging name, so the caller must not try to remove it.
        staging.name.clear();
    } else {
        if (auto linked = platform::link_beneath(directory, staging.name, path); !linked)
            return support::fail(fmt::format("Refusing to overwrite {}: {}", path, os_error_text(linked.error())));
        // The link leaves two names for one file. If removing the staging name fails, the name
        // stays set and the caller tries once more, while the new target remains in place.
        if (auto removed = platform::unlink_beneath(directory, staging.name); !removed)
            return support::fail(os_error_text(removed.error()));
        staging.name.clear();
    }

    // A failure from here on is reported but not rolled back: the target has already been replaced
    // or created.
    auto published = read_repository_file(directory, path);
    if (!published) return support::fail(published.error());
    if (!*published) return support::fail(fmt::format("Published repository file disappeared: {}", path));
    if ((*published)->contents != contents)
        return support::fail(fmt::format("Repository file changed during publication: {}", path));
    return {};
}

}  // namespace

// Takes metadata from the open descriptor before and after reading, and rejects the result if the
// two differ. A missing file is a success holding an empty optional, so callers must test both
// layers.
support::Result<std::optional<RepositoryFileSnapshot>> read_repository_file(const platform::DirectoryHandle& directory,
                                                                            std::string_view path) {
    // Non-blocking so that a FIFO in place of a file cannot hang the read.
    auto file = platform::open_beneath(directory, path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        if (file.error() == ENOENT) return std::optional<RepositoryFileSnapshot>();
        return support::fail(
            fmt::format("Refusing unsafe or unreadable repository file {}: {}", path, os_error_text(file.error())));
    }
    auto before = platform::metadata_of(file->get());
    if (!before) return support::fail(os_error_text(before.error()));
    // Checked before reading, since a directory, device or FIFO can pass the open.
    if (!before->regular)
        return support::fail(fmt::format("Refusing repository path because it is not a regular file: {}", path));
    auto contents = platform::read_all(file->get());
    if (!contents)
        return support::fail(fmt::format("Could not read {} safely: {}", path, os_error_text(contents.error())));
    auto after = platform::metadata_of(file->get());
    if (!after) return support::fail(os_error_text(after.error()));
    // The byte count is compared as well, which catches a read that ended early or ran past the
    // reported size.
    if (after->size != before->size || after->modified != before->modified || !after->regular ||
        contents->size() != after->size)
        return support::fail(fmt::format("Repository file changed while it was being read: {}", path));
    return std::optional<RepositoryFileSnapshot>(
        RepositoryFileSnapshot{std::move(*contents), after->modified, before->size, after->read_only});
}

// Two missing files match, a missing and a present one do not. The read-only flag is left out, so
// a change of mode alone does not count as an edit.
bool snapshots_match(const std::optional<RepositoryFileSnapshot>& a, const std::optional<RepositoryFileSnapshot>& b) {
    if (!a || !b) return !a && !b;
    return a->size == b->size && a->modified == b->modified && a->contents == b->contents;
}

support::Status write_repository_file(const platform::DirectoryHandle& directory, std::string_view path,
                                      std::string_view contents, std::string_view label,
                                      const std::optional<RepositoryFileSnapshot>& expected) {
    auto staging = create_staging_file(directory, path, label);
    if (!staging) return support::fail(staging.error());
    auto result = stage_and_publish(directory, path, contents, *staging, expected);
    // Covers failures before publication and a failed removal after linking. Once the name is
    // cleared there is nothing to remove.
    if (!result && !staging->name.empty()) {
        staging->file.close();
        (void)platform::unlink_beneath(directory, staging->name);
    }
    return result;
}

support::Result<RepositoryOperationLock> acquire_repository_lock(const platform::DirectoryHandle& directory,
                                                                 std::string_view name) {
    // The existence of the file is the lock: O_EXCL lets one creator succeed and turns others away
    // without waiting.
    auto file = platform::open_beneath(directory, name, O_WRONLY | O_CREAT | O_EXCL);
    if (!file)
        return support::fail(fmt::format(
            "Could not acquire exclusive repository operation lock {}: {}. Another Quorv operation may be running; "
            "remove a stale regular lock only after confirming it is inactive.",
            name, os_error_text(file.error())));
    std::string content = fmt::format("pid={} thread={}\n", ::getpid(), platform::thread_identifier());

    // A lock file this call created is removed again when the acquisition
    // fails, so one failure does not lock the repository for good.
    auto abandon = [&](std::string message) -> support::Result<RepositoryOperationLock> {
        file->close();
        (void)platform::unlink_beneath(directory, name);
        return support::fail(std::move(message));
    };
    auto written = platform::write_all(file->get(), content);
    if (written && ::fsync(file->get()) != 0) written = std::unexpected(errno);
    if (!written)
        return abandon(
            fmt::format("Could not initialize repository operation lock: {}", os_error_text(written.error())));
    // Size and time are recorded after the content is written, because release compares them with
    // the file found then.
    auto metadata = platform::metadata_of(file->get());
    if (!metadata) return abandon(os_error_text(metadata.error()));
    // The lock carries its own directory handle, so release does not depend on the caller's handle
    // still being open.
    auto retained = directory.duplicate();
    if (!retained)
        return abandon(fmt::format("Could not retain repository operation lock: {}", os_error_text(retained.error())));
    return RepositoryOperationLock{std::string(name), metadata->modified, metadata->size, std::move(content),
                                   std::move(*retained)};
}

void release_repository_lock(RepositoryOperationLock& lock) {
    auto current = read_repository_file(lock.directory, lock.name);
    if (!current || !*current) return;
    const RepositoryFileSnapshot& snapshot = **current;
    // A lock file that was removed and created again by another process carries a different pid
    // line, so it is left in place.
    if (snapshot.size != lock.size || snapshot.modified != lock.modified || snapshot.contents != lock.content) return;
    (void)platform::unlink_beneath(lock.directory, lock.name);
}

}  // namespace quorv::repository_io
