/*
 * Prints the card of one rule, as the project's configuration sets it up. The arguments give a
 * rule code and perhaps a target, which decide the configuration to load. The catalogue is then
 * built from that configuration and its directory, the code is looked up in it, and the card is
 * rendered with the policy that applies. An error at any step is passed up unchanged to the
 * command entry.
 */
#include "commands/rule_command.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "commands/entries.hpp"
#include "configuration/loading.hpp"
#include "configuration/project_rules/project_rule_catalogue.hpp"
#include "configuration/project_rules/rule_card.hpp"
#include "hosts/metadata_host.hpp"
#include "reporting/check_options.hpp"
#include "reporting/rule_arguments.hpp"

namespace quorv::commands {

namespace {

// The named target; without one, the repository-level rules when the file
// has them, else the configuration's only or default target.
support::Result<configuration::LoadedConfiguration> load_rule_configuration(const std::optional<std::string>& target) {
    auto document = configuration::read_configuration_document(".");
    if (!document) return std::unexpected(std::move(document.error()));
    // A named target skips the repository-level rules, even when the file has them.
    if (target) return configuration::load_configuration(*document, target);
    auto repository = configuration::load_repository_rules_configuration(*document);
    if (!repository) return std::unexpected(std::move(repository.error()));
    if (*repository) return std::move(**repository);
    return configuration::load_configuration(*document, std::nullopt);
}

}  // namespace

support::Result<std::string> render_rule_explanation(const std::vector<std::string>& arguments) {
    auto parsed = reporting::parse_rule_arguments(arguments);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto loaded = load_rule_configuration(parsed->target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const std::filesystem::path project_directory = loaded->path.parent_path();
    // A bare file name has an empty parent path, which would leave the custom rules without a
    // directory to load from.
    if (project_directory.empty()) return support::fail(configuration::no_parent_directory_error());

    auto project = configuration::load_custom_rule_metadata(loaded->configuration, project_directory,
                                                            hosts::load_host_rule_catalogue);
    if (!project) return std::unexpected(std::move(project.error()));
    // `rule` points into the catalogue that `project` owns, so `project` must stay alive and
    // unchanged until the card is rendered.
    auto rule = std::ranges::find(project->catalogue, parsed->code, &model::RuleMetadata::code);
    if (rule == project->catalogue.end()) return support::fail(fmt::format("Unknown rule code: {}", parsed->code));

    const bool color = reporting::should_use_color(parsed->color);
    const auto policy = configuration::rule_card_policy(*rule, loaded->configuration, *project);
    return configuration::render_rule_card(*rule, loaded->configuration, policy, color);
}

model::CommandResult run_rule_command(const Arguments& arguments) {
    // Checked before the arguments are parsed or a configuration is read, so the usage line needs
    // neither a rule code nor a project.
    if (reporting::rule_help_requested(arguments)) {
        return model::CommandOutcome{reporting::rule_usage_line() + "\n", "", 0};
    }
    auto card = render_rule_explanation(arguments);
    if (!card) return std::unexpected(std::move(card.error()));
    return model::CommandOutcome{std::move(*card), "", 0};
}

}  // namespace quorv::commands
