/*
 * Checks that the aliases in the shadcn configuration lead to the configured UI kit. The document
 * is picked from the project inputs and parsed, its `ui` and `utils` aliases are turned into paths
 * by resolve_alias_path, and each one that lands elsewhere gives a QWU001 finding. A missing alias
 * travels as an empty optional and ends in the same finding as a wrong one.
 */
#include <fmt/format.h>

#include "support/json.hpp"
#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {
namespace {

namespace json = support::json;

// The result points into the caller's span and is null when no input has that path.
const WebProjectInput* find_input(std::span<const WebProjectInput> inputs, std::string_view path) {
    for (const WebProjectInput& input : inputs)
        if (input.path == path) return &input;
    return nullptr;
}

// A configuration that does not parse reads as a document without aliases.
json::Value read_document(std::string_view contents) {
    auto document = json::parse(contents);
    return document ? std::move(*document) : json::Value();
}

// The string at "/aliases/{key}"; absent when a step is missing or the
// value is not a string.
std::optional<std::string> alias_at(const json::Value& document, std::string_view key) {
    const json::Value* aliases = document.find("aliases");
    const json::Value* alias = aliases ? aliases->find(key) : nullptr;
    if (!alias || !alias->is_string()) return std::nullopt;
    return alias->as_string();
}

// Only the first configured root supplies `$lib`: roots "src" and "app" give "src/lib".
std::optional<std::string> first_root_library(const configuration::Configuration& configuration) {
    if (configuration.roots.empty()) return std::nullopt;
    return configuration.roots.front() + "/lib";
}

std::string display(const std::optional<std::string>& alias) { return alias ? *alias : "<missing>"; }

}  // namespace

std::optional<std::string> resolve_alias_path(std::string_view alias,
                                              const configuration::Configuration& configuration) {
    const std::optional<std::string>& kit = configuration.ui_kit;
    // Without a configured kit this returns an empty optional, so the alias counts as unresolved.
    if (alias == "$ui-kit") return kit;
    if (alias == "$lib") return first_root_library(configuration);
    if (alias.starts_with("$ui-kit/")) {
        if (!kit) return std::nullopt;
        // The 8 is the length of `$ui-kit/`. With the kit "src/ui", `$ui-kit/utils` becomes
        // "src/ui/utils".
        return fmt::format("{}/{}", *kit, alias.substr(8));
    }
    if (alias.starts_with("$lib/")) {
        auto library = first_root_library(configuration);
        if (!library) return std::nullopt;
        return fmt::format("{}/{}", *library, alias.substr(5));
    }
    while (alias.starts_with("./")) alias.remove_prefix(2);
    while (alias.ends_with('/')) alias.remove_suffix(1);
    // Anything else is taken as a path already: "./src/ui/" comes out as "src/ui".
    return std::string(alias);
}

// The shadcn configuration must point its component alias at the UI kit and
// its utility alias beneath it.
void check_ui_kit_aliases(const ProjectRuleInput& input, Findings& findings) {
    const WebPolicyContext& context = input.context;
    const configuration::Configuration& configuration = context.configuration;
    // The rule needs both settings; without a kit or a shadcn path there is nothing to compare.
    if (!is_selected(context, "QWU001") || !configuration.ui_kit || !configuration.shadcn) return;
    const WebProjectInput* file = find_input(context.project_inputs, *configuration.shadcn);
    if (!file) return;
    const json::Value document = read_document(file->contents);
    const std::string& kit = *configuration.ui_kit;
    const auto ui = alias_at(document, "ui");
    const auto utils = alias_at(document, "utils");
    const auto ui_path = ui ? resolve_alias_path(*ui, configuration) : std::nullopt;
    const auto utils_path = utils ? resolve_alias_path(*utils, configuration) : std::nullopt;
    const std::string remediation =
        fmt::format("Set aliases.ui to '$ui-kit' and aliases.utils to '$ui-kit/utils' for '{}'.", kit);
    // An empty optional never equals a string, so a missing alias is reported here, shown as
    // "<missing>".
    if (ui_path != kit)
        push_unplaced_finding(
            findings, "QWU001", *configuration.shadcn,
            fmt::format("shadcn UI alias '{}' does not resolve to '{}'; {}", display(ui), kit, remediation));
    // The slash demands a path strictly below the kit: for "src/ui", "src/ui/utils" passes, while
    // "src/ui" itself and "src/ui-old/utils" do not.
    if (!utils_path || !utils_path->starts_with(kit + "/"))
        push_unplaced_finding(findings, "QWU001", *configuration.shadcn,
                              fmt::format("shadcn utility alias '{}' does not resolve beneath '{}'; {}", display(utils),
                                          kit, remediation));
}

}  // namespace quorv::web_rules
