#include "catalogue/custom_rule_metadata.hpp"

namespace quorv::catalogue {

bool declares_custom_rules(const std::vector<std::string>& rule_paths, const std::vector<std::string>& rule_modules,
                           const toml::table& rule_options) {
    if (!rule_paths.empty() || !rule_modules.empty()) return true;
    for (const auto& [key, value] : rule_options) {
        if (key.str().starts_with('X')) return true;
    }
    return false;
}

support::Result<ProjectRuleCatalogue> load_host_rule_metadata(const CustomRuleMetadataHost& host,
                                                              const CustomRuleMetadataRequest& request) {
    if (!host) {
        return support::fail(
            "Custom rules need the custom-rule metadata host of the companion Python package, which this build "
            "cannot run yet.");
    }
    return host(request);
}

}  // namespace quorv::catalogue
