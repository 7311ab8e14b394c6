#pragma once

// The import resolution settings of a web target: `compilerOptions.baseUrl`
// and `compilerOptions.paths` of its tsconfig.json or jsconfig.json with
// everything inherited through `extends`, and the SvelteKit aliases merged
// in later. Configuration files are read as JSON with comments and trailing
// commas.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/prepared_target.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::web_rules {

struct PathAlias {
    // The first "*" is the wildcard; later ones are literal.
    std::string pattern;
    // Normalised, each possibly holding "*".
    std::vector<std::filesystem::path> locations;
    friend bool operator==(const PathAlias&, const PathAlias&) = default;
};

// A kit alias whose value cannot be read without running the configuration.
struct DynamicAlias {
    std::string name;
    // Repository-relative path of the Svelte configuration.
    std::string config_path;
    friend bool operator==(const DynamicAlias&, const DynamicAlias&) = default;
};

struct WebResolutionConfig {
    // In precedence order.
    std::vector<PathAlias> path_aliases;
    std::vector<DynamicAlias> dynamic_aliases;
    std::optional<std::filesystem::path> base_url;
    // A Svelte configuration whose alias object cannot be read whole.
    std::optional<std::string> dynamic_alias_config;
    bool paths_defined = false;
};

// Exact patterns first (by bytes), then the longer literal prefix, then the
// longer pattern, then bytes.
bool path_alias_precedes(std::string_view left, std::string_view right);
void sort_path_aliases(std::vector<PathAlias>& aliases);

// The top-level object of a configuration text, keys in written order.
// Comments and trailing commas are blanked first, so positions in the JSON
// reader's messages are those of the file.
support::Result<support::json::Object> parse_jsonc_config(std::string_view contents, std::string_view display_path);

// Project inputs by canonical (else normalised) path.
using ProjectInputsByPath = std::map<std::filesystem::path, const analysis::ProjectInput*>;

// The configuration at `config_path` with everything its `parents` give;
// the chain is free of cycles by the time this runs.
support::Result<WebResolutionConfig> read_typescript_paths(const std::filesystem::path& config_path,
                                                           const analysis::ProjectInput& input,
                                                           const ProjectInputsByPath& inputs_by_path);

}  // namespace quorv::web_rules
