#pragma once

// The chain of TypeScript configurations a web target reads: its own
// tsconfig.json or jsconfig.json and every configuration `extends` names,
// each recorded once as a project input with the configurations it extends.
// The generated SvelteKit configuration may be missing; it is then recorded
// as missing instead of failing the walk.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/prepared_target.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::web_rules {

// What the digest of a missing generated configuration is taken over.
inline constexpr std::string_view missing_generated_config_marker = "quorv-optional-generated-config-missing-v1";

struct TypescriptConfigWalk {
    std::filesystem::path repository_root;
    std::filesystem::path target_root;
    std::optional<std::filesystem::path> generated_config;
    std::set<std::filesystem::path> visited;
    // Outermost first.
    std::vector<std::filesystem::path> stack;
    std::vector<analysis::ProjectInput> inputs;
};

// The configuration at `config_path` and everything it extends, parents
// before children.
support::Status resolve_typescript_config_chain(TypescriptConfigWalk& walk, const std::filesystem::path& config_path);

// A canonical form of a path whose last components need not exist; it must
// stay inside the repository.
support::Result<std::filesystem::path> resolve_typescript_config_path(const std::filesystem::path& repository_root,
                                                                      const std::filesystem::path& path);

support::Result<std::vector<std::string>> read_extends_entries(const support::json::Object& config,
                                                               std::string_view display_name);

}  // namespace quorv::web_rules
