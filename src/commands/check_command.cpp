#include "commands/check_command.hpp"

#include <filesystem>

#include "check/cache/cached_check_run.hpp"
#include "check/driver/repository_query_answers.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/preparation/prepared_check.hpp"
#include "commands/bytecode_snapshot.hpp"
#include "configuration/loading.hpp"
#include "reporting/check_options.hpp"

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

// Python custom checks run in the companion's custom-check host, which
// does not run hosted checks yet.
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

// With `loaded` absent the targets are loaded here (as `init` asks).
model::CommandResult run_check_over(const Arguments& arguments,
                                    std::optional<std::vector<configuration::LoadedConfiguration>> loaded) {
    if (reporting::check_help_requested(arguments))
        return model::CommandOutcome{std::string(reporting::kCheckUsage) + "\n", "", 0};
    auto options = reporting::parse_check_options(arguments);
    if (!options) return support::fail(options.error());

    auto prepared = loaded ? check::prepare_check_targets(*options, std::nullopt, std::move(*loaded))
                           : check::prepare_check_targets(*options, std::nullopt);
    if (!prepared) return support::fail(prepared.error());

    if (auto replayed = check::cache::replay_cached_check_output(*prepared, *options)) return std::move(*replayed);

    check::TargetAnalysisOptions analysis_options;
    analysis_options.show_warnings = options->warn;
    analysis_options.positional_paths = !options->paths.empty();
    analysis_options.answer_queries = check::answer_repository_queries;
    return check::cache::run_check_with_cache(std::move(*prepared), *options, analysis_options);
}

}  // namespace

model::CommandResult run_check_command(const Arguments& arguments) { return run_check_over(arguments, std::nullopt); }

model::CommandResult run_check_sequence(const Arguments& arguments) {
    auto prescan = reporting::prescan_target_argument(arguments);
    if (!prescan) return support::fail(prescan.error());
    if (prescan->help) return run_check_command(arguments);

    // One read of the configuration serves the targets, the repository
    // settings and the bytecode snapshot.
    auto document = configuration::read_configuration_document(".");
    if (!document) return support::fail(document.error());
    auto targets = configuration::load_target_configurations(*document, prescan->target);
    if (!targets) return support::fail(targets.error());
    std::optional<configuration::RepositoryCheckSettings> settings;
    if (!prescan->target) {
        auto loaded_settings = configuration::load_repository_check_settings(*document);
        if (!loaded_settings) return support::fail(loaded_settings.error());
        settings = std::move(*loaded_settings);
    }
    auto snapshot = snapshot_bytecode_caches(".", *targets);

    if (repository_check_applies(*targets, settings))
        return support::fail("Python custom rules are not run by check in this build.");
    model::CommandResult result = run_check_over(arguments, std::move(*targets));

    bool help_anywhere = std::any_of(arguments.begin(), arguments.end(), is_help_flag);
    if (result && result->exit_code >= 0 && result->exit_code <= 1 && !help_anywhere)
        for (const BytecodeCacheSnapshotEntry& entry : snapshot)
            repository_io::clean_bytecode_caches(entry.repository_root, entry.targets);
    return result;
}

}  // namespace quorv::commands
