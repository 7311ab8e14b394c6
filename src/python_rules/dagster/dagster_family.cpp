#include "python_rules/dagster/dagster_family.hpp"

#include <array>

#include "python_rules/dagster/asset_rules.hpp"
#include "python_rules/dagster/definition_rules.hpp"
#include "python_rules/dagster/loader_boundary_rule.hpp"
#include "python_rules/dagster/placement_rules.hpp"
#include "python_rules/engine/code_table.hpp"

namespace quorv::python_rules {
namespace {

// The loader boundary rule is the one check that can fail; it answers
// separately.
constexpr std::string_view loader_boundary_code = "QPDG022";

constexpr auto dagster_checks = std::to_array<CodeRuleEntry>({
    {"QPDG001", dagster::check_asset_package_layout},
    {"QPDG002", dagster::check_assets_module_shape},
    {"QPDG003", dagster::check_assets_delegate_to_main},
    {"QPDG004", dagster::check_main_module_shape},
    {"QPDG005", dagster::check_asset_callback_signature},
    {"QPDG006", dagster::check_asset_import_boundaries},
    {"QPDG007", dagster::check_definition_role_public_surface},
    {"QPDG008", dagster::check_definition_role_layout},
    {"QPDG009", dagster::check_private_support_imports},
    {"QPDG010", dagster::check_operational_resource_layout},
    {"QPDG011", dagster::check_definition_provider_casts},
    {"QPDG012", dagster::check_asset_config_module_shape},
    {"QPDG013", dagster::check_module_references},
    {"QPDG014", dagster::check_model_placement},
    {"QPDG015", dagster::check_exception_placement},
    {"QPDG016", dagster::check_private_helper_boundary},
    {"QPDG017", dagster::check_private_classes_shape},
    {"QPDG018", dagster::check_source_root_paths},
    {"QPDG019", dagster::check_tooling_imports},
    {"QPDG020", dagster::check_owner_names},
    {"QPDG021", dagster::check_test_root_directories},
    {"QPDG023", dagster::check_type_placement},
});

}  // namespace

// Pack aliases of core rules arrive under their core implementation codes,
// so every code here is exactly one of the pack's own.
FamilyAnswer run_dagster_rules(const NativeRuleInput& input, std::string_view code) {
    if (code == loader_boundary_code) return dagster::check_loader_boundaries(input, code);
    return answer_from_table(dagster_checks, input, code);
}

}  // namespace quorv::python_rules
