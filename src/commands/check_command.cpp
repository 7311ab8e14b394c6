#include "commands/check_command.hpp"

#include <filesystem>

#include "commands/bytecode_snapshot.hpp"
#include "configuration/loading.hpp"
#include "reporting/check_options.hpp"
#include "reporting/check_report.hpp"

namespace quorv::commands {

namespace {

bool is_help_flag(const std::string& argument) { return argument == "-h" || argument == "--help"; }

bool selects_custom_codes(const std::vector<std::string>& select, const std::vector<std::string>& ignore) {
    for (const std::string& code : select) {
        if (!code.starts_with("X")) continue;
        bool ignored = false;
        for (const std::string& skip : ignore)
            if (code.starts_with(skip)) ignored = true;
        if (!ignored) return true;
    }
    return false;
}

// Python custom checks run in the project's interpreter through the
// companion package, which this build cannot start.
bool repository_check_applies(const std::vector<configuration::LoadedConfiguration>& targets,
                              const std::optional<configuration::RepositoryCheckSettings>& settings) {
    if (settings && (!settings->rule_paths.empty() || !settings->rule_modules.empty() ||
                     selects_custom_codes(settings->select, settings->ignore)))
        return true;
    for (const auto& target : targets) {
        const auto& c = target.configuration;
        if (c.analyzer != model::Analyzer::Python) continue;
        if (!c.rule_paths.empty() || !c.rule_modules.empty() || selects_custom_codes(c.select, c.ignore)) return true;
    }
    return false;
}

}  // namespace

model::CommandResult run_check_command(const Arguments& arguments) {
    if (reporting::check_help_requested(arguments))
        return model::CommandOutcome{std::string(reporting::kCheckUsage) + "\n", "", 0};
    auto options = reporting::parse_check_options(arguments);
    if (!options) return support::fail(options.error());

    std::error_code error;
    std::filesystem::path working_directory = std::filesystem::canonical(std::filesystem::current_path(error), error);
    if (error) return support::fail(error.message());
    auto loaded = configuration::load_target_configurations(working_directory, options->target);
    if (!loaded) return support::fail(loaded.error());
    if (loaded->empty()) return support::fail("No analyzer targets were selected.");
    std::filesystem::path repository_root = loaded->front().path.parent_path();

    // The analyzers are not wired in yet: every target reports no faults.
    std::vector<model::CheckResult> results;
    for (const auto& target : *loaded) {
        model::CheckResult empty;
        empty.analyzer = target.configuration.analyzer;
        results.push_back(std::move(empty));
    }
    auto summary = reporting::render_check_summary(std::move(results), repository_root,
                                                   reporting::should_use_color(options->color), options->warn);
    return model::CommandOutcome{std::move(summary.text), "", summary.has_faults ? 1 : 0};
}

model::CommandResult run_check_sequence(const Arguments& arguments) {
    auto prescan = reporting::prescan_target_argument(arguments);
    if (!prescan) return support::fail(prescan.error());
    if (prescan->help) return run_check_command(arguments);

    auto targets = configuration::load_target_configurations(".", prescan->target);
    if (!targets) return support::fail(targets.error());
    std::optional<configuration::RepositoryCheckSettings> settings;
    if (!prescan->target) {
        auto loaded_settings = configuration::load_repository_check_settings(".");
        if (!loaded_settings) return support::fail(loaded_settings.error());
        settings = std::move(*loaded_settings);
    }
    auto snapshot = snapshot_bytecode_caches(".", prescan->target);

    if (repository_check_applies(*targets, settings))
        return support::fail("Python custom rules need the companion quorv package, which this build cannot run.");
    model::CommandResult result = run_check_command(arguments);

    bool help_anywhere = std::any_of(arguments.begin(), arguments.end(), is_help_flag);
    if (result && result->exit_code >= 0 && result->exit_code <= 1 && !help_anywhere)
        for (const BytecodeCacheSnapshotEntry& entry : snapshot)
            repository_io::clean_bytecode_caches(entry.repository_root, entry.targets);
    return result;
}

}  // namespace quorv::commands
