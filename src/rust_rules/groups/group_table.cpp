/*
 * Builds seven constant tables of rule groups and hands them out as read-only spans. A row ties a
 * group's name to the codes it reports and the function that checks it; some rows add flags or a
 * scan factory. Workspace, file and crate checks have separate row types because their functions
 * take different input. The code lists are defined first, since the rows hold views into them, and
 * the accessors at the end expose the tables without copying. Row order matters: it fixes the
 * order of findings that sort alike.
 */
#include "rust_rules/groups/rule_groups.hpp"

#include <array>

namespace quorv::rust_rules {
namespace {

using Codes = std::span<const std::string_view>;

// Drops the array length from the type, so lists of different sizes fit the same row member. The
// result only points at the list, so the argument must outlive the table; the namespace-scope
// arrays below do, while a temporary array would leave the row dangling.
template <std::size_t N>
constexpr Codes codes(const std::array<std::string_view, N>& list) {
    return Codes(list.data(), list.size());
}

// The codes each group reports.
constexpr auto workspace_problem_codes = std::to_array<std::string_view>({"RSL901", "RSL306", "RSH901"});
// A code does not identify one group. RSL306 is also listed for workspace problems, and all three
// codes return in the manifest list, so a lookup from code to group has to allow several answers.
constexpr auto workspace_dependency_codes = std::to_array<std::string_view>({"RSL304", "RSL305", "RSL306"});
constexpr auto workspace_lint_codes = std::to_array<std::string_view>({"RSL303"});
// A subset of the workspace dependency codes, without RSL306.
constexpr auto repository_policy_codes = std::to_array<std::string_view>({"RSL304", "RSL305"});
constexpr auto crate_surface_codes = std::to_array<std::string_view>({"RSL103", "RSL104", "RSL105", "RSL110"});
constexpr auto discarded_result_codes = std::to_array<std::string_view>({"RSS101"});
constexpr auto unparsed_source_codes = std::to_array<std::string_view>({"RSH902"});
// The scan in hygiene.cpp builds ten of these codes itself. RSH005 and RSA103 are left to the
// FallibleResultScan it embeds, so a change to that scan's codes must be mirrored here.
constexpr auto hygiene_codes =
    std::to_array<std::string_view>({"RSH001", "RSH002", "RSH003", "RSH004", "RSH005", "RSH007", "RSH008", "RSH010",
                                     "RSH011", "RSH012", "RSH013", "RSA103"});
constexpr auto module_name_codes = std::to_array<std::string_view>({"RSR201", "RSR202", "RSR204", "RSR601"});
constexpr auto test_scope_codes = std::to_array<std::string_view>({"RST002"});
constexpr auto file_import_codes = std::to_array<std::string_view>({"RSL001", "RSL002", "RSL101", "RSL102"});
constexpr auto declaration_codes = std::to_array<std::string_view>(
    {"RSR205", "RSR402", "RSR403", "RSR404", "RSR406", "RSR502", "RSR503", "RSR701", "RSR702", "RSR703", "RST001"});
constexpr auto entry_module_codes = std::to_array<std::string_view>({"RSR304", "RSR401"});
constexpr auto role_item_codes = std::to_array<std::string_view>(
    {"RSR001", "RSR002", "RSR003", "RSR004", "RSR101", "RSR102", "RSR103", "RSR104", "RSR303", "RSS201"});
constexpr auto naming_codes = std::to_array<std::string_view>({"RSN001", "RSN002", "RSN003", "RSN004"});
// RSH006 is reported with the function shape rules, which is why the hygiene list jumps from
// RSH005 to RSH007.
constexpr auto shape_codes = std::to_array<std::string_view>(
    {"RSS001", "RSS002", "RSS003", "RSS010", "RSS011", "RSS102", "RSS110", "RSS120", "RSS130", "RSS131", "RSH006"});
// Both codes also belong to the hygiene group. RSH001 is listed because the test scan runs the doc
// comment check along with its search for unwrap calls.
constexpr auto test_unwrap_codes = std::to_array<std::string_view>({"RSH001", "RSH010"});
constexpr auto test_layout_codes = std::to_array<std::string_view>(
    {"RST004", "RST101", "RST102", "RST103", "RST105", "RST201", "RST202", "RST203", "RST204", "RST301", "RST401"});
// RST401 is listed for test layout as well, and both groups sit in the test tree table.
constexpr auto test_body_codes =
    std::to_array<std::string_view>({"RST104", "RST302", "RST401", "RST402", "RST403", "RST404", "RST405", "RST406",
                                     "RST407", "RST408", "RST411", "RST412", "RST413", "RST414", "RST420"});
constexpr auto container_codes = std::to_array<std::string_view>({"RSR301", "RSR302", "RSR308"});
constexpr auto domain_layout_codes = std::to_array<std::string_view>({"RSR305", "RSR306", "RSR307", "RSR309"});
constexpr auto helper_ownership_codes = std::to_array<std::string_view>({"RSR310"});
constexpr auto main_collision_codes = std::to_array<std::string_view>({"RSR405"});
constexpr auto tooling_role_codes = std::to_array<std::string_view>({"RSR704", "RSR705", "RSR706"});
// RSH901 is shared with the workspace problems group.
constexpr auto test_tree_codes =
    std::to_array<std::string_view>({"RST003", "RST005", "RST006", "RST007", "RST008", "RSH901"});
constexpr auto test_declaration_codes = std::to_array<std::string_view>({"RST110"});
constexpr auto manifest_codes =
    std::to_array<std::string_view>({"RSL901", "RSL301", "RSL302", "RSL307", "RSL304", "RSL305", "RSL306"});

// What the loader met comes first, the workspace table before the problems:
// findings that sort alike keep this order.
const auto workspace_table = std::to_array<WorkspaceGroup>({
    {"workspace dependencies", codes(workspace_dependency_codes), check_workspace_dependencies},
    {"workspace problems", codes(workspace_problem_codes), check_workspace_problems},
    {"workspace lints", codes(workspace_lint_codes), check_workspace_lints},
    {"repository policy packages", codes(repository_policy_codes), check_repository_policy_packages},
    {"crate surface imports", codes(crate_surface_codes), check_crate_surface_imports},
    {"discarded results", codes(discarded_result_codes), check_discarded_results},
});

// The text groups end with the parse failure, after which the tree groups are skipped.
const auto source_text_table = std::to_array<FileGroup>({
    {"hygiene", codes(hygiene_codes), check_rust_hygiene, false, false, scan_rust_hygiene},
    {"module names", codes(module_name_codes), check_module_names},
    {"unparsed sources", codes(unparsed_source_codes), check_unparsed_source},
});

// Members are filled by position, so a row that ends in a scan factory must spell out both flags
// before it, while shorter rows leave the rest to their defaults. A new member placed ahead of the
// factory would shift these values.
const auto source_tree_table = std::to_array<FileGroup>({
    {"test function scope", codes(test_scope_codes), check_test_function_scope},
    {"file imports", codes(file_import_codes), check_file_imports, false, false, scan_file_imports},
    {"declaration files", codes(declaration_codes), check_declaration_files},
    {"entry modules", codes(entry_module_codes), check_entry_modules},
    {"role file items", codes(role_item_codes), check_role_file_items},
    {"function naming", codes(naming_codes), check_function_naming, false, false, scan_function_naming},
    {"function shape", codes(shape_codes), check_function_shape, false, false, scan_function_shape},
});

// Test files get the narrower unwrap check in place of full hygiene. The other two rows repeat the
// source table, again with the parse failure last.
const auto test_text_table = std::to_array<FileGroup>({
    {"test unwrap", codes(test_unwrap_codes), check_test_unwrap, false, false, scan_test_unwrap},
    {"module names", codes(module_name_codes), check_module_names},
    {"unparsed sources", codes(unparsed_source_codes), check_unparsed_source},
});

// File imports is the one row shared with the source tree table; a change to that check therefore
// affects source and test files alike.
const auto test_tree_table = std::to_array<FileGroup>({
    {"file imports", codes(file_import_codes), check_file_imports, false, false, scan_file_imports},
    {"test layout", codes(test_layout_codes), check_rust_test_layout},
    {"test bodies", codes(test_body_codes), check_test_bodies},
});

// The trailing flags are positional too: container nesting sets neither, the next three rows set
// the first, and tooling roles sets both.
const auto crate_structure_table = std::to_array<CrateGroup>({
    {"container nesting", codes(container_codes), check_container_nesting},
    {"domain layout", codes(domain_layout_codes), check_domain_layout_group, true},
    {"helper ownership", codes(helper_ownership_codes), check_helper_ownership, true},
    {"main entry collision", codes(main_collision_codes), check_main_entry_collision, true},
    {"tooling roles", codes(tooling_role_codes), check_rust_tooling_roles, true, true},
});

// Same row type as the structure table but a separate list, with both flags left at their
// defaults.
const auto crate_closing_table = std::to_array<CrateGroup>({
    {"test tree", codes(test_tree_codes), check_test_tree},
    {"test module declarations", codes(test_declaration_codes), check_test_module_declarations},
    {"crate manifest", codes(manifest_codes), check_crate_manifest},
});

}  // namespace

// The spans refer to arrays with static storage, so callers may keep them after the call returns.
std::span<const WorkspaceGroup> workspace_groups() { return workspace_table; }
std::span<const FileGroup> source_text_groups() { return source_text_table; }
std::span<const FileGroup> source_tree_groups() { return source_tree_table; }
std::span<const FileGroup> test_text_groups() { return test_text_table; }
std::span<const FileGroup> test_tree_groups() { return test_tree_table; }
std::span<const CrateGroup> crate_structure_groups() { return crate_structure_table; }
std::span<const CrateGroup> crate_closing_groups() { return crate_closing_table; }

}  // namespace quorv::rust_rules
