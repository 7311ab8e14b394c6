/*
 * Takes a handle on the directory that holds the configuration, so that the clean-up after a check
 * works on the directory seen before it. The start directory is opened first, then the number of
 * levels up to the configuration is worked out from the canonical paths and climbed from that
 * handle. The configuration file found there must match the document that was read before the
 * targets are copied into the one entry. A failed step returns an empty list.
 */
#include "commands/bytecode_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "repository_io/relative_path.hpp"

namespace quorv::commands {

namespace {

// Climbs with ".." from the start directory to the configuration
// directory, so the handle names the directory the configuration came from.
std::optional<platform::FileDescriptor> climb_to(const platform::DirectoryHandle& start, std::size_t steps) {
    // The duplicate gives `current` a descriptor of its own to replace at each step, while `start`
    // keeps the one it has.
    int fd = ::fcntl(start.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    platform::FileDescriptor current(fd);
    for (std::size_t i = 0; i < steps; ++i) {
        int parent = ::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return std::nullopt;
        current = platform::FileDescriptor(parent);
    }
    return current;
}

}  // namespace

std::vector<BytecodeCacheSnapshotEntry> snapshot_bytecode_caches(
    const std::filesystem::path& start, const configuration::ConfigurationDocument& document,
    const std::vector<configuration::LoadedConfiguration>& loaded) {
    if (loaded.empty()) return {};
    const std::filesystem::path& configuration_path = loaded.front().path;

    auto start_handle = platform::DirectoryHandle::open(start);
    if (!start_handle) return {};
    std::error_code error;
    auto canonical_start = std::filesystem::canonical(start, error);
    if (error) return {};
    auto canonical_configuration_directory = std::filesystem::canonical(configuration_path.parent_path(), error);
    if (error) return {};
    auto below = repository_io::relative_path(canonical_start, canonical_configuration_directory);
    if (!below) return {};
    // One step for each path component: from a start of /r/a/b with the configuration in /r, the
    // relative path a/b gives two.
    std::size_t steps = static_cast<std::size_t>(std::distance(below->begin(), below->end()));

    auto climbed = climb_to(*start_handle, steps);
    if (!climbed) return {};
    auto root = platform::DirectoryHandle::adopt(std::move(*climbed));

    // The file that was read, not a link or a file put in its place since.
    struct stat status {};
    if (::fstatat(root.fd(), configuration_path.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    const configuration::ConfigurationFileIdentity found{static_cast<std::uint64_t>(status.st_dev),
                                                         static_cast<std::uint64_t>(status.st_ino)};
    // An inode number is unique only within its device, so the identity compares both.
    if (!S_ISREG(status.st_mode) || found != document.file) return {};

    BytecodeCacheSnapshotEntry entry{{}, std::move(root)};
    for (const configuration::LoadedConfiguration& target : loaded) {
        const configuration::Configuration& c = target.configuration;
        // One target from another path or with a different text drops the whole snapshot,
        // including the targets already added.
        if (target.path != configuration_path || c.source_text.view() != document.text.view()) return {};
        entry.targets.push_back(repository_io::BytecodeCleanupTarget{c.root, c.roots, c.tests, c.tooling});
    }
    std::vector<BytecodeCacheSnapshotEntry> snapshot;
    snapshot.push_back(std::move(entry));
    return snapshot;
}

}  // namespace quorv::commands
