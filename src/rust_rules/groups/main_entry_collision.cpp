// An entry module in a `main` directory is never shadowed by a module
// directory of the same name beside it.

#include <set>
#include <string>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace {

// Some file of the crate lies below the directory named like `file` without ".rs".
bool file_matches_module_directory(const std::set<std::string>& crate_paths, const std::string& path) {
    const std::string directory = path.substr(0, path.size() - 3) + "/";
    const auto next = crate_paths.lower_bound(directory);
    return next != crate_paths.end() && next->starts_with(directory);
}

}  // namespace

Findings check_main_entry_collision(const CrateGroupInput& input) {
    Findings findings;
    std::set<std::string> crate_paths;
    for (const rust::RustSourceFile& file : input.structural_files) crate_paths.insert(file.path);
    for (const rust::RustSourceFile& file : input.structural_files) {
        const std::string& path = file.path;
        if (!path_has_directory_named(path, "main") || file_name_of(path) == "mod.rs" || !path.ends_with(".rs"))
            continue;
        if (file_matches_module_directory(crate_paths, path))
            findings.push_back(rust::new_rust_finding(
                std::nullopt, "main entry name collides with a same-named module directory", "RSR405", path,
                "keep either the flat entry module or the same-named module directory"));
    }
    return findings;
}

}  // namespace quorv::rust_rules
