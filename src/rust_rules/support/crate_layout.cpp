/*
 * Builds the view of each crate that lets paths written in different crates be compared.
 * collect_crate_layouts picks a crate's non-test files and attaches its alias map, and
 * resolve_path_prefix later uses that map to replace a path's first segment with a crate identity.
 */
#include "rust_rules/support/crate_layout.hpp"

#include <algorithm>

#include "rust/path_texts.hpp"

namespace quorv::rust_rules {

std::map<std::string, std::string> crate_name_aliases(const rust::WorkspaceCrate& crate,
                                                      const std::vector<rust::WorkspaceCrate>& crates) {
    std::map<std::string, std::string> aliases;
    // The library name takes precedence. Otherwise the package name is used with hyphens replaced,
    // as Rust identifiers cannot hold them: my-tool becomes my_tool.
    if (crate.library_name) {
        aliases[*crate.library_name] = crate.identity;
    } else if (crate.package_name) {
        std::string name = *crate.package_name;
        std::replace(name.begin(), name.end(), '-', '_');
        aliases[name] = crate.identity;
    }
    for (const rust::WorkspaceDependency& dependency : crate.dependencies) {
        if (!dependency.resolved || !dependency.local_path) continue;
        const auto target = std::find_if(crates.begin(), crates.end(), [&](const rust::WorkspaceCrate& other) {
            return rust::paths_equal(other.manifest_dir, *dependency.local_path);
        });
        // Dependencies that match no workspace crate get no alias, so paths into them stay as
        // written.
        if (target != crates.end()) aliases[dependency.source_name] = target->identity;
    }
    return aliases;
}

std::vector<CrateLayout> collect_crate_layouts(const std::vector<rust::WorkspaceCrate>& crates) {
    std::vector<CrateLayout> layouts;
    for (const rust::WorkspaceCrate& crate : crates) {
        // The layout points into crates and its files, so that vector must outlive the layouts and
        // stay unchanged.
        CrateLayout layout{&crate, crate.identity, {}, crate_name_aliases(crate, crates)};
        for (const rust::RustSourceFile& file : crate.files)
            if (std::any_of(crate.targets.begin(), crate.targets.end(), [&](const rust::WorkspaceTarget& target) {
                    return !target.test && rust::path_starts_with(file.absolute_path, target.source_root);
                }))
                layout.files.push_back(&file);
        layout.files = rust::sorted_unique_by_path(
            std::move(layout.files),
            [](const rust::RustSourceFile* file) -> const auto& { return file->absolute_path; });
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

std::vector<std::string> resolve_path_prefix(std::vector<std::string> segments, const CrateLayout& layout) {
    if (segments.empty()) return segments;
    // Only the first segment is ever replaced: with identity app, crate::billing becomes
    // app::billing.
    if (segments.front() == "crate") {
        segments.front() = layout.identity;
    } else if (const auto alias = layout.aliases.find(segments.front()); alias != layout.aliases.end()) {
        segments.front() = alias->second;
    }
    return segments;
}

}  // namespace quorv::rust_rules
