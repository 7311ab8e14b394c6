/*
 * Builds a project's four rule lists, either from the built-in records or by calling a host
 * function. On the built-in route, the candidates of the requested packs go through one selection,
 * and each resulting list is then given the configured option values. The first error ends the
 * work, so the caller receives either four complete lists or a message.
 */
#include "catalogue/custom_rule_metadata.hpp"

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_option_values.hpp"
#include "catalogue/rule_selection.hpp"

namespace quorv::catalogue {

namespace {

// The rules with the configured option values: a rule no option value is
// configured for is shared as it is.
support::Result<RuleList> list_with_options(const RuleRefs& rules, const model::RuleOptionSettings& rule_options) {
    RuleList list;
    list.reserve(rules.size());
    for (const model::RuleMetadata* rule : rules) {
        const model::SettingValue::Table* configured = configured_rule_options(*rule, rule_options);
        if (configured == nullptr) {
            list.share(*rule);
            continue;
        }
        // The values go into a copy, because the record behind `rule` belongs to the built-in
        // catalogue and is read by others too.
        model::RuleMetadata copy = *rule;
        if (auto status = apply_rule_entry(copy, *configured); !status)
            return std::unexpected(std::move(status.error()));
        list.push_back(std::move(copy));
    }
    return list;
}

}  // namespace

bool declares_custom_rules(const std::vector<std::string>& rule_paths, const std::vector<std::string>& rule_modules,
                           const model::RuleOptionSettings& rule_options) {
    if (!rule_paths.empty() || !rule_modules.empty()) return true;
    for (const auto& [key, value] : rule_options) {
        if (key.starts_with('X')) return true;
    }
    return false;
}

support::Result<ProjectRuleCatalogue> load_builtin_rule_metadata(const CustomRuleMetadataRequest& request) {
    const RuleRefs candidates = catalogue_rules_of_packs(request.rule_packs);
    auto selection =
        resolve_rule_selection(candidates, request.analyzer, {request.select, request.warn, request.ignore});
    if (!selection) return support::fail(format_rule_selection_error(selection.error()));

    ProjectRuleCatalogue project;
    // Each selected list is paired with the project list it fills. Options are applied per list,
    // so a configured rule found in two lists is copied and adjusted once for each.
    for (auto [list, target] :
         {std::pair{&selection->applicable, &project.catalogue}, std::pair{&selection->blocking, &project.blocking},
          std::pair{&selection->warning, &project.warnings}, std::pair{&selection->ignored, &project.ignored}}) {
        auto with_options = list_with_options(*list, request.rule_options);
        if (!with_options) return std::unexpected(std::move(with_options.error()));
        *target = std::move(*with_options);
    }
    return project;
}

support::Result<ProjectRuleCatalogue> load_host_rule_metadata(const CustomRuleMetadataHost& host,
                                                              const CustomRuleMetadataRequest& request) {
    // An empty std::function throws when called, so its absence is turned into an ordinary error
    // first.
    if (!host) {
        return support::fail(
            "Custom rules need the custom-rule metadata host of the companion Python package, which this build "
            "cannot run yet.");
    }
    return host(request);
}

}  // namespace quorv::catalogue
