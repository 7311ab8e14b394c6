#include "configuration/project_rules/project_rule_catalogue.hpp"

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_candidates.hpp"
#include "configuration/selector_validation.hpp"

namespace quorv::configuration {

namespace {

support::Status check_selector_keys(const Configuration& configuration) {
    auto rules = catalogue::rule_catalogue();
    if (!rules) return std::unexpected(std::move(rules.error()));
    const catalogue::RuleRefs candidates = catalogue::collect_rules_by_code(**rules, configuration.rule_packs);
    const catalogue::RuleRefs applicable = catalogue::rules_for_analyzer(candidates, configuration.analyzer);
    return validate_selector_keys(configuration, applicable, candidates);
}

}  // namespace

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
    const auto request = custom_rule_metadata_request(configuration, project_directory);
    if (catalogue::declares_custom_rules(configuration.rule_paths, configuration.rule_modules,
                                         configuration.rule_options)) {
        return catalogue::load_host_rule_metadata(host, request);
    }
    if (auto status = check_selector_keys(configuration); !status) return std::unexpected(std::move(status.error()));
    return catalogue::load_builtin_rule_metadata(request);
}

}  // namespace quorv::configuration
