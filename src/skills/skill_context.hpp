#pragma once

// The project as a skills run sees it: the loaded configuration of one
// target (or of every target, as an aggregate) with its canonical roots,
// install root, skill identity and rule catalogue with the active tiers.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/custom_rule_metadata.hpp"
#include "configuration/configuration.hpp"
#include "configuration/project_rules/exception_symbols.hpp"
#include "model/rule_metadata.hpp"
#include "reporting/skills_options.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// What a skills run needs from components above it.
struct SkillServices {
    catalogue::CustomRuleMetadataHost metadata_host;
    configuration::WebDeclarationReader web_declarations;
};

struct SkillContext {
    std::filesystem::path config_source;
    std::filesystem::path target_root;
    std::filesystem::path install_root;
    // The target root relative to the install root, "/"-separated; empty
    // when equal or outside.
    std::string project_prefix;
    std::string identity;
    // The rule catalogue with the active tiers; read-only, so the targets of
    // a run with alike rule settings, and every copy of a context, hold one.
    std::shared_ptr<const catalogue::ProjectRuleCatalogue> rules =
        std::make_shared<const catalogue::ProjectRuleCatalogue>();
    configuration::Configuration config;
    // Aggregate only: the per-target contexts rebased onto the shared
    // install root, and the same contexts as built on their own.
    std::vector<SkillContext> targets;
    std::vector<SkillContext> standalone_targets;
    std::optional<std::filesystem::path> git_root;
    // Aggregate only; read-only once built, so sharing it is a deep copy.
    std::shared_ptr<const SkillContext> repository_rules;
};

support::Result<SkillContext> load_configured_targets(const std::filesystem::path& working_directory,
                                                      const reporting::SkillsOptions& options,
                                                      const SkillServices& services);

// The configuration as a caller that has read it already hands it over: the
// selected targets and the repository rules, loaded from one document.
struct LoadedSkillTargets {
    std::vector<configuration::LoadedConfiguration> targets;
    support::Result<std::optional<configuration::LoadedConfiguration>> repository_rules;
};

// The same context over those, reading no configuration file.
support::Result<SkillContext> load_configured_targets(const std::filesystem::path& working_directory,
                                                      const reporting::SkillsOptions& options,
                                                      LoadedSkillTargets loaded, const SkillServices& services);

support::Result<SkillContext> build_skill_context(const std::filesystem::path& working_directory,
                                                  const reporting::SkillsOptions& options,
                                                  configuration::LoadedConfiguration loaded,
                                                  const SkillServices& services);

// The path's text, lossy for invalid UTF-8, with "/" separators.
std::string path_to_posix_text(const std::filesystem::path& path);

// The configured `roots` that are not existing directories beneath the
// target root, as configured, in configuration order.
std::vector<std::string> collect_missing_roots(const std::filesystem::path& target_root,
                                               const configuration::Configuration& config);

}  // namespace quorv::skills
