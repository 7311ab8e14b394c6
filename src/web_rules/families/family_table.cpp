/*
 * Builds the two constant tables that tie a family function to its title and to the rule codes it
 * reports, one for rules that see the whole project and one for rules that see a single module.
 * Module rows also carry a gate that narrows the modules they apply to. Row order is evaluation
 * order, so moving a row changes when its family is due. The accessors at the end are the way
 * other files reach the tables.
 */
#include <array>

#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {
namespace {

// The rows keep spans over these arrays and copy nothing, so the arrays are named constants at
// namespace scope, which live as long as the program.
constexpr std::string_view ui_kit_alias_codes[] = {"QWU001"};
constexpr std::string_view ownership_layout_codes[] = {"QWR306", "QWR204"};
constexpr std::string_view leaf_capability_codes[] = {"QWR309", "QWR311", "QWR301"};
// One function reports both codes and tests the selection of each itself, so selecting one does
// not bring findings of the other.
constexpr std::string_view main_consumer_codes[] = {"QWL109", "QWL201"};
constexpr std::string_view focused_test_codes[] = {"QWT003", "QWT004"};

// The order of evaluation of the project-level rules.
constexpr auto project_rows = std::to_array<ProjectFamilyRow>({
    {"UI-kit aliases", ui_kit_alias_codes, check_ui_kit_aliases},
    {"ownership layout", ownership_layout_codes, check_ownership_layout},
    {"leaf capabilities and role containers", leaf_capability_codes, check_leaf_capabilities},
    {"public main consumers and import cycles", main_consumer_codes, check_import_graph},
    {"focused and integration tests", focused_test_codes, check_focused_tests},
});

// The row's gate is Every because the family itself narrows to modules with the models role.
constexpr std::string_view immutable_model_codes[] = {"QWS201"};
constexpr std::string_view role_placement_codes[] = {"QWR001", "QWR002", "QWR003", "QWR201", "QWR304", "QWR310",
                                                     "QWR401", "QWR404", "QWR405", "QWR403", "QWR501"};
constexpr std::string_view import_codes[] = {"QWL101", "QWL102", "QWL103", "QWL105", "QWL108"};
constexpr std::string_view budget_codes[] = {"QWS601", "QWS105", "QWS106", "QWS010",
                                             "QWS011", "QWS001", "QWS002", "QWS003"};
constexpr std::string_view api_budget_codes[] = {"QWS110", "QWS111"};
constexpr std::string_view annotation_codes[] = {"QWA001", "QWA002", "QWA003"};
// QWH009 stands here once but is reported by two checks of the family, for module-level calls and
// for exported singletons.
constexpr std::string_view hygiene_codes[] = {"QWH009", "QWC101", "QWC102", "QWC103",
                                              "QWN001", "QWN002", "QWN003", "QWN004"};
constexpr std::string_view test_codes[] = {"QWT001", "QWT002", "QWT201", "QWT202", "QWT302", "QWT401", "QWT402",
                                           "QWT403", "QWT404", "QWT405", "QWT406", "QWT410", "QWT411", "QWT412"};
constexpr std::string_view state_budget_codes[] = {"QWS101", "QWS107", "QWS108", "QWS109",
                                                   "QWS102", "QWS103", "QWS104", "QWV101"};
constexpr std::string_view state_effect_codes[] = {"QWV102", "QWV103", "QWV104", "QWV105",
                                                   "QWV106", "QWV107", "QWV201", "QWV202"};
// A code's prefix does not tell its family: `QWA101` stands here while `QWA001` belongs to the
// annotations, and the `QWL` codes are split between this list, the module imports and the import
// graph. Look a code up in these lists before moving it.
constexpr std::string_view layer_codes[] = {"QWA101", "QWA102", "QWA103", "QWL106",
                                            "QWL104", "QWL107", "QWU003", "QWU002"};
constexpr std::string_view openapi_codes[] = {"QWC201"};

// The order of evaluation of the per-module rules, after the syntax-error
// rule; the Svelte-aware families come last.
constexpr auto module_rows = std::to_array<ModuleFamilyRow>({
    {"immutable models", ModuleGate::Every, immutable_model_codes, check_immutable_models},
    {"roles and placement", ModuleGate::OutsideUiKit, role_placement_codes, check_role_placement},
    {"imports and layers", ModuleGate::Every, import_codes, check_import_layers},
    {"module and function budgets", ModuleGate::OutsideTests, budget_codes, check_size_budgets},
    {"API budgets", ModuleGate::RuntimeRoots, api_budget_codes, check_api_budgets},
    {"annotations", ModuleGate::Every, annotation_codes, check_annotations},
    {"hygiene, JSON contracts and naming", ModuleGate::RuntimeRoots, hygiene_codes, check_hygiene_contracts_naming},
    {"tests", ModuleGate::TestRoots, test_codes, check_test_rules},
    {"state-module budgets and runes", ModuleGate::SvelteAware, state_budget_codes, check_state_budgets},
    {"state facades, effects and resources", ModuleGate::SvelteAware, state_effect_codes, check_state_effects},
    {"API ownership, navigation, import layers and UI kit", ModuleGate::SvelteAware, layer_codes, check_svelte_layers},
    {"OpenAPI endpoints", ModuleGate::SvelteAware, openapi_codes, check_openapi_endpoints},
});

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and may be kept.
std::span<const ProjectFamilyRow> project_families() { return project_rows; }
std::span<const ModuleFamilyRow> module_families() { return module_rows; }

}  // namespace quorv::web_rules
