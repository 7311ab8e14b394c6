// An entry module under main/ holds one visible entry function and a few
// private phases; other implementation modules deep inside a domain belong
// in main/ or _helpers/.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// The limit is inclusive: two private functions pass and a third is reported.
constexpr std::size_t max_private_phases = 2;

// The caller must have checked that the syntax tree exists. Counts are gathered over the whole
// file first, because the two number rules can be judged only at the end.
Findings check_entry_module_shape(const FileGroupInput& input) {
    Findings findings;
    const std::string& path = input.file.path;
    std::size_t visible = 0;
    std::size_t private_functions = 0;
    for (const Item& item : rust::syntax::items_of(input.file.syntax_tree->root())) {
        if (item.kind() == ItemKind::Use) continue;
        if (item.kind() == ItemKind::Function) {
            // Anything not private counts as visible, including `pub(crate)` and `pub(super)`.
            if (item.visibility().kind == rust::syntax::VisibilityKind::Private)
                ++private_functions;
            else
                ++visible;
            continue;
        }
        // Each stray item gets its own finding and line, while the count rules give one finding
        // each for the file.
        findings.push_back(rust::new_rust_finding(item_line(item),
                                                  "entry modules may contain only imports and functions", "RSR401",
                                                  path, "move declarations into the domain's role files"));
    }
    // An entry module with no visible function is reported too, not only one with several.
    if (visible != 1)
        findings.push_back(rust::new_rust_finding(std::nullopt,
                                                  fmt::format("entry module exposes {} functions", visible), "RSR401",
                                                  path, "keep exactly one visible entry function per entry module"));
    if (private_functions > max_private_phases)
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("entry module defines {} private functions", private_functions), "RSR401", path,
            "move phase logic into the domain's helpers/ container"));
    return findings;
}

// Files with these names may lie at any depth in a domain without being reported by RSR304.
bool is_role_file_name(std::string_view name) {
    return name == "types.rs" || name == "errors.rs" || name == "models.rs" || name == "constants.rs";
}

}  // namespace

Findings check_entry_modules(const FileGroupInput& input) {
    if (input.kind != RustFileKind::plain_module || !input.file.syntax_tree) return {};
    // Tested before the helpers directory, so a file that lies under both is held to the entry
    // shape.
    if (path_has_directory_named(input.file, "main")) return check_entry_module_shape(input);
    if (path_has_directory_named(input.file, "_helpers") || is_role_file_name(file_name_of(input.file.path))) return {};
    const std::optional<std::string> rest = path_below_owning_policy_path(input.file, input.policy.ownership_roots);
    // Files outside the ownership roots are not judged. Below a root, `orders/calc.rs` has two
    // segments and passes, while `orders/sub/calc.rs` has three and is reported.
    if (!rest || split_path_segments(*rest).size() <= 2) return {};
    return {rust::new_rust_finding(std::nullopt, "implementation module outside a role container", "RSR304",
                                   input.file.path, "move the module under the domain's helpers/ or main/ container")};
}

}  // namespace quorv::rust_rules
