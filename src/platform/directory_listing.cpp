/*
 * Lists a directory by taking blocks of records straight from the kernel and stepping through them
 * in place. The caller checks is_open first, then calls next or next_named until null, and
 * read_error tells a failure from the end. An entry points into the shared block, so it is valid
 * only until a later call refills that block.
 */
#include "platform/directory_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quorv::platform {

std::optional<ListedType> listed_type(int directory, const dirent& entry) {
    // Some file systems leave the type out; only then is a status call spent, with the name
    // resolved against `directory`.
    if (entry.d_type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) return ListedType::Link;
        if (S_ISDIR(info.st_mode)) return ListedType::Directory;
        return S_ISREG(info.st_mode) ? ListedType::RegularFile : ListedType::Other;
    }
    switch (entry.d_type) {
        case DT_LNK: return ListedType::Link;
        case DT_DIR: return ListedType::Directory;
        case DT_REG: return ListedType::RegularFile;
        default: return ListedType::Other;
    }
}

namespace {

// The block a directory stream reads too.
constexpr std::size_t kListingBlock = 32 * 1024;

// Opened as a directory stream opens it.
constexpr int kListingFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

}  // namespace

DirectoryListing::DirectoryListing(const std::string& path) : descriptor_(::open(path.c_str(), kListingFlags)) {}

DirectoryListing::~DirectoryListing() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// The kernel's records are the 64-bit dirent's layout, as a directory
// stream hands them out too.
static_assert(sizeof(dirent::d_ino) == 8 && offsetof(dirent, d_reclen) == 16 && offsetof(dirent, d_name) == 19);
const dirent* DirectoryListing::next() {
    // Both are 0 at the start and equal again once a block is used up, so one test covers the
    // first read and each refill.
    if (offset_ == filled_) {
        if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kListingBlock);
        const ssize_t got = ::getdents64(descriptor_, block_.get(), kListingBlock);
        if (got < 0) read_error_ = errno;
        if (got <= 0) return nullptr;
        filled_ = static_cast<std::size_t>(got);
        offset_ = 0;
    }
    const auto* entry = reinterpret_cast<const dirent*>(block_.get() + offset_);
    // Records vary in length with their names, so the step is the record's own length, not
    // sizeof(dirent).
    offset_ += entry->d_reclen;
    return entry;
}

const dirent* DirectoryListing::next_named() {
    while (const dirent* entry = next()) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry;
    }
    return nullptr;
}

// Both "src" and "src/" with "a.c" give "src/a.c".
std::string path_below(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace quorv::platform
