// Code reaches other parts of a crate only through designated doors: the
// concrete owning module rather than the crate root's re-exports, public
// main entries that someone outside their domain uses, underscore entries
// that stay in their domain, and helper types that stay in their file.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/crate_layout.hpp"
#include "rust_rules/support/path_uses.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"
#include "support/parallel.hpp"

namespace quorv::rust_rules {
namespace {

using Segments = std::vector<std::string>;
using DomainKey = std::optional<std::pair<std::string, std::string>>;

// One path that a file refers to, kept until the cross-file checks run. The segments are those
// left after resolve_path_prefix, so they can be compared with the module paths of entries and
// helper types. The domain belongs to the importing file, not to the target.
struct ImportRecord {
    std::string importer_identity;
    std::string importer_path;
    Segments segments;
    DomainKey domain;
    std::uint64_t line = 0;
};

// The underscore flag comes from the file name, but crate_visible comes from the `mod` item that
// declares the module in another file. module_path must not be empty, because from_outside reads
// its first segment as the crate identity.
struct MainEntry {
    std::string path;
    Segments module_path;
    DomainKey domain;
    bool underscore = false;
    bool crate_visible = false;
    bool pymodule = false;
};

// type_path is the module path of the declaring file with the type name added. Only types that are
// not visible to the crate get a record, so finding a match here already means the type is
// private.
struct HelperTypeRecord {
    std::string path;
    Segments type_path;
};

// The separator goes in only once the output has text: {"a", "b"} gives "a::b", and an empty list
// gives an empty string.
std::string joined(const Segments& segments) {
    std::string out;
    for (const std::string& segment : segments) out += (out.empty() ? "" : "::") + segment;
    return out;
}

// Whole segments are compared, so {k, main} is a prefix of {k, main, run} but {k, ma} is not.
// Equal paths also count. The size test comes first because std::equal would otherwise read past
// the end of a shorter path.
bool starts_with(const Segments& path, const Segments& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// `pub`, `pub(crate)` and `pub(in crate)`.
bool is_crate_visible(const rust::syntax::Visibility& visibility) {
    // Narrower forms such as `pub(super)` or a restriction to a named module fall through to the
    // second test and give false, as does a private item.
    if (visibility.kind == rust::syntax::VisibilityKind::Public) return true;
    return visibility.kind == rust::syntax::VisibilityKind::Restricted && visibility.path &&
           visibility.path.text() == "crate";
}

using ModuleDeclaration = std::pair<Segments, bool>;

// A module's visibility is written on its `mod` item in the declaring file, not in the module's
// own file. This is why declarations are gathered from the files of all crates before any main
// entry can be judged.
std::vector<ModuleDeclaration> file_module_declarations(const CrateLayout& layout, const rust::RustSourceFile& file) {
    std::vector<ModuleDeclaration> declared;
    if (!file.syntax_tree) return declared;
    const Segments module_path = file_module_parts(layout.identity, file);
    for (const Item& item : rust::syntax::items_of(file.syntax_tree->root())) {
        if (item.kind() != ItemKind::Module) continue;
        // In a file with module path {k, orders}, the item `pub mod main;` gives the key {k,
        // orders, main} with the flag true, while a plain `mod main;` gives the same key with
        // false.
        Segments key = module_path;
        key.push_back(item.name_text());
        declared.emplace_back(std::move(key), is_crate_visible(item.visibility()));
    }
    return declared;
}

// Read on the workers; a later declaration of the same module wins, as in file order.
std::map<Segments, bool> module_declarations(const std::vector<CrateLayout>& layouts) {
    // Crates and files are flattened into one list so that a single parallel pass covers them. The
    // pointers do not own anything, and the layouts must outlive them.
    std::vector<std::pair<const CrateLayout*, const rust::RustSourceFile*>> files;
    for (const CrateLayout& layout : layouts)
        for (const rust::RustSourceFile* file : layout.files) files.emplace_back(&layout, file);
    std::vector<std::vector<ModuleDeclaration>> per_file = support::ordered_parallel_map(
        std::span(files), [](const auto& at) { return file_module_declarations(*at.first, *at.second); });
    // The map is filled after the workers are done, on one thread and in list order, so it needs
    // no lock and the winner among duplicates does not depend on timing.
    std::map<Segments, bool> declarations;
    for (std::vector<ModuleDeclaration>& declared : per_file)
        for (auto& [key, visible] : declared) declarations[std::move(key)] = visible;
    return declarations;
}

// A line counts only if nothing but surrounding whitespace accompanies the attribute. A compound
// condition such as `#![cfg(all(test, unix))]` does not match.
bool has_cfg_test_line(std::string_view source) {
    std::size_t start = 0;
    // The `<=` lets an empty source, or the empty rest after a final newline, run as one empty
    // line. For "a\n" the second round starts at 2, finds no newline, sets end to 2 and leaves
    // through the break.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        // Trimming also removes the '\r' of Windows line ends. The casts to unsigned char matter
        // because std::isspace is undefined for negative char values.
        std::string_view line = source.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line == "#![cfg(test)]") return true;
        if (end == source.size()) break;
        start = end + 1;
    }
    return false;
}

// The tree test is a precondition for collect_file, which uses the tree without checking it again.
// The scan of the whole text comes last, so files turned down by name or path skip it. Files that
// fail here still supply module declarations.
bool is_eligible(const rust::RustSourceFile& file) {
    return file.syntax_tree && file_name_of(file.path) != "tests.rs" &&
           file.path.find("/tests/") == std::string::npos && !has_cfg_test_line(file.source);
}

// The key is the owning path plus the module segment just below it. With depth 1 and module path
// {k, a, b, c}, the segment is index 2, "b". With {k, a} there is no such segment, and the size
// test returns no key instead of reading past the end.
DomainKey domain_key_of(const rust::RustSourceFile& file, const Segments& module_path,
                        const std::vector<std::string>& ownership_roots) {
    const std::optional<std::string> owner = owning_policy_path(file, ownership_roots);
    const std::optional<std::size_t> depth = owning_policy_path_depth(file, ownership_roots);
    if (!owner || !depth || module_path.size() <= *depth + 1) return std::nullopt;
    return std::pair{*owner, module_path[*depth + 1]};
}

// Python, not a Rust import, calls a PyO3 module function, so check_unused_public_entries does not
// demand an outside importer for such an entry.
bool has_pymodule_function(const std::vector<Item>& items) {
    return std::any_of(items.begin(), items.end(), [](const Item& item) {
        return item.kind() == ItemKind::Function && has_attribute_named(item, "pymodule");
    });
}

// Each worker fills its own set, and the sets are then merged into one. The checks need the merged
// set, since an entry and its importers usually sit in different files.
struct SurfaceRecords {
    std::vector<ImportRecord> imports;
    std::vector<MainEntry> entries;
    std::vector<HelperTypeRecord> helper_types;
};

// The directories that hold main entries and helper types.
constexpr std::string_view main_directory = "main";
constexpr std::string_view helpers_directory = "_helpers";

// Imports are checked only against main entries and helper types: without
// a file that could hold either, none is kept.
bool may_hold_entries_or_helper_types(const rust::RustSourceFile& file) {
    // This looks at directories alone and may say yes to a file that yields no record. That errs
    // on the harmless side: collect_file records entries and helper types only under these same
    // directories, so no needed import is dropped.
    return path_has_directory_named(file, main_directory) || path_has_directory_named(file, helpers_directory);
}

// Runs on the workers. The layout and declarations are shared and only read; all output goes to
// the caller's own records and findings. The file must have a syntax tree.
void collect_file(const CrateLayout& layout, const rust::RustSourceFile& file,
                  const std::map<Segments, bool>& declarations, const std::vector<std::string>& ownership_roots,
                  bool keep_imports, SurfaceRecords& records, Findings& findings) {
    const Segments module_path = file_module_parts(layout.identity, file);
    const DomainKey domain = domain_key_of(file, module_path, ownership_roots);
    const std::string_view name = file_name_of(file.path);
    for (ReferencedPath& reference : referenced_paths(file, layout.identity)) {
        Segments segments = resolve_path_prefix(std::move(reference.segments), layout);
        // A path of exactly crate plus one name is reported unless that name is a declared module.
        // With `mod orders;` in the root, {k, orders} passes, while {k, Order} is reported. Longer
        // paths name something below the root and pass. The two root files are exempt.
        if (segments.size() == 2 && segments.front() == layout.identity && !declarations.contains(segments) &&
            name != "main.rs" && name != "lib.rs")
            findings.push_back(rust::new_rust_finding(
                reference.line, "internal module imports from the crate's bare public surface", "RSL103", file.path,
                "import from the concrete owning module below the crate root"));
        // The segments are moved out here, so this must stay after the test above, which still
        // reads them.
        if (keep_imports)
            records.imports.push_back({layout.identity, file.path, std::move(segments), domain, reference.line});
    }
    const std::vector<Item> items = rust::syntax::items_of(file.syntax_tree->root());
    if (path_has_directory_named(file, main_directory) && name != "mod.rs" && name != "tests.rs") {
        // Without a `mod` item for this module its visibility is unknown, so no entry is recorded
        // and none of the entry checks apply to it.
        if (const auto declared = declarations.find(module_path); declared != declarations.end())
            records.entries.push_back({file.path, module_path, domain, !name.empty() && name.front() == '_',
                                       declared->second, has_pymodule_function(items)});
    }
    // This comes after the entry part, so a file that lies under both directories can give an
    // entry as well as helper types.
    if (!path_has_directory_named(file, helpers_directory)) return;
    for (const Item& item : items) {
        const ItemKind kind = item.kind();
        if (kind != ItemKind::Struct && kind != ItemKind::Trait && kind != ItemKind::Enum &&
            kind != ItemKind::TypeAlias)
            continue;
        // A type published to the crate may be used from other files, so it gets no record and
        // check_helper_type_references cannot match it.
        if (is_crate_visible(item.visibility())) continue;
        Segments type_path = module_path;
        type_path.push_back(item.name_text());
        records.helper_types.push_back({file.path, std::move(type_path)});
    }
}

// Pairs a file with its crate, because collect_file needs the crate's identity and layout to
// resolve paths. Neither pointer owns its target.
struct LayoutFile {
    const CrateLayout* layout = nullptr;
    const rust::RustSourceFile* file = nullptr;
};

// What one worker returns for one file, so that workers share no output.
struct FileSurface {
    SurfaceRecords records;
    Findings findings;
};

// The name and the `mod` visibility must agree. Underscore with crate visibility gives RSL104, a
// plain name without it gives RSL105, and the other two combinations pass. The finding names the
// entry file and has no line, as the visibility is declared elsewhere.
void check_main_entry_visibility(const std::vector<MainEntry>& entries, Findings& findings) {
    for (const MainEntry& entry : entries) {
        if (entry.underscore && entry.crate_visible)
            findings.push_back(rust::new_rust_finding(
                std::nullopt, "underscore-prefixed main entry is visible outside its owning domain", "RSL104",
                entry.path, "restrict the module to its owning domain or remove the leading underscore"));
        else if (!entry.underscore && !entry.crate_visible)
            findings.push_back(
                rust::new_rust_finding(std::nullopt, "publicly named main entry is not visible to the crate", "RSL105",
                                       entry.path, "publish the module to the crate or prefix its filename with '_'"));
    }
}

// Another crate is outside even if the domain keys are equal. Within one crate two missing keys
// compare equal, so files without a domain count as inside with respect to each other.
bool from_outside(const ImportRecord& record, const MainEntry& entry) {
    return record.importer_identity != entry.module_path.front() || record.domain != entry.domain;
}

void check_private_entry_imports(const SurfaceRecords& records, Findings& findings) {
    for (const ImportRecord& record : records.imports) {
        // An import mostly names something within the entry, so a prefix match is used: {k,
        // orders, main, _run, start} reaches {k, orders, main, _run}. Only the first matching
        // entry is considered, which gives at most one finding per import.
        const auto entry = std::find_if(records.entries.begin(), records.entries.end(), [&](const MainEntry& e) {
            return e.underscore && starts_with(record.segments, e.module_path);
        });
        if (entry == records.entries.end() || !from_outside(record, *entry)) continue;
        findings.push_back(rust::new_rust_finding(
            record.line, fmt::format("import reaches domain-private main entry {}", joined(entry->module_path)),
            "RSL104", record.importer_path, "publish the main module to the crate or route through a public entry"));
    }
}

void check_unused_public_entries(const SurfaceRecords& records, Findings& findings) {
    for (const MainEntry& entry : records.entries) {
        // Underscore entries and entries hidden from the crate are left to
        // check_main_entry_visibility, so a hidden public name is not reported twice.
        if (entry.underscore || !entry.crate_visible || entry.pymodule) continue;
        // One import from outside the domain is enough. References from the entry's own file or
        // from its own domain do not justify crate visibility.
        const bool imported = std::any_of(records.imports.begin(), records.imports.end(), [&](const ImportRecord& r) {
            return r.importer_path != entry.path && starts_with(r.segments, entry.module_path) &&
                   from_outside(r, entry);
        });
        if (!imported)
            findings.push_back(rust::new_rust_finding(
                std::nullopt, "crate-visible main entry has no importer outside its owning domain", "RSL105",
                entry.path, "restrict the module to its domain until an external importer exists"));
    }
}

void check_helper_type_references(const SurfaceRecords& records, Findings& findings) {
    for (const ImportRecord& record : records.imports) {
        // Unlike the entry checks, this needs the whole path to be equal. The declaring file may
        // use its own type, so a match with the same file path is passed over.
        const auto type = std::find_if(records.helper_types.begin(), records.helper_types.end(),
                                       [&](const HelperTypeRecord& t) { return t.type_path == record.segments; });
        if (type == records.helper_types.end() || type->path == record.importer_path) continue;
        findings.push_back(rust::new_rust_finding(
            record.line, fmt::format("references file-private helper type {}", joined(type->type_path)), "RSL110",
            record.importer_path, "move a shared type to the owning models.rs or types.rs role"));
    }
}

}  // namespace

// The order of the passes matters: declarations must be complete before collect_file reads them,
// and all records must be merged before the cross-file checks. layouts stays alive throughout, as
// the file lists point into it.
Findings check_crate_surface_imports(const WorkspaceGroupInput& input) {
    Findings findings;
    const std::vector<CrateLayout> layouts = collect_crate_layouts(input.crates);
    const std::map<Segments, bool> declarations = module_declarations(layouts);
    std::vector<LayoutFile> files;
    for (const CrateLayout& layout : layouts)
        for (const rust::RustSourceFile* file : layout.files) files.push_back({&layout, file});
    // Told on the workers: each file's text is read line by line.
    const std::vector<char> eligible_flags = support::ordered_parallel_map(
        std::span(files), [](const LayoutFile& at) -> char { return is_eligible(*at.file); });
    std::vector<LayoutFile> eligible;
    // The flags stand in the same order as files, so the index links each flag to its file.
    for (std::size_t index = 0; index < files.size(); ++index)
        if (eligible_flags[index] != 0) eligible.push_back(files[index]);
    // Decided once over all eligible files, since an import in one crate can reach an entry in
    // another. If false, there are no entries or helper types either, and the later checks have
    // nothing to compare.
    const bool keep_imports = std::any_of(eligible.begin(), eligible.end(), [](const LayoutFile& at) {
        return may_hold_entries_or_helper_types(*at.file);
    });
    // Each file is read on the workers; records and findings join in file order.
    std::vector<FileSurface> per_file = support::ordered_parallel_map(std::span(eligible), [&](const LayoutFile& at) {
        FileSurface surface;
        collect_file(*at.layout, *at.file, declarations, input.policy.ownership_roots, keep_imports, surface.records,
                     surface.findings);
        return surface;
    });
    SurfaceRecords records;
    std::size_t imports = 0;
    std::size_t found = 0;
    for (const FileSurface& surface : per_file) {
        imports += surface.records.imports.size();
        found += surface.findings.size();
    }
    // Room for all first: growing by doubling moved each record again and again.
    records.imports.reserve(imports);
    findings.reserve(found);
    for (FileSurface& surface : per_file) {
        support::append_moved(records.imports, std::move(surface.records.imports));
        support::append_moved(records.entries, std::move(surface.records.entries));
        support::append_moved(records.helper_types, std::move(surface.records.helper_types));
        support::append_moved(findings, std::move(surface.findings));
    }
    check_main_entry_visibility(records.entries, findings);
    check_private_entry_imports(records, findings);
    check_unused_public_entries(records, findings);
    check_helper_type_references(records, findings);
    // The cross-file checks append after the per-file findings, so the combined list is put in
    // order only here.
    rust::sort_findings(findings);
    rust::dedup_findings(findings);
    return findings;
}

}  // namespace quorv::rust_rules
