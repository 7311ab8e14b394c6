/*
 * Compares and classifies paths and walks directories on disk for the layout rules. Path questions
 * go through normal_components, which splits a path into plain strings, so comparison, order and
 * containment treat separators alike and never touch the disk. Disk questions read the directory
 * anew at each call; list_python_entries and has_python_entry share one recursive walk and differ
 * only in the visitor they hand it. The package, role and prefix queries further down are built by
 * filtering those listings. Disk errors are folded into empty or negative results, so a caller
 * that must tell an unreadable tree from an empty one asks tree_is_listable first.
 */
#include "python_rules/placement/directory_scans.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "python_rules/placement/role_names.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;
namespace {

// Deeper trees than this are not walked further; real projects stay far
// below it and a runaway tree must not exhaust the stack.
constexpr std::size_t max_walk_depth = 256;

// Turns /a/./b/ into "/", "a", "b": the root stays a component of its own, so an absolute path
// never equals a relative one. A ".." is kept as text and not resolved, so a/../b and b differ.
std::vector<std::string> normal_components(const fs::path& path) {
    std::vector<std::string> components;
    for (const fs::path& component : path) {
        std::string text = component.string();
        if (text.empty() || text == ".") continue;
        components.push_back(std::move(text));
    }
    return components;
}

// Joins the first `count` components; `count` must not exceed the vector's size. A leading "/"
// component makes the result absolute again.
fs::path join_components(const std::vector<std::string>& components, std::size_t count) {
    fs::path joined;
    for (std::size_t index = 0; index < count; ++index) joined /= components[index];
    return joined;
}

// Inode numbers are unique only within one device, so both fields are needed to recognise a
// directory.
struct DirectoryIdentity {
    dev_t device;
    ino_t inode;

    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

// stat follows links, so a link to a directory yields the identity of its target. That is what
// lets a walk notice a link pointing back to one of its ancestors.
std::optional<DirectoryIdentity> directory_identity(const fs::path& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return DirectoryIdentity{status.st_dev, status.st_ino};
}

// Walks the Python files beneath `directory`; `visit` returns false to stop
// the walk. The identities of the directories being walked cut link cycles.
template <class Visit>
bool walk_python_entries(const fs::path& directory, std::vector<DirectoryIdentity>& walking, Visit& visit) {
    auto identity = directory_identity(directory);
    // A directory that cannot be examined or lies too deep is skipped with true, so the walk
    // carries on with its siblings; false is kept for a visitor that wants to stop.
    if (!identity || walking.size() >= max_walk_depth) return true;
    // Only the directories on the current path are compared, not those already finished. A
    // directory reached through two sibling links is therefore walked twice and its files appear
    // under both paths.
    if (std::ranges::find(walking, *identity) != walking.end()) return true;
    walking.push_back(*identity);
    bool go_on = true;
    for (const fs::path& entry : list_directory_entries(directory)) {
        // The directory test comes first, so a directory named like a Python file is entered and
        // not handed to the visitor.
        if (is_directory_on_disk(entry)) {
            go_on = walk_python_entries(entry, walking, visit);
        } else if (is_python_file(entry)) {
            go_on = visit(entry);
        }
        if (!go_on) break;
    }
    // Runs after an early stop as well, so `walking` leaves each level as it was on entry.
    walking.pop_back();
    return go_on;
}

// Stops at the first hit, which makes it cheaper than asking whether list_python_entries is empty.
bool has_python_entry(const fs::path& directory) {
    bool found = false;
    auto stop_at_first = [&](const fs::path&) {
        found = true;
        return false;
    };
    std::vector<DirectoryIdentity> walking;
    walk_python_entries(directory, walking, stop_at_first);
    return found;
}

bool directory_opens(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator opened(directory, error);
    return !error;
}
// Every directory of the tree opens, lists without error and has readable
// metadata for each of its entries.
bool tree_lists(const fs::path& directory, std::vector<DirectoryIdentity>& walking) {
    auto identity = directory_identity(directory);
    if (!identity) return false;
    // Cycles and depths that walk_python_entries would skip count as listable, since the walk does
    // not read them either.
    if (walking.size() >= max_walk_depth || std::ranges::find(walking, *identity) != walking.end()) return true;
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error) return false;
    walking.push_back(*identity);
    bool listable = true;
    for (fs::directory_iterator end; listable && listing != end; listing.increment(error)) {
        if (error) {
            listable = false;
            break;
        }
        std::error_code status_error;
        fs::file_status status = fs::status(listing->path(), status_error);
        // An entry whose target is missing, such as a dangling link, does not make the tree
        // unreadable. Any other failure to get its status does.
        if (status_error && status_error != std::errc::no_such_file_or_directory) {
            listable = false;
        } else if (fs::is_directory(status)) {
            listable = tree_lists(listing->path(), walking);
        }
    }
    walking.pop_back();
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its body can look at `error`. The error has to be checked once more here.
    return listable && !error;
}

Paths sorted_python_entries(const fs::path& directory) {
    Paths entries = list_python_entries(directory);
    sort_in_path_order(entries);
    return entries;
}

}  // namespace

bool same_path(const fs::path& left, const fs::path& right) {
    return normal_components(left) == normal_components(right);
}

bool path_order_less(const fs::path& left, const fs::path& right) {
    return normal_components(left) < normal_components(right);
}

void sort_in_path_order(Paths& paths) { std::ranges::stable_sort(paths, path_order_less); }

// Comparing components instead of text keeps src/app from containing src/application. The size
// check must come first, because std::equal reads as many inner components as there are outer
// ones.
bool path_contains(const fs::path& outer, const fs::path& inner) {
    std::vector<std::string> outer_components = normal_components(outer);
    std::vector<std::string> inner_components = normal_components(inner);
    return outer_components.size() <= inner_components.size() &&
           std::equal(outer_components.begin(), outer_components.end(), inner_components.begin());
}

std::size_t path_component_count(const fs::path& path) { return normal_components(path).size(); }

std::optional<fs::path> parent_directory(const fs::path& path) {
    std::vector<std::string> components = normal_components(path);
    if (components.size() < 2) return std::nullopt;
    return join_components(components, components.size() - 1);
}

std::optional<std::string> relative_path_text(const fs::path& path, const fs::path& base) {
    std::vector<std::string> components = normal_components(path);
    std::vector<std::string> base_components = normal_components(base);
    if (base_components.size() > components.size() ||
        !std::equal(base_components.begin(), base_components.end(), components.begin())) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t index = base_components.size(); index < components.size(); ++index) {
        if (!text.empty()) text.push_back('/');
        text += support::unicode::to_valid_utf8(components[index]);
    }
    std::ranges::replace(text, '\\', '/');
    return text;
}

std::optional<std::string> entry_name(const fs::path& path) {
    std::vector<std::string> components = normal_components(path);
    // The root and ".." name no entry of a directory. A trailing "." has already been dropped, so
    // a/. yields "a".
    if (components.empty() || components.back() == "/" || components.back() == "..") return std::nullopt;
    if (!support::unicode::is_valid_utf8(components.back())) return std::nullopt;
    return components.back();
}

bool entry_name_is(const fs::path& path, std::string_view name) {
    auto found = entry_name(path);
    return found && *found == name;
}

bool is_python_file(const fs::path& path) {
    auto name = entry_name(path);
    if (!name) return false;
    std::size_t dot = name->rfind('.');
    // A name that starts with its only dot, such as ".py", has no extension. "a.b.py" counts
    // because the last dot decides, and "a.pyc" does not.
    if (dot == std::string::npos || dot == 0) return false;
    return std::string_view(*name).substr(dot + 1) == "py";
}

bool is_directory_on_disk(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_regular_file_on_disk(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool exists_on_disk(const fs::path& path) {
    std::error_code error;
    // Looks at the link itself and not at its target, so a dangling link exists here although it
    // is neither a regular file nor a directory.
    fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

Paths list_directory_entries(const fs::path& directory) {
    Paths entries;
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error) return entries;
    // If reading fails midway, the entries gathered so far are returned and the caller gets no
    // sign of the failure.
    for (fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) break;
        entries.push_back(directory / listing->path().filename());
    }
    return entries;
}

Paths list_python_entries(const fs::path& directory) {
    Paths entries;
    auto collect = [&](const fs::path& entry) {
        entries.push_back(entry);
        return true;
    };
    std::vector<DirectoryIdentity> walking;
    walk_python_entries(directory, walking, collect);
    return entries;
}

Paths direct_module_files(const fs::path& directory) {
    Paths modules;
    for (fs::path& entry : list_directory_entries(directory)) {
        if (is_python_file(entry) && !entry_name_is(entry, "__init__.py")) modules.push_back(std::move(entry));
    }
    sort_in_path_order(modules);
    return modules;
}

bool tree_is_listable(const fs::path& directory, bool recursive) {
    // A missing directory counts as listable, so planners still ask about it and its absence
    // becomes part of the observation.
    if (!exists_on_disk(directory)) return true;
    if (!recursive) return is_directory_on_disk(directory) && directory_opens(directory);
    std::vector<DirectoryIdentity> walking;
    return tree_lists(directory, walking);
}

bool is_role_entry(const fs::path& entry) {
    auto name = entry_name(entry);
    if (!name) return false;
    return is_role_directory_name(*name) || (is_python_file(entry) && is_role_file_name(*name));
}

std::optional<fs::path> find_role_entry(const Paths& entries) {
    auto found = std::ranges::find_if(entries, is_role_entry);
    if (found == entries.end()) return std::nullopt;
    return *found;
}

// The name is checked before the recursive search, so role directories and caches are ruled out
// without walking them. An entry without a readable name passes the name check and is judged by
// its contents.
bool is_domain_package_directory(const fs::path& entry) {
    if (!is_directory_on_disk(entry)) return false;
    if (auto name = entry_name(entry); name && (is_role_directory_name(*name) || *name == "__pycache__")) {
        return false;
    }
    return has_python_entry(entry);
}

Paths named_subpackage_directories(const fs::path& directory) {
    Paths packages;
    for (fs::path& entry : list_directory_entries(directory)) {
        if (is_domain_package_directory(entry)) packages.push_back(std::move(entry));
    }
    return packages;
}

bool mixes_roles_and_subdomains(const fs::path& directory) {
    if (!directory_opens(directory)) return false;
    // Looking for a role entry needs one flat listing, while the subpackage search may walk each
    // child's tree, so the cheaper question goes first.
    if (!find_role_entry(list_directory_entries(directory))) return false;
    return !named_subpackage_directories(directory).empty();
}

bool is_python_identifier(std::string_view text) {
    if (text.empty()) return false;
    std::size_t offset = 0;
    bool first = true;
    while (offset < text.size()) {
        char32_t code_point = support::unicode::next_code_point(text, offset);
        // The first code point follows the stricter start rule: "a1" passes and "1a" does not. The
        // loop relies on next_code_point to advance `offset`.
        bool allowed = code_point == U'_' || (first ? support::unicode::is_xid_start(code_point)
                                                    : support::unicode::is_xid_continue(code_point));
        if (!allowed) return false;
        first = false;
    }
    return true;
}

Paths owner_prefix_candidates(const Paths& entries) {
    Paths candidates;
    for (const fs::path& entry : entries) {
        auto name = entry_name(entry);
        if (!name || name->starts_with('_') || is_role_directory_name(*name)) continue;
        // The identifier test also drops files with an extension: "billing_api" stays, while
        // "billing_api.py" fails because of its dot.
        if (name->find('_') == std::string::npos || !is_python_identifier(*name)) continue;
        candidates.push_back(entry);
    }
    return candidates;
}

std::optional<fs::path> package_owner_file(const fs::path& directory) {
    fs::path marker = directory / "__init__.py";
    if (is_regular_file_on_disk(marker)) return marker;
    // Direct modules are preferred over path order across the tree. With b.py and a/x.py the owner
    // is b.py, although a/x.py sorts first.
    Paths modules = direct_module_files(directory);
    if (!modules.empty()) return modules.front();
    Paths entries = sorted_python_entries(directory);
    if (!entries.empty()) return entries.front();
    return std::nullopt;
}

Paths main_entry_modules(const fs::path& directory) {
    Paths modules;
    for (fs::path& entry : sorted_python_entries(directory / "main")) {
        if (!entry_name_is(entry, "__init__.py")) modules.push_back(std::move(entry));
    }
    return modules;
}

std::vector<PrefixGroup> shared_prefix_groups(const fs::path& directory) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const fs::path& candidate : owner_prefix_candidates(list_directory_entries(directory))) {
        if (!is_directory_on_disk(candidate) || !has_python_entry(candidate)) continue;
        // Has a value here, because owner_prefix_candidates keeps only entries with a name. That
        // filter also ensures an underscore that is not the first character.
        std::string name = *entry_name(candidate);
        std::size_t underscore = name.find('_');
        // A name like "billing_" leaves nothing to call the subdomain, so it joins no group.
        if (underscore + 1 == name.size()) continue;
        // The key is computed before push_back moves `name` away. Groups of a single name are
        // kept, since the minimum size is applied by the callers.
        groups[name.substr(0, underscore)].push_back(std::move(name));
    }
    std::vector<PrefixGroup> result;
    result.reserve(groups.size());
    for (auto& [prefix, names] : groups) {
        std::ranges::sort(names);
        result.push_back({prefix, std::move(names)});
    }
    return result;
}

std::vector<std::string> prefix_suffix_directories(const std::vector<std::string>& names, std::string_view prefix) {
    const std::string marker = fmt::format("{}_", prefix);
    std::vector<std::string> suffixes;
    suffixes.reserve(names.size());
    for (const std::string& name : names) {
        // Finds the first occurrence anywhere in the name. For names from shared_prefix_groups
        // that is the start, so "billing_api_v2" becomes "api_v2/".
        std::size_t found = name.find(marker);
        std::string suffix = found == std::string::npos ? std::string() : name.substr(found + marker.size());
        suffixes.push_back(suffix + "/");
    }
    return suffixes;
}

std::string format_name_list(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    if (items.size() == 1) return items.front();
    if (items.size() == 2) return fmt::format("{} and {}", items[0], items[1]);
    std::string leading;
    // Stops before the last item, which the final format adds after "and".
    for (std::size_t index = 0; index + 1 < items.size(); ++index) {
        if (index > 0) leading += ", ";
        leading += items[index];
    }
    return fmt::format("{}, and {}", leading, items.back());
}

}  // namespace quorv::python_rules
