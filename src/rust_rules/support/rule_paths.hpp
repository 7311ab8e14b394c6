#pragma once

// Path and identifier helpers that the Rust rule groups and the structure
// rules share. A repository path is a "/"-separated text relative to the
// repository root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust/syntax/items.hpp"
#include "rust/workspace/workspace_crate.hpp"

namespace quorv::rust_rules {

using rust::RustSourceFile;
using rust::WorkspaceCrate;
using Texts = std::vector<std::string>;

// One fold step of `owning_policy_path`: a configured path matching the
// file with at least as many segments replaces the best so far.
std::optional<std::pair<std::size_t, std::string>> deepest_matching_policy_path(
    const RustSourceFile& file, std::span<const std::string> paths,
    std::optional<std::pair<std::size_t, std::string>> best);

// With no paths, the file's source root; otherwise the deepest configured
// path that is a slash-prefix of the file's path, the later one on ties.
std::optional<std::string> owning_policy_path(const RustSourceFile& file, const std::vector<std::string>& paths);

// How many segments the owner lies below the file's source root: 0 for the
// source root itself, none without an owner or for one outside it.
std::optional<std::size_t> owning_policy_path_depth(const RustSourceFile& file, const std::vector<std::string>& paths);

// The file's path after its owner and one "/"; none without an owner or
// when the path is the owner itself.
std::optional<std::string> path_below_owning_policy_path(const RustSourceFile& file,
                                                         const std::vector<std::string>& paths);

// A directory segment of the path (any but the last) equals `name`.
bool path_has_directory_named(std::string_view path, std::string_view name);
bool path_has_directory_named(const RustSourceFile& file, std::string_view name);

// The text after the last "/", or the whole text.
std::string_view file_name_of(std::string_view path);
// The name without every trailing ".rs": "util.rs.rs" gives "util".
std::string_view module_stem(std::string_view file_name);

// Lines split at "\n": a last line without a newline counts, the empty rest
// after a final newline does not.
std::uint64_t count_source_lines(std::string_view text);

// The same fold over absolute paths compared by components.
std::optional<std::pair<std::size_t, std::filesystem::path>> deepest_containing_path(
    const std::filesystem::path& path, std::span<const std::filesystem::path> candidates,
    std::optional<std::pair<std::size_t, std::filesystem::path>> best);

// Pieces between "/", empty pieces kept.
std::vector<std::string_view> split_path_segments(std::string_view text);
// Pieces up to, not including, the first that ends with ".rs".
Texts split_owned_segments_b(std::string_view text);

// The directory segments of the file below its owner.
Texts module_segments_below_owner(const RustSourceFile& file, const std::vector<std::string>& ownership_roots);

// The module path of the file below its source root; lib.rs, mod.rs and
// main.rs add nothing, other names their stem.
Texts file_module_parts(std::string_view crate_module_name, const RustSourceFile& file);

// The next name that is not "main", "tests" or "_helpers".
template <class Iterator>
std::optional<std::string> first_domain_component(Iterator& next, Iterator end) {
    for (; next != end; ++next) {
        const std::string& name = *next;
        if (name != "main" && name != "tests" && name != "_helpers") {
            std::string found = name;
            ++next;
            return found;
        }
    }
    return std::nullopt;
}

bool is_under_listed_path(const rust::RustRulePolicy& policy, std::string_view path);

struct HelperConsumerRecord {
    Texts module_parts;
    std::optional<std::pair<std::string, std::string>> consumer;
    std::optional<std::pair<std::string, std::string>> helper;
    const RustSourceFile* file = nullptr;
};

HelperConsumerRecord helper_consumer_of(const RustSourceFile& file, const std::vector<std::string>& ownership_roots,
                                        std::string_view crate_module_name);

// The identifiers of a path's segments, as written.
Texts collect_ident_strings(const rust::syntax::Node& path);
// At most the first `limit` of them.
Texts collect_ident_strings_let(const rust::syntax::Node& path, std::size_t limit);
// The names of the named fields of a field list.
Texts collect_ident_strings_tests(const rust::syntax::Node& fields);

// The source roots of every non-test target, crate by crate.
std::vector<std::filesystem::path> collect_runtime_target_roots(const std::vector<WorkspaceCrate>& crates);
std::vector<std::filesystem::path> absolute_policy_paths(const std::filesystem::path& repository_root,
                                                         const std::vector<std::string>& paths);

// The entry file names of the crate's non-test targets whose source root
// ends with `path` and holds the entry directly.
Texts source_root_entry_names(const WorkspaceCrate& crate, const std::filesystem::path& path);

// The names of the top-level static items, sorted, once each.
Texts static_item_names(const std::vector<rust::syntax::Item>& items);

// What `selector` returns for every path of every top-level `use` item.
template <class Selector>
Texts use_item_paths(const std::vector<rust::syntax::Item>& items, Selector&& selector) {
    Texts out;
    for (const rust::syntax::Item& item : items) {
        if (item.kind() != rust::syntax::ItemKind::Use) continue;
        std::vector<Texts> paths;
        rust::syntax::flatten_use_tree(item.use_tree(), {}, paths);
        for (Texts& path : paths)
            if (std::optional<std::string> text = selector(std::move(path))) out.push_back(std::move(*text));
    }
    return out;
}

// The last part when one part is "main".
std::optional<std::string> main_entry_name(Texts parts);

}  // namespace quorv::rust_rules
