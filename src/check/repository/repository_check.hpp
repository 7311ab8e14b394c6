#pragma once

// The check of a repository that declares custom rules written in Python:
// the companion's custom-check host covers the Python targets with custom
// rules, the structured cache step the other named targets, and one call of
// the repository custom-rule host sees every named target. Failures are
// collected, never raised: each becomes one line of standard error and exit
// code 2, while the results gathered so far are still rendered.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "configuration/configuration.hpp"
#include "model/command_outcome.hpp"

namespace quorv::check {

struct RepositoryCheckPlan {
    // The `repository_rules` table selects custom rules.
    bool repository_rules = false;
    // Some Python target declares custom rules.
    bool python_custom_rules = false;
    // The named Python targets, in load order, for the custom-check host.
    std::vector<std::string> custom_check_names;
    // The named targets the structured cache step analyses.
    std::set<std::string> structured_names;

    bool applies() const { return repository_rules || python_custom_rules; }
    // This process analyses targets itself, beside any custom-check host.
    bool analyses_here() const { return repository_rules || !structured_names.empty(); }
};

RepositoryCheckPlan plan_repository_check(const std::vector<std::string>& arguments,
                                          const std::vector<configuration::LoadedConfiguration>& targets,
                                          const std::optional<configuration::RepositoryCheckSettings>& settings);

// Nothing when the run needs no host; the ordinary check runs instead.
// `cleanup_needed`, when given, is cleared when this process's walks of
// every target showed that the bytecode clean-up after the check would
// remove nothing.
std::optional<model::CommandOutcome> run_repository_checks(
    const std::vector<std::string>& arguments, const std::vector<configuration::LoadedConfiguration>& targets,
    const std::optional<configuration::RepositoryCheckSettings>& settings, bool* cleanup_needed = nullptr);

// The native part of the companion's hosted check: the results of the
// named targets and their payloads as one JSON document on standard
// output, or the error on standard error with exit code 2. `cleanup_needed`
// is cleared when the source walks showed that the bytecode clean-up after
// the check would remove nothing.
model::CommandOutcome run_hosted_check(const std::vector<std::string>& arguments,
                                       const std::optional<std::vector<std::string>>& target_names,
                                       bool& cleanup_needed);

}  // namespace quorv::check
