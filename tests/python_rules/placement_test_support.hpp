/*
 * Supplies placement tests with real directory trees and with contexts built purely from strings.
 * ProjectTree writes files below a temporary directory, and UnlistableChain adds a directory chain
 * too long to reach by its full path and takes it down again in its destructor. unit_context never
 * touches the disk: it derives the fields of a NativeRuleContext from a UnitShape with the two
 * path helpers above it, so its paths need not exist.
 */
#pragma once

// Throw-away project trees and unit contexts for the placement tests.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_rules/engine/rule_context.hpp"
#include "support/temp_dir.hpp"

namespace quorv::python_rules::testing {

// Owns its temporary directory and cannot be copied, so two trees never share one.
class ProjectTree {
public:
    ProjectTree() = default;
    explicit ProjectTree(std::initializer_list<std::string_view> files) : ProjectTree() {
        for (std::string_view file : files) add(file);
    }
    ProjectTree(const ProjectTree&) = delete;
    ProjectTree& operator=(const ProjectTree&) = delete;

    // A path ending in "/" is a directory.
    void add(std::string_view relative, std::string_view text = "") const {
        // Pass paths without a leading slash: joining an absolute path would discard root_ and
        // write outside the tree.
        const std::filesystem::path path = root_ / relative;
        if (relative.ends_with('/')) {
            std::filesystem::create_directories(path);
            return;
        }
        // An output stream does not create missing directories, so the parents come first. Binary
        // mode keeps line endings exactly as given, and an existing file is overwritten.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    const std::filesystem::path& root() const { return root_; }
    std::string text() const { return root_.string(); }

private:
    quorv::test_support::TempDir dir_;
    // Must be declared after dir_, because its initialiser reads dir_ and members are initialised
    // in declaration order.
    std::filesystem::path root_{dir_.path()};
};

// A chain of directories below `directory` whose full path is longer than
// the system allows, so that listing its end fails even for the superuser.
// Built and removed through directory handles, which have no such limit.
class UnlistableChain {
public:
    // Each step creates and opens one link relative to the handle of the previous one, so no call
    // sees a long path. With 24 links of 200 characters plus a slash each, the chain adds 4824
    // characters, beyond Linux's 4096 limit for a path.
    explicit UnlistableChain(const std::filesystem::path& directory) : top_(directory) {
        int current = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
        for (std::size_t level = 0; level < levels && current >= 0; ++level) {
            ::mkdirat(current, link_name().c_str(), 0755);
            // The child is opened before its parent is closed, since the parent handle is the only
            // way to reach it. A failure leaves -1 here, which ends the loop.
            int next = ::openat(current, link_name().c_str(), O_RDONLY | O_DIRECTORY);
            ::close(current);
            current = next;
        }
        if (current >= 0) {
            int file = ::openat(current, "deep.py", O_WRONLY | O_CREAT, 0644);
            if (file >= 0) ::close(file);
            ::close(current);
        }
    }
    // Directories can be removed only when empty, so this walks down first, keeping each handle,
    // and then removes from the bottom up.
    ~UnlistableChain() {
        std::vector<int> handles{::open(top_.c_str(), O_RDONLY | O_DIRECTORY)};
        // Stops at 25 handles, the top directory plus 24 links, or at the first link that will not
        // open, whose -1 then stays last in the list.
        while (handles.size() <= levels && handles.back() >= 0) {
            handles.push_back(::openat(handles.back(), link_name().c_str(), O_RDONLY | O_DIRECTORY));
        }
        if (handles.back() >= 0) ::unlinkat(handles.back(), "deep.py", 0);
        // Each link is removed through its parent's handle. Index 0 is the caller's directory,
        // which is closed below but not removed.
        for (std::size_t index = handles.size() - 1; index > 0; --index) {
            if (handles[index] >= 0) ::close(handles[index]);
            if (handles[index - 1] >= 0) ::unlinkat(handles[index - 1], link_name().c_str(), AT_REMOVEDIR);
        }
        if (handles.front() >= 0) ::close(handles.front());
    }
    UnlistableChain(const UnlistableChain&) = delete;
    UnlistableChain& operator=(const UnlistableChain&) = delete;

    static std::string link_name() { return std::string(200, 'd'); }

private:
    static constexpr std::size_t levels = 24;
    // The destructor reopens this path, so the directory must outlive the chain; declare the chain
    // after the tree that holds it.
    std::filesystem::path top_;
};

struct UnitShape {
    std::string unit_path;
    std::vector<SourceRootEntry> source_roots;
    // Target-relative ownership roots; the unit's own is the deepest that
    // holds it.
    std::vector<std::string> ownership_roots;
};

// Keeps empty parts: "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// result is therefore never empty, which the calls to back() in unit_context rely on.
inline std::vector<std::string> split_slashes(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        parts.emplace_back(
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The slash check stops "src/shop" from holding "src/shopping/a.py". A directory does not hold
// itself, while "." holds any path.
inline bool starts_with_directory(std::string_view path, std::string_view directory) {
    return directory == "." ||
           (path.starts_with(directory) && path.size() > directory.size() && path[directory.size()] == '/');
}

// The context the engine builds for a unit: its source root is the first
// configured one whose directory holds it.
inline NativeRuleContext unit_context(const std::string& target_root, const UnitShape& shape) {
    NativeRuleContext context;
    context.target_root = target_root;
    context.unit_path = shape.unit_path;
    context.repository_path = shape.unit_path;
    context.source_roots = shape.source_roots;
    context.path_components = split_slashes(shape.unit_path);
    context.file_name = context.path_components.back();
    // The first match wins, not the deepest, so the order of source_roots matters. Without a
    // match, the root kind, relative parts and root name keep their defaults.
    for (const SourceRootEntry& root : shape.source_roots) {
        if (!starts_with_directory(shape.unit_path, root.path)) continue;
        context.root_kind = root.kind;
        // Drops the root and its slash: for "src/shop/billing/a.py" under "src/shop", the cut is
        // at 9 and leaves "billing/a.py".
        std::string_view below = std::string_view(shape.unit_path).substr(root.path == "." ? 0 : root.path.size() + 1);
        context.relative_parts = split_slashes(below);
        context.source_root_name = split_slashes(root.path).back();
        break;
    }
    std::optional<std::string> ownership;
    for (const std::string& root : shape.ownership_roots) {
        context.runtime_roots.push_back(target_root + "/" + root);
        // Unlike the source root, the longest ownership root wins, and the later one on a tie.
        if (starts_with_directory(shape.unit_path, root) && (!ownership || root.size() >= ownership->size())) {
            ownership = root;
        }
    }
    if (context.root_kind == configuration::RootKind::Runtime && ownership) {
        std::size_t below = split_slashes(std::string_view(shape.unit_path).substr(ownership->size() + 1)).size();
        std::size_t segments = context.relative_parts.size();
        // Counts the parts between the source root and the ownership root. For
        // "src/shop/billing/a.py" with source root "src" and ownership root "src/shop", 3 parts
        // less 2 gives 1. An ownership root above the source root gives 0 rather than wrapping
        // round.
        context.domain_index = segments > below ? segments - below : 0;
        context.root_directory = target_root + "/" + *ownership;
    }
    const std::vector<std::string>& parts = context.relative_parts;
    // Looks at directories only, leaving out the file name. The first of these names decides, so
    // "main/models/a.py" counts as under main and "models/main/a.py" does not.
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
        const std::string& part = parts[index];
        if (part == "main" || part == "_helpers" || part == "classes" || part == "models" || part == "types" ||
            part == "constants" || part == "exceptions") {
            context.under_main_directory = part == "main";
            break;
        }
    }
    context.main_module_file = context.under_main_directory && context.file_name != "__init__.py";
    return context;
}

}  // namespace quorv::python_rules::testing
