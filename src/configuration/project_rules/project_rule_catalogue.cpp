/*
 * Works out which rules a target blocks on, warns about and ignores, from the built-in catalogue
 * and, where the project declares custom rules, a metadata host. The configuration is first
 * reduced to its built-in part, whose selectors are checked before any list is built. Built-in
 * results are kept and shared between targets with the same selection and options. Hosted lists
 * are joined to them in a new object, so the shared ones stay unchanged.
 */
#include "configuration/project_rules/project_rule_catalogue.hpp"

#include <algorithm>
#include <iterator>

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_candidates.hpp"
#include "configuration/selector_validation.hpp"

namespace quorv::configuration {

namespace {

// The first letter alone marks a custom code, and every filter below relies on it.
bool names_custom_rule(std::string_view code) { return code.starts_with('X'); }

void drop_custom_selectors(std::vector<std::string>& selectors) { std::erase_if(selectors, names_custom_rule); }

// The configuration as the built-in rules see it: selectors, path ignores
// and options of custom rules are left out.
Configuration without_custom_rules(Configuration configuration) {
    // Takes the configuration by value and edits that copy, so the caller's custom selectors
    // remain for the host.
    for (auto* selectors : {&configuration.select, &configuration.warn, &configuration.ignore})
        drop_custom_selectors(*selectors);
    for (RuleIgnore& ignore : configuration.rule_ignores) drop_custom_selectors(ignore.rules);
    // Runs after the selectors are dropped, because an entry that listed only custom codes is
    // empty by then. An entry with "A1" and "X2" stays and keeps "A1".
    std::erase_if(configuration.rule_ignores, [](const RuleIgnore& ignore) { return ignore.rules.empty(); });
    std::erase_if(configuration.rule_options, [](const auto& entry) { return names_custom_rule(entry.first); });
    return configuration;
}

// The host's entries follow the built-in ones and replace any of the same code.
catalogue::RuleList joined(catalogue::RuleList builtin, const catalogue::RuleList& hosted) {
    // Removing the overlap first keeps each code from appearing twice across the two lists.
    // Built-in A1 and A2 joined with hosted A2 and X1 give A1, the hosted A2, then X1.
    builtin.erase_if([&hosted](const model::RuleMetadata& rule) {
        return std::ranges::any_of(hosted,
                                   [&rule](const model::RuleMetadata& other) { return other.code == rule.code; });
    });
    builtin.append(hosted);
    return builtin;
}

support::Status check_selector_keys(const Configuration& configuration) {
    // The configured packs give the candidates, and the analyzer narrows them to the applicable
    // rules. The validator receives both lists.
    const catalogue::RuleRefs candidates = catalogue::catalogue_rules_of_packs(configuration.rule_packs);
    const catalogue::RuleRefs applicable = catalogue::rules_for_analyzer(candidates, configuration.analyzer);
    return validate_selector_keys(configuration, applicable, candidates);
}

}  // namespace

// Copies the configuration's values without filtering, so the caller decides whether custom
// selectors are included by the configuration it passes.
catalogue::CustomRuleMetadataRequest custom_rule_metadata_request(const Configuration& configuration,
                                                                  const std::filesystem::path& project_directory) {
    catalogue::CustomRuleMetadataRequest request;
    request.project_directory = project_directory;
    request.target_name = configuration.target_name;
    request.analyzer = configuration.analyzer;
    request.rule_paths = configuration.rule_paths;
    request.rule_modules = configuration.rule_modules;
    request.rule_packs = configuration.rule_packs;
    request.select = configuration.select;
    request.warn = configuration.warn;
    request.ignore = configuration.ignore;
    request.rule_options = configuration.rule_options;
    return request;
}

support::Result<catalogue::ProjectRuleCatalogue> load_custom_rule_metadata(
    const Configuration& configuration, const std::filesystem::path& project_directory,
    const catalogue::CustomRuleMetadataHost& host) {
    // This cache lives for one call only, so nothing is reused between calls.
    ProjectRuleCatalogues catalogues;
    auto loaded = catalogues.load(configuration, project_directory, host);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Copies the catalogue out, because the loaded one is const and may be shared.
    return **loaded;
}

support::Result<std::shared_ptr<const catalogue::ProjectRuleCatalogue>> ProjectRuleCatalogues::load(
    const Configuration& configuration, const std::filesystem::path& project_directory,
    const catalogue::CustomRuleMetadataHost& host) {
    const bool custom = catalogue::declares_custom_rules(configuration.rule_paths, configuration.rule_modules,
                                                         configuration.rule_options);
    // Without declared custom rules nothing is stripped, so a selector beginning with "X" still
    // goes through the check below.
    const Configuration native = custom ? without_custom_rules(configuration) : configuration;
    if (auto status = check_selector_keys(native); !status) return std::unexpected(std::move(status.error()));
    auto shared = builtin(custom_rule_metadata_request(native, project_directory));
    // Covers two cases: an error from the built-in lists, and a project without custom rules,
    // which gets the shared catalogue itself.
    if (!shared || !custom) return shared;

    // The companion's metadata host answers for the project's custom rules;
    // the built-in rules keep their native selection beside them.
    auto hosted =
        catalogue::load_host_rule_metadata(host, custom_rule_metadata_request(configuration, project_directory));
    // The host was given the full configuration, custom selectors and options included. If it
    // fails, the load fails and does not fall back to the built-in rules.
    if (!hosted) return std::unexpected(std::move(hosted.error()));
    const catalogue::ProjectRuleCatalogue& native_rules = **shared;
    // A fresh object, since the built-in catalogue may be in use by other targets. It is not
    // cached, so the host is asked again on each load with custom rules.
    auto project = std::make_shared<catalogue::ProjectRuleCatalogue>();
    project->catalogue = joined(native_rules.catalogue, hosted->catalogue);
    project->blocking = joined(native_rules.blocking, hosted->blocking);
    project->warnings = joined(native_rules.warnings, hosted->warnings);
    project->ignored = joined(native_rules.ignored, hosted->ignored);
    return project;
}

// The built-in lists read only the selection and the options, never the
// project directory or the target's name.
support::Result<std::shared_ptr<const catalogue::ProjectRuleCatalogue>> ProjectRuleCatalogues::builtin(
    const catalogue::CustomRuleMetadataRequest& request) {
    // The options are not part of the key, so one key may hold several results that differ only in
    // their options. The lookup adds an empty list for a new key.
    std::vector<Built>& alike =
        builtin_[SelectionKey{request.analyzer, request.rule_packs, request.select, request.warn, request.ignore}];
    for (const Built& built : alike) {
        // The options must be equal as a whole for a result to be reused.
        if (built.rule_options == request.rule_options) return built.rules;
    }
    auto loaded = catalogue::load_builtin_rule_metadata(request);
    // A failure is not stored, so the same request is tried again next time.
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto rules = std::make_shared<const catalogue::ProjectRuleCatalogue>(std::move(*loaded));
    // The cache and the caller share one immutable catalogue, so a later hit costs no copy of the
    // lists.
    alike.push_back(Built{request.rule_options, rules});
    return rules;
}

}  // namespace quorv::configuration
