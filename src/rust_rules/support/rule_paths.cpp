/*
 * Places source files relative to configured ownership paths, to their crate's source root and in
 * the module tree, and reads names out of syntax nodes and items. Most path questions start at
 * owning_policy_path, which picks one owner for a file; depth, remainder, module segments and the
 * helper and consumer record are derived from that choice. Repository paths are compared as text
 * at "/" boundaries, while filesystem paths are compared by components. The functions keep no
 * state between calls.
 */
#include "rust_rules/support/rule_paths.hpp"

#include <algorithm>

#include "rust/path_texts.hpp"
#include "support/unicode.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;

// Passing the previous result as `best` lets several lists be searched as if they were one. For
// `a/b/c.rs` and the paths `a`, `a/b`, `x`, the count goes from 1 to 2, `x` is passed over, and
// `a/b` is returned. When nothing matches, `best` comes back unchanged.
std::optional<std::pair<std::size_t, std::string>> deepest_matching_policy_path(
    const RustSourceFile& file, std::span<const std::string> paths,
    std::optional<std::pair<std::size_t, std::string>> best) {
    for (const std::string& path : paths) {
        if (!rust::is_slash_prefix(path, file.path)) continue;
        const std::size_t count = split_path_segments(path).size();
        if (!best || count >= best->first) best = std::pair{count, path};
    }
    return best;
}

// An empty text and no value mean different things to callers: the first is a source root at the
// repository root, the second is a file that none of the configured paths covers.
std::optional<std::string> owning_policy_path(const RustSourceFile& file, const std::vector<std::string>& paths) {
    if (paths.empty()) return file.source_root;
    auto best = deepest_matching_policy_path(file, paths, std::nullopt);
    if (!best) return std::nullopt;
    return std::move(best->second);
}

std::optional<std::size_t> owning_policy_path_depth(const RustSourceFile& file, const std::vector<std::string>& paths) {
    std::optional<std::string> owner = owning_policy_path(file, paths);
    if (!owner) return std::nullopt;
    // This must come before the split below: splitting an empty owner would give one empty piece
    // and so a depth of 1 instead of 0.
    if (*owner == file.source_root) return 0;
    if (file.source_root.empty()) return split_path_segments(*owner).size();
    // With the source root `a/src`, the owner `a/src/net/http` leaves `net/http` and gives 2.
    // `a/src2` shares the text but has no "/" at the boundary, and `a` lies above the root, so
    // both give none. Equality was handled earlier, so the owner is longer than the root here and
    // the index is in range.
    if (!owner->starts_with(file.source_root) || (*owner)[file.source_root.size()] != '/') return std::nullopt;
    return split_path_segments(std::string_view(*owner).substr(file.source_root.size() + 1)).size();
}

std::optional<std::string> path_below_owning_policy_path(const RustSourceFile& file,
                                                         const std::vector<std::string>& paths) {
    std::optional<std::string> owner = owning_policy_path(file, paths);
    if (!owner) return std::nullopt;
    // A crate at the repository root has the empty source root above everything.
    if (owner->empty()) return file.path.empty() ? std::nullopt : std::optional<std::string>(file.path);
    // The length test comes first because it keeps the index after it in range.
    if (file.path.size() <= owner->size() || !file.path.starts_with(*owner) || file.path[owner->size()] != '/')
        return std::nullopt;
    return file.path.substr(owner->size() + 1);
}

bool path_has_directory_named(std::string_view path, std::string_view name) {
    std::vector<std::string_view> segments = split_path_segments(path);
    // Dropping the last piece is possible for any input, since split_path_segments returns at
    // least one piece.
    segments.pop_back();
    return std::find(segments.begin(), segments.end(), name) != segments.end();
}

bool path_has_directory_named(const RustSourceFile& file, std::string_view name) {
    return path_has_directory_named(file.path, name);
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view module_stem(std::string_view file_name) {
    while (file_name.ends_with(".rs")) file_name.remove_suffix(3);
    return file_name;
}

std::uint64_t count_source_lines(std::string_view text) {
    if (text.empty()) return 0;
    const auto newlines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    // "a\nb" has one newline and an open last line, which makes 2; "a\nb\n" has two newlines and
    // also makes 2.
    return text.back() == '\n' ? newlines : newlines + 1;
}

std::optional<std::pair<std::size_t, fs::path>> deepest_containing_path(
    const fs::path& path, std::span<const fs::path> candidates, std::optional<std::pair<std::size_t, fs::path>> best) {
    for (const fs::path& candidate : candidates) {
        if (!rust::path_starts_with(path, candidate)) continue;
        const std::size_t count = rust::rust_path_component_strings(candidate).size();
        if (!best || count >= best->first) best = std::pair{count, candidate};
    }
    return best;
}

// The result is never empty: "" gives one empty piece, and "a//b" gives "a", "" and "b". The
// pieces are views into `text`, so its storage must outlive them.
std::vector<std::string_view> split_path_segments(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

// `net/http/client.rs` gives `net` and `http`. If no piece ends with ".rs", all pieces are kept,
// the last one included.
Texts split_owned_segments_b(std::string_view text) {
    Texts out;
    for (std::string_view piece : split_path_segments(text)) {
        if (piece.ends_with(".rs")) break;
        out.emplace_back(piece);
    }
    return out;
}

Texts module_segments_below_owner(const RustSourceFile& file, const std::vector<std::string>& ownership_roots) {
    std::optional<std::string> owner = owning_policy_path(file, ownership_roots);
    if (!owner) return {};
    std::string_view path = file.path;
    if (!rust::is_slash_prefix(*owner, path) || path.size() == owner->size()) return {};
    // A non-empty owner is followed by a "/" that has to be skipped; an empty owner has none, so
    // the path is taken from its start. With the owner `a/src`, `a/src/net/tcp.rs` becomes
    // `net/tcp.rs` and then the single segment `net`.
    return split_owned_segments_b(path.substr(owner->empty() ? 0 : owner->size() + 1));
}

// For the crate name `app`, `net/tcp.rs` gives `app`, `net`, `tcp`, and `net/mod.rs` gives `app`,
// `net`. The special names are recognised in subdirectories too, not only at the source root.
Texts file_module_parts(std::string_view crate_module_name, const RustSourceFile& file) {
    Texts parts{std::string(crate_module_name)};
    std::vector<std::string_view> segments = split_path_segments(file.source_relative_path);
    std::string name(segments.back());
    segments.pop_back();
    parts.insert(parts.end(), segments.begin(), segments.end());
    if (name == "lib.rs" || name == "mod.rs" || name == "main.rs") return parts;
    while (name.ends_with(".rs")) name.resize(name.size() - 3);
    parts.push_back(std::move(name));
    return parts;
}

bool is_under_listed_path(const rust::RustRulePolicy& policy, std::string_view path) {
    return std::any_of(policy.intentional_layout_paths.begin(), policy.intentional_layout_paths.end(),
                       [&](const std::string& listed) { return rust::is_slash_prefix(listed, path); });
}

// One file can be both: `net/_helpers/io.rs` below its owner has the segments `net` and
// `_helpers`, so consumer and helper both become the owner paired with `net`. A file directly in
// the owner has no segments and gets neither. The record points at `file`, which must outlive it.
HelperConsumerRecord helper_consumer_of(const RustSourceFile& file, const std::vector<std::string>& ownership_roots,
                                        std::string_view crate_module_name) {
    HelperConsumerRecord record;
    record.file = &file;
    std::optional<std::string> owner = owning_policy_path(file, ownership_roots);
    Texts segments = module_segments_below_owner(file, ownership_roots);
    if (!segments.empty() && segments[0] != "tests" && segments[0] != "bin" && owner)
        record.consumer = std::pair{*owner, segments[0]};
    if (segments.size() >= 2 && segments[1] == "_helpers") record.helper = std::pair{owner.value_or(""), segments[0]};
    record.module_parts = file_module_parts(crate_module_name, file);
    return record;
}

namespace {

// Recursing into the left part before adding the name puts the segments in written order:
// `a::b::c` gives `a`, `b`, `c`. Generic nodes are replaced by their bare type, so arguments are
// lost. Other nodes are added whole. Below depth 256 nothing more is collected, which bounds the
// recursion.
void segment_nodes(const rust::syntax::Node& path, std::vector<rust::syntax::Node>& out, int depth = 0) {
    if (path.is_null() || depth > 256) return;
    if (path.is_kind("scoped_identifier") || path.is_kind("scoped_type_identifier")) {
        segment_nodes(path.field("path"), out, depth + 1);
        out.push_back(path.field("name"));
        return;
    }
    if (path.is_kind("generic_type") || path.is_kind("generic_type_with_turbofish")) {
        segment_nodes(path.field("type"), out, depth + 1);
        return;
    }
    out.push_back(path);
}

}  // namespace

Texts collect_ident_strings(const rust::syntax::Node& path) {
    std::vector<rust::syntax::Node> segments;
    segment_nodes(path, segments);
    Texts out;
    for (const rust::syntax::Node& segment : segments) out.emplace_back(segment.text());
    return out;
}

Texts collect_ident_strings_let(const rust::syntax::Node& path, std::size_t limit) {
    Texts all = collect_ident_strings(path);
    // The size test matters because resizing a shorter list would pad it with empty texts.
    if (all.size() > limit) all.resize(limit);
    return all;
}

Texts collect_ident_strings_tests(const rust::syntax::Node& fields) {
    Texts out;
    for (const rust::syntax::Node& field : fields.syntax_children())
        if (field.is_kind("field_declaration"))
            if (rust::syntax::Node name = field.field("name")) out.emplace_back(name.text());
    return out;
}

std::vector<fs::path> collect_runtime_target_roots(const std::vector<WorkspaceCrate>& crates) {
    std::vector<fs::path> roots;
    for (const WorkspaceCrate& crate : crates)
        for (const rust::WorkspaceTarget& target : crate.targets)
            if (!target.test) roots.push_back(target.source_root);
    return roots;
}

std::vector<fs::path> absolute_policy_paths(const fs::path& repository_root, const std::vector<std::string>& paths) {
    std::vector<fs::path> out;
    // An entry that is itself absolute replaces the repository root, as the path operator defines.
    for (const std::string& path : paths) out.push_back(repository_root / path);
    return out;
}

Texts source_root_entry_names(const WorkspaceCrate& crate, const fs::path& path) {
    Texts names;
    const std::vector<std::string> ending = rust::rust_path_component_strings(path);
    for (const rust::WorkspaceTarget& target : crate.targets) {
        if (target.test) continue;
        const std::vector<std::string> root = rust::rust_path_component_strings(target.source_root);
        // Compares from the last component backwards: `core/src` matches the root `/repo/core/src`
        // through `src` and then `core`. The size test keeps the comparison from reading past a
        // root shorter than `path`.
        if (ending.size() > root.size() || !std::equal(ending.rbegin(), ending.rend(), root.rbegin())) continue;
        if (!target.entry_path.has_parent_path() ||
            !rust::paths_equal(target.entry_path.parent_path(), target.source_root))
            continue;
        const std::string name = target.entry_path.filename().native();
        if (support::unicode::is_valid_utf8(name)) names.push_back(name);
    }
    return names;
}

Texts static_item_names(const std::vector<rust::syntax::Item>& items) {
    Texts names;
    for (const rust::syntax::Item& item : items)
        if (item.kind() == rust::syntax::ItemKind::Static) names.push_back(item.name_text());
    // Equal names must be neighbours before the next step, because std::unique only removes
    // adjacent repeats.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// "main" may stand anywhere, yet the last part is returned: `app`, `main`, `cli` gives `cli`, and
// `app`, `main` gives `main`. An empty list leaves at the first test, so there is a last part to
// read.
std::optional<std::string> main_entry_name(Texts parts) {
    if (std::find(parts.begin(), parts.end(), "main") == parts.end()) return std::nullopt;
    return parts.back();
}

}  // namespace quorv::rust_rules
