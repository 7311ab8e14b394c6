/*
 * Removes Python bytecode caches below the configured directories of a repository, but only where
 * nothing except the cache is left in the directory that holds it. The configured paths are first
 * normalized into one set, then each is opened step by step from the repository root and walked
 * depth first. A directory emptied by the walk is removed by its parent's step, so whole chains of
 * leftover directories disappear. Everything works on open directory handles and single names, and
 * entries that cannot be read are left alone.
 */
#include "repository_io/bytecode_cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>

namespace quorv::repository_io {

namespace {

using platform::FileDescriptor;
using Components = std::vector<std::string>;

enum class EntryKind { Directory, File, Link };

struct Entry {
    std::string name;
    EntryKind kind;
};

constexpr std::string_view kCacheDirectory = "__pycache__";
// Runaway nesting (or a loop of bind mounts) must not exhaust the stack.
constexpr int kMaxDepth = 256;

// The kind the directory listing tells, asking the file system only when
// it does not.
std::optional<EntryKind> entry_kind(int directory, const std::string& name, unsigned char type) {
    if (type == DT_LNK) return EntryKind::Link;
    if (type == DT_DIR) return EntryKind::Directory;
    // Sockets, pipes and devices count as files too; what matters later is that they are neither
    // links nor directories.
    if (type != DT_UNKNOWN) return EntryKind::File;
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return S_ISLNK(st.st_mode) ? EntryKind::Link : S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
}

// Read from the handle itself, from its start: a listing of its own
// would cost an open, a status call and a close for each directory.
std::optional<std::vector<Entry>> read_directory_sorted(int directory) {
    // The same handle is listed more than once, and its position stays at the end after a listing.
    // Without the rewind the second listing would come back empty.
    if (::lseek(directory, 0, SEEK_SET) < 0) return std::nullopt;
    alignas(dirent64) char buffer[16384];
    std::vector<Entry> entries;
    while (true) {
        const ssize_t length = ::getdents64(directory, buffer, sizeof buffer);
        if (length < 0) return std::nullopt;
        if (length == 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer + offset);
            // Records differ in length, so the step uses the record's own size. It comes before
            // the `continue` below, which would otherwise repeat the same record forever.
            offset += item->d_reclen;
            std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            auto kind = entry_kind(directory, name, item->d_type);
            if (!kind) return std::nullopt;
            entries.push_back(Entry{std::move(name), *kind});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::optional<FileDescriptor> open_subdirectory(int directory, const std::string& name) {
    // O_NOFOLLOW makes the open fail if a link has taken the directory's place since it was
    // listed, so the walk does not leave the tree.
    int fd = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return FileDescriptor(fd);
}

bool is_bytecode_file(const Entry& entry) {
    if (entry.kind != EntryKind::File) return false;
    std::size_t dot = entry.name.rfind('.');
    // A name such as ".pyc" has its only dot at the front and is no bytecode file, while
    // "m.opt.pyc" is one by its last extension.
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view extension = std::string_view(entry.name).substr(dot + 1);
    return extension == "pyc" || extension == "pyo";
}

// The system refuses to remove a directory that still holds entries. Callers rely on that and
// ignore the result.
void remove_directory(int parent, const std::string& name) { ::unlinkat(parent, name.c_str(), AT_REMOVEDIR); }

// Answers true in doubt: a link, a directory that cannot be opened or listed, or one nested too
// deeply counts as foreign content. False therefore means the whole tree was seen and holds only
// bytecode files and directories.
bool directory_has_non_bytecode(const std::vector<Entry>& entries, int directory, int depth) {
    for (const Entry& entry : entries) {
        if (is_bytecode_file(entry)) continue;
        if (entry.kind != EntryKind::Directory || depth >= kMaxDepth) return true;
        auto child = open_subdirectory(directory, entry.name);
        if (!child) return true;
        auto child_entries = read_directory_sorted(child->get());
        if (!child_entries || directory_has_non_bytecode(*child_entries, child->get(), depth + 1)) return true;
    }
    return false;
}

void remove_bytecode_tree(int directory, int depth) {
    auto entries = read_directory_sorted(directory);
    if (!entries || directory_has_non_bytecode(*entries, directory, depth)) return;
    // Picks up changes made during the check. A foreign file that appeared meanwhile is not
    // unlinked, and it keeps its directory from being removed.
    entries = read_directory_sorted(directory);
    if (!entries) return;
    for (const Entry& entry : *entries) {
        if (is_bytecode_file(entry)) {
            ::unlinkat(directory, entry.name.c_str(), 0);
        } else if (entry.kind == EntryKind::Directory && depth < kMaxDepth) {
            auto child = open_subdirectory(directory, entry.name);
            if (!child) continue;
            remove_bytecode_tree(child->get(), depth + 1);
            child->close();
            remove_directory(directory, entry.name);
        }
    }
}

// Returns whether bytecode was removed somewhere below D. Only directories
// emptied that way are removed: a directory that was empty before the run
// belongs to the user.
bool walk_for_bytecode_caches(int directory, const Components& path, const std::set<Components>& cleanup_set,
                              int depth) {
    if (depth >= kMaxDepth) return false;
    auto entries = read_directory_sorted(directory);
    if (!entries) return false;
    bool removed_any = false;
    for (const Entry& entry : *entries) {
        // Caches are judged further down, once the other subdirectories have been dealt with and
        // may be gone.
        if (entry.kind != EntryKind::Directory || entry.name == kCacheDirectory) continue;
        Components child_path = path;
        child_path.push_back(entry.name);
        // A configured directory gets its own walk from clean_bytecode_caches. Skipping it here
        // avoids a second visit and keeps it from being removed as an emptied child.
        if (cleanup_set.contains(child_path)) continue;
        auto child = open_subdirectory(directory, entry.name);
        if (!child) continue;
        bool child_removed = walk_for_bytecode_caches(child->get(), child_path, cleanup_set, depth + 1);
        child->close();
        if (child_removed) {
            removed_any = true;
            // Succeeds only when the directory is empty now.
            remove_directory(directory, entry.name);
        }
    }

    // Only a removal below changed what the directory holds.
    if (removed_any) entries = read_directory_sorted(directory);
    if (!entries) return removed_any;
    bool other_content = false;
    std::optional<FileDescriptor> cache;
    for (const Entry& entry : *entries) {
        if (entry.kind == EntryKind::Directory && entry.name == kCacheDirectory) {
            auto opened = open_subdirectory(directory, entry.name);
            std::optional<std::vector<Entry>> cache_entries;
            if (opened) cache_entries = read_directory_sorted(opened->get());
            // A cache that cannot be read, or that holds anything but bytecode at some level,
            // falls through and counts as other content.
            if (opened && cache_entries && !directory_has_non_bytecode(*cache_entries, opened->get(), depth + 1)) {
                cache = std::move(opened);
                continue;
            }
        }
        // With "m.py" beside it the cache stays. If the cache is the only entry it goes, and the
        // caller then tries to remove this directory as well.
        other_content = true;
    }
    // A cache beside sources is still in use and keeps its files.
    if (!cache || other_content) return removed_any;
    remove_bytecode_tree(cache->get(), depth + 1);
    cache->close();
    remove_directory(directory, std::string(kCacheDirectory));
    // Holds even if some removal failed: the caller's attempt to remove this directory then fails
    // because it is not empty.
    return true;
}

}  // namespace

// Resolves the path by its text alone: "src/./a/../b" keeps "src", adds and drops "a", and ends as
// "src", "b". A path that climbs above its start or comes to nothing, such as "a/..", is refused,
// so the start itself cannot be named.
std::optional<std::vector<std::string>> normalize_configured_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
    if (path.size() >= 2 && path[1] == ':') return std::nullopt;
    Components kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (kept.empty()) return std::nullopt;
            kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.emplace_back(part);
        }
        start = end + 1;
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::optional<std::vector<std::string>> cleanup_directory_names(std::string_view target_root,
                                                                std::string_view configured) {
    auto normalized = normalize_configured_path(configured);
    if (!normalized) return std::nullopt;
    // A root such as "." normalizes to nothing and simply adds no prefix. The configured part was
    // normalized by itself, so its ".." cannot climb into the root's components.
    Components full = normalize_configured_path(target_root).value_or(Components{});
    full.insert(full.end(), normalized->begin(), normalized->end());
    return full;
}

void clean_bytecode_caches(const platform::DirectoryHandle& repository_root,
                           const std::vector<BytecodeCleanupTarget>& targets) {
    // Must be complete before the first walk, which consults it to skip other configured
    // directories. Being a set, it also walks a directory named by several targets only once.
    std::set<Components> cleanup_set;
    for (const BytecodeCleanupTarget& target : targets) {
        for (const auto* list : {&target.roots, &target.tests, &target.tooling}) {
            for (const std::string& configured : *list) {
                if (auto names = cleanup_directory_names(target.root, configured))
                    cleanup_set.insert(std::move(*names));
            }
        }
    }
    for (const Components& path : cleanup_set) {
        // `current` is replaced at each step down, so it starts from a duplicate and the caller's
        // handle stays its own.
        int dup = ::fcntl(repository_root.fd(), F_DUPFD_CLOEXEC, 0);
        if (dup < 0) continue;
        FileDescriptor current(dup);
        bool reached = true;
        for (const std::string& component : path) {
            // Opening one component at a time refuses a link at every level; a single open of the
            // joined path would refuse it only at the last.
            auto next = open_subdirectory(current.get(), component);
            if (!next) {
                reached = false;
                break;
            }
            current = std::move(*next);
        }
        // The result is dropped, so the configured directory itself stays even when the walk has
        // emptied it.
        if (reached) (void)walk_for_bytecode_caches(current.get(), path, cleanup_set, 0);
    }
}

}  // namespace quorv::repository_io
