#include "python/python_files.hpp"

#include <ranges>
#include <string_view>
#include <system_error>

namespace quorv::python {

namespace fs = std::filesystem;

namespace {

bool has_python_name(const fs::path& path) {
    const std::string name = path.has_filename() ? path.filename().string() : path.string();
    return name.size() >= 3 && name.ends_with(".py");
}

// The components of `path` after those of `root`, compared whole; empty
// components from a trailing separator of the root are ignored.
std::optional<fs::path> strip_root(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (const auto& component : root) {
        if (component.empty()) continue;
        if (p == path.end() || *p != component) return std::nullopt;
        ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    return rest;
}

// A FIFO, socket or device named like a module is no source: opening one
// could wait for ever. Directories stay, as their readers expect them.
bool is_special_file(const fs::file_status& status) {
    return status.type() == fs::file_type::fifo || status.type() == fs::file_type::socket ||
           status.type() == fs::file_type::block || status.type() == fs::file_type::character;
}

DiscoveredPythonFile describe_entry(const fs::path& entry, const fs::path& root) {
    DiscoveredPythonFile file{entry, std::nullopt, std::nullopt};
    std::error_code error;
    fs::path canonical = fs::canonical(entry, error);
    if (error) return file;
    if (auto rest = strip_root(canonical, root)) file.components = relative_path_components(*rest);
    file.canonical_path = std::move(canonical);
    return file;
}

// The names below `root` of an entry the walk joined to it, read from the
// entry's text: splitting both paths into components cost the walk of a
// large tree more than reading its directories.
std::optional<std::vector<std::string>> names_below(const std::string& entry, const std::string& root) {
    const bool beneath =
        entry.size() > root.size() && entry.starts_with(root) && (root.ends_with('/') || entry[root.size()] == '/');
    if (!beneath) return std::nullopt;
    std::vector<std::string> names;
    for (const auto name : std::string_view(entry).substr(root.size()) | std::views::split('/')) {
        if (!name.empty()) names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// Below a canonical root the walk enters no link, so an entry that is no
// link is already canonical: resolving it again would read every component
// of its path once more.
DiscoveredPythonFile describe_canonical_entry(fs::path entry, const fs::path& root) {
    std::optional<std::vector<std::string>> names = names_below(entry.native(), root.native());
    if (!names) {
        if (auto rest = strip_root(entry, root)) names = relative_path_components(*rest);
    }
    fs::path path = entry;
    return DiscoveredPythonFile{std::move(path), std::move(entry), std::move(names)};
}

// The entry's own type (a link's, not its target's) as the directory listing
// gave it, where it did: a walk of regular files then asks nothing per file.
fs::file_type own_type(const fs::directory_entry& entry, std::error_code& error) {
    if (entry.is_symlink(error)) return fs::file_type::symlink;
    if (error) return fs::file_type::none;
    if (entry.is_regular_file(error)) return fs::file_type::regular;
    if (entry.is_directory(error)) return fs::file_type::directory;
    return entry.symlink_status(error).type();
}

bool is_canonical(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return !error && canonical.native() == path.native();
}

}  // namespace

std::vector<std::string> relative_path_components(const fs::path& path) {
    std::vector<std::string> components;
    for (const auto& component : path) {
        if (component.empty()) continue;
        components.push_back(component == path.root_directory() ? std::string("\\") : component.string());
    }
    return components;
}

std::vector<DiscoveredPythonFile> walk_python_root(const fs::path& root) {
    std::vector<DiscoveredPythonFile> files;
    std::error_code error;
    // The root itself is the walk's first entry; a linked root is followed.
    if (!fs::exists(root, error)) return files;
    if (has_python_name(root) && !is_special_file(fs::status(root, error))) files.push_back(describe_entry(root, root));
    if (!fs::is_directory(root, error)) return files;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return files;
    const bool canonical_root = is_canonical(root);
    for (auto end = fs::recursive_directory_iterator(); walk != end;) {
        const fs::path& entry = walk->path();
        if (has_python_name(entry)) {
            const fs::file_status status(own_type(*walk, error));
            const bool known = !error && status.type() != fs::file_type::symlink;
            if (!is_special_file(status))
                files.push_back(canonical_root && known ? describe_canonical_entry(entry, root)
                                                        : describe_entry(entry, root));
        }
        error.clear();
        walk.increment(error);
        if (error) {
            // An entry the walk cannot produce is skipped; the walk goes on
            // with the next sibling.
            error.clear();
            if (walk == end) break;
            walk.pop(error);
            if (error) break;
        }
    }
    return files;
}

std::vector<std::vector<DiscoveredPythonFile>> discover_python_files(const std::vector<fs::path>& roots) {
    std::vector<std::vector<DiscoveredPythonFile>> found;
    found.reserve(roots.size());
    for (const auto& root : roots) found.push_back(walk_python_root(root));
    return found;
}

}  // namespace quorv::python
