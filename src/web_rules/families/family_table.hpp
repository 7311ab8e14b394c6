#pragma once

// The one place of the web rule families: each family is one function in a
// file of its own in this folder, declared here and put into its row of
// family_table.cpp. The rows stand in the order of evaluation with the
// implementation codes each family reports; a row without a function is
// skipped, and so is a row none of whose codes is selected.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web/facts/web_module_facts.hpp"
#include "web_rules/findings.hpp"
#include "web_rules/module_classification.hpp"
#include "web_rules/web_module.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::web_rules {

// What every per-module family reads, prepared once per module.
struct ModuleRuleInput {
    const WebModule& module;
    const WebPolicyContext& context;
    const ModuleIndex& module_index;
    // The last component of the module path, and it without its web extension.
    std::string_view file_name{};
    std::string stem{};
    std::optional<WebRole> role{};
    // The library segments below the owner root segment, file name last.
    std::span<const std::string> tail{};
    // One record for a script module, one per script for a component.
    std::vector<const web::WebModuleFacts*> facts{};
    std::vector<const web::WebFunctionFact*> functions{};
    std::vector<const web::WebClassFact*> classes{};
    std::vector<const web::WebModelFact*> models{};
    std::vector<const web::WebBindingFact*> bindings{};
    std::vector<const web::SourceLocation*> re_exports{};
    std::uint64_t runtime_declarations = 0;
    std::uint64_t function_declarations = 0;
    // Shared by the Svelte-aware families.
    const web::svelte::SvelteComponent* component = nullptr;
    bool state_module_file = false;
    bool svelte_aware_file = false;
    bool route_file = false;
    std::uint64_t line_count = 0;
    // The sorted paths of the target's modules outside the test roots, for
    // the mirrored test layout; filled once per run when that rule is due.
    std::span<const std::string_view> non_test_paths{};
};

// The script facts of a module: its own, or those of each component script.
std::vector<const web::WebModuleFacts*> module_facts(const WebModule& module);

ModuleRuleInput prepare_module_rule_input(const WebModule& module, const WebPolicyContext& context,
                                          const ModuleIndex& module_index);

class ProjectTables;

// The module sets of the project-level families, in context order.
struct ProjectRuleInput {
    const WebPolicyContext& context;
    // Direct, or support in a Svelte target unless a declaration file.
    std::vector<const WebModule*> purpose_evaluated{};
    // Those holding script facts or a component.
    std::vector<const WebModule*> parsed{};
    // Those of `parsed` outside test and tooling roots.
    std::vector<const WebModule*> structural{};
    // The per-target tables, built on first use (project_tables.hpp).
    std::shared_ptr<ProjectTables> tables{};
};

ProjectRuleInput prepare_project_rule_input(const WebPolicyContext& context);

// Which modules a per-module family runs for.
enum class ModuleGate : std::uint8_t {
    Every,
    // Not beneath the configured UI kit.
    OutsideUiKit,
    // Root role other than "test".
    OutsideTests,
    // Root role "root".
    RuntimeRoots,
    // Root role "test".
    TestRoots,
    // SvelteKit pack enabled, root role neither "test" nor "tooling".
    SvelteAware,
};

using ModuleFamily = void (*)(const ModuleRuleInput& input, Findings& findings);
using ProjectFamily = void (*)(const ProjectRuleInput& input, Findings& findings);

struct ModuleFamilyRow {
    std::string_view name;
    ModuleGate gate;
    std::span<const std::string_view> codes;
    ModuleFamily run;
};

struct ProjectFamilyRow {
    std::string_view name;
    std::span<const std::string_view> codes;
    ProjectFamily run;
};

std::span<const ProjectFamilyRow> project_families();
std::span<const ModuleFamilyRow> module_families();

// The syntax-error rule, reported by the driver itself and whatever the
// selection.
inline constexpr std::string_view parse_error_code = "QWP001";

// The families.
void check_immutable_models(const ModuleRuleInput& input, Findings& findings);
void check_role_placement(const ModuleRuleInput& input, Findings& findings);
void check_ui_kit_aliases(const ProjectRuleInput& input, Findings& findings);
void check_ownership_layout(const ProjectRuleInput& input, Findings& findings);
void check_leaf_capabilities(const ProjectRuleInput& input, Findings& findings);
void check_import_graph(const ProjectRuleInput& input, Findings& findings);
void check_focused_tests(const ProjectRuleInput& input, Findings& findings);

void check_state_budgets(const ModuleRuleInput& input, Findings& findings);
void check_state_effects(const ModuleRuleInput& input, Findings& findings);
void check_svelte_layers(const ModuleRuleInput& input, Findings& findings);
void check_openapi_endpoints(const ModuleRuleInput& input, Findings& findings);

// "$state", "$derived", "$effect", "$props", "$bindable" or "$inspect", alone
// or with a member such as "$derived.by".
bool is_rune_name(std::string_view name);
// The repository path a shadcn alias names: "$ui-kit" and "$lib" with their
// subpaths, else the alias as a path without "./" and trailing "/".
std::optional<std::string> resolve_alias_path(std::string_view alias,
                                              const configuration::Configuration& configuration);
// Exports, declarations or module-level calls; for a component also runes
// or markup.
bool module_has_runtime_content(const WebModule& module);
// The library segments below a module's role container: forms, login.ts for
// src/lib/auth/main/forms/login.ts; empty without a role segment.
std::span<const std::string> container_relative_segments(const WebModule& module);
void check_import_layers(const ModuleRuleInput& input, Findings& findings);
void check_size_budgets(const ModuleRuleInput& input, Findings& findings);
void check_api_budgets(const ModuleRuleInput& input, Findings& findings);
void check_annotations(const ModuleRuleInput& input, Findings& findings);
void check_hygiene_contracts_naming(const ModuleRuleInput& input, Findings& findings);
void check_test_rules(const ModuleRuleInput& input, Findings& findings);

// The model declaring a parameterized test's case type: one of the module's
// own, or one imported from a "_test" module of the same ownership.
const web::WebModelFact* resolve_case_type(const WebModule& module, const std::optional<std::string>& name,
                                           const configuration::Configuration& configuration,
                                           const ModuleIndex& module_index);

// The file-stem form of a class name: UserStore is user-store, XMLParser is
// xml-parser.
std::string to_kebab_case(std::string_view name);

}  // namespace quorv::web_rules
