#pragma once

// Listings and classifications of the analysed project's directories, for
// the layout rules and their query planning. Nothing is cached, nothing
// fails: a directory that cannot be read has no entries, an entry whose
// metadata cannot be read is neither a file nor a directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::python_rules {

using Paths = std::vector<std::filesystem::path>;

// Equal component by component; empty and "." components do not count.
bool same_path(const std::filesystem::path& left, const std::filesystem::path& right);
// Component by component, bytes; a prefix sorts first (a/b before a-b).
bool path_order_less(const std::filesystem::path& left, const std::filesystem::path& right);
void sort_in_path_order(Paths& paths);
// `inner` equals `outer` or lies beneath it, component-wise.
bool path_contains(const std::filesystem::path& outer, const std::filesystem::path& inner);
// Components without the empty and "." ones.
std::size_t path_component_count(const std::filesystem::path& path);
// The parent, or nothing for a path of one component or none.
std::optional<std::filesystem::path> parent_directory(const std::filesystem::path& path);
// `path` below `base` as "/"-joined text, empty for `base` itself, nothing
// when it is not beneath it.
std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& base);

// The final component as UTF-8 text; nothing when it is missing or not
// valid UTF-8.
std::optional<std::string> entry_name(const std::filesystem::path& path);
bool entry_name_is(const std::filesystem::path& path, std::string_view name);
// The extension is exactly "py"; only the name is examined.
bool is_python_file(const std::filesystem::path& path);
// Following links.
bool is_directory_on_disk(const std::filesystem::path& path);
bool is_regular_file_on_disk(const std::filesystem::path& path);
bool exists_on_disk(const std::filesystem::path& path);

// Listing order, each entry joined to `directory`.
Paths list_directory_entries(const std::filesystem::path& directory);
// Every Python file beneath `directory` at any depth, depth first in
// listing order; links to directories are followed, cycles cut.
Paths list_python_entries(const std::filesystem::path& directory);
// Python files directly in `directory` other than "__init__.py", in path
// order; names alone decide.
Paths direct_module_files(const std::filesystem::path& directory);
// Whether `directory` can be opened and its whole tree listed.
bool tree_is_listable(const std::filesystem::path& directory, bool recursive);

// A role directory name, or a Python file named as a role file.
bool is_role_entry(const std::filesystem::path& entry);
std::optional<std::filesystem::path> find_role_entry(const Paths& entries);
// A directory, not a role directory or "__pycache__", with a Python file
// beneath it.
bool is_domain_package_directory(const std::filesystem::path& entry);
Paths named_subpackage_directories(const std::filesystem::path& directory);
bool mixes_roles_and_subdomains(const std::filesystem::path& directory);

bool is_python_identifier(std::string_view text);
// Entries whose name could name a shared owner prefix: an identifier with
// an "_", not leading, not a role directory name.
Paths owner_prefix_candidates(const Paths& entries);

// The file that speaks for a package directory: its "__init__.py", else its
// first direct module, else its first Python file in path order.
std::optional<std::filesystem::path> package_owner_file(const std::filesystem::path& directory);
// Python files beneath `directory`/main other than "__init__.py", in path
// order.
Paths main_entry_modules(const std::filesystem::path& directory);

struct PrefixGroup {
    std::string prefix;
    std::vector<std::string> names;

    friend bool operator==(const PrefixGroup&, const PrefixGroup&) = default;
};

// Sibling package directories grouped by the text before their first "_";
// groups by prefix, names inside in byte order.
std::vector<PrefixGroup> shared_prefix_groups(const std::filesystem::path& directory);
// "api/" for "billing_api" with the prefix "billing"; "/" without it.
std::vector<std::string> prefix_suffix_directories(const std::vector<std::string>& names, std::string_view prefix);
// "", "a", "a and b", "a, b, and c".
std::string format_name_list(const std::vector<std::string>& items);

}  // namespace quorv::python_rules
