#pragma once

// The skill identity "quorv-<name>", the Git root and the install root of
// a project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/rule_list.hpp"
#include "configuration/configuration.hpp"
#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// The nearest directory, `directory` first, holding a ".git" directory or file.
std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& directory);

// `HOME`, else `USERPROFILE`; nothing when neither is set.
std::optional<std::filesystem::path> home_directory();

// The `--install-root` choice: absent, "git", "project", "~", "~/..." or a path.
support::Result<std::filesystem::path> resolve_install_root(const std::optional<std::string>& option,
                                                            const std::filesystem::path& project_root,
                                                            const std::filesystem::path& working_directory,
                                                            const std::optional<std::filesystem::path>& git_root);

support::Result<std::string> resolve_skill_identity(const configuration::Configuration& config,
                                                    const std::filesystem::path& config_path,
                                                    const std::filesystem::path& target_root,
                                                    const std::optional<std::filesystem::path>& git_root);

// Lower-case ASCII letters and digits joined by single hyphens.
support::Result<std::string> normalize_skill_identity(std::string_view text);

support::Status check_rule_exception_codes(const configuration::Configuration& config,
                                           const catalogue::RuleList& catalogue);

// Lower-cases A to Z only.
std::string ascii_lower(std::string_view text);

}  // namespace quorv::skills
