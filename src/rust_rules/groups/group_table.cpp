#include "rust_rules/groups/rule_groups.hpp"

#include <array>

namespace quorv::rust_rules {
namespace {

using Codes = std::span<const std::string_view>;

template <std::size_t N>
constexpr Codes codes(const std::array<std::string_view, N>& list) {
    return Codes(list.data(), list.size());
}

// The codes each group reports.
constexpr std::array<std::string_view, 1> workspace_lint_codes{"RSL303"};
constexpr std::array<std::string_view, 2> repository_policy_codes{"RSL304", "RSL305"};
constexpr std::array<std::string_view, 4> crate_surface_codes{"RSL103", "RSL104", "RSL105", "RSL110"};
constexpr std::array<std::string_view, 1> discarded_result_codes{"RSS101"};
constexpr std::array<std::string_view, 1> unparsed_source_codes{"RSH902"};
constexpr std::array<std::string_view, 12> hygiene_codes{"RSH001", "RSH002", "RSH003", "RSH004", "RSH005", "RSH007",
                                                         "RSH008", "RSH010", "RSH011", "RSH012", "RSH013", "RSA103"};
constexpr std::array<std::string_view, 4> module_name_codes{"RSR201", "RSR202", "RSR204", "RSR601"};
constexpr std::array<std::string_view, 1> test_scope_codes{"RST002"};
constexpr std::array<std::string_view, 4> file_import_codes{"RSL001", "RSL002", "RSL101", "RSL102"};
constexpr std::array<std::string_view, 11> declaration_codes{"RSR205", "RSR402", "RSR403", "RSR404", "RSR406", "RSR502",
                                                             "RSR503", "RSR701", "RSR702", "RSR703", "RST001"};
constexpr std::array<std::string_view, 2> entry_module_codes{"RSR304", "RSR401"};
constexpr std::array<std::string_view, 10> role_item_codes{"RSR001", "RSR002", "RSR003", "RSR004", "RSR101",
                                                           "RSR102", "RSR103", "RSR104", "RSR303", "RSS201"};
constexpr std::array<std::string_view, 4> naming_codes{"RSN001", "RSN002", "RSN003", "RSN004"};
constexpr std::array<std::string_view, 11> shape_codes{"RSS001", "RSS002", "RSS003", "RSS010", "RSS011", "RSS102",
                                                       "RSS110", "RSS120", "RSS130", "RSS131", "RSH006"};
constexpr std::array<std::string_view, 2> test_unwrap_codes{"RSH001", "RSH010"};
constexpr std::array<std::string_view, 11> test_layout_codes{"RST004", "RST101", "RST102", "RST103", "RST105", "RST201",
                                                             "RST202", "RST203", "RST204", "RST301", "RST401"};
constexpr std::array<std::string_view, 15> test_body_codes{"RST104", "RST302", "RST401", "RST402", "RST403",
                                                           "RST404", "RST405", "RST406", "RST407", "RST408",
                                                           "RST411", "RST412", "RST413", "RST414", "RST420"};
constexpr std::array<std::string_view, 3> container_codes{"RSR301", "RSR302", "RSR308"};
constexpr std::array<std::string_view, 4> domain_layout_codes{"RSR305", "RSR306", "RSR307", "RSR309"};
constexpr std::array<std::string_view, 1> helper_ownership_codes{"RSR310"};
constexpr std::array<std::string_view, 1> main_collision_codes{"RSR405"};
constexpr std::array<std::string_view, 3> tooling_role_codes{"RSR704", "RSR705", "RSR706"};
constexpr std::array<std::string_view, 6> test_tree_codes{"RST003", "RST005", "RST006", "RST007", "RST008", "RSH901"};
constexpr std::array<std::string_view, 1> test_declaration_codes{"RST110"};
constexpr std::array<std::string_view, 7> manifest_codes{"RSL901", "RSL301", "RSL302", "RSL307",
                                                         "RSL304", "RSL305", "RSL306"};

const std::array<WorkspaceGroup, 4> workspace_table{{
    {"workspace lints", codes(workspace_lint_codes), check_workspace_lints},
    {"repository policy packages", codes(repository_policy_codes), check_repository_policy_packages},
    {"crate surface imports", codes(crate_surface_codes), check_crate_surface_imports},
    {"discarded results", codes(discarded_result_codes), check_discarded_results},
}};

// The text groups end with the parse failure, after which the tree groups are skipped.
const std::array<FileGroup, 3> source_text_table{{
    {"hygiene", codes(hygiene_codes), check_rust_hygiene},
    {"module names", codes(module_name_codes), check_module_names},
    {"unparsed sources", codes(unparsed_source_codes), check_unparsed_source},
}};

const std::array<FileGroup, 7> source_tree_table{{
    {"test function scope", codes(test_scope_codes), check_test_function_scope},
    {"file imports", codes(file_import_codes), check_file_imports},
    {"declaration files", codes(declaration_codes), check_declaration_files},
    {"entry modules", codes(entry_module_codes), check_entry_modules},
    {"role file items", codes(role_item_codes), check_role_file_items},
    {"function naming", codes(naming_codes), check_function_naming},
    {"function shape", codes(shape_codes), check_function_shape},
}};

const std::array<FileGroup, 3> test_text_table{{
    {"test unwrap", codes(test_unwrap_codes), check_test_unwrap},
    {"module names", codes(module_name_codes), check_module_names},
    {"unparsed sources", codes(unparsed_source_codes), check_unparsed_source},
}};

const std::array<FileGroup, 3> test_tree_table{{
    {"file imports", codes(file_import_codes), check_file_imports},
    {"test layout", codes(test_layout_codes), check_rust_test_layout},
    {"test bodies", codes(test_body_codes), check_test_bodies},
}};

const std::array<CrateGroup, 5> crate_structure_table{{
    {"container nesting", codes(container_codes), check_container_nesting},
    {"domain layout", codes(domain_layout_codes), check_domain_layout_group, true},
    {"helper ownership", codes(helper_ownership_codes), check_helper_ownership, true},
    {"main entry collision", codes(main_collision_codes), check_main_entry_collision, true},
    {"tooling roles", codes(tooling_role_codes), check_rust_tooling_roles, true, true},
}};

const std::array<CrateGroup, 3> crate_closing_table{{
    {"test tree", codes(test_tree_codes), check_test_tree},
    {"test module declarations", codes(test_declaration_codes), check_test_module_declarations},
    {"crate manifest", codes(manifest_codes), check_crate_manifest},
}};

}  // namespace

std::span<const WorkspaceGroup> workspace_groups() { return workspace_table; }
std::span<const FileGroup> source_text_groups() { return source_text_table; }
std::span<const FileGroup> source_tree_groups() { return source_tree_table; }
std::span<const FileGroup> test_text_groups() { return test_text_table; }
std::span<const FileGroup> test_tree_groups() { return test_tree_table; }
std::span<const CrateGroup> crate_structure_groups() { return crate_structure_table; }
std::span<const CrateGroup> crate_closing_groups() { return crate_closing_table; }

}  // namespace quorv::rust_rules
