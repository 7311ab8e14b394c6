#include "commands/check_command.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <tbb/task_arena.h>

#include "catalogue/builtin_catalogue.hpp"
#include "check/cache/cached_check_run.hpp"
#include "check/cache/check_cache.hpp"
#include "check/driver/repository_query_answers.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/preparation/prepared_check.hpp"
#include "check/repository/repository_check.hpp"
#include "commands/bytecode_snapshot.hpp"
#include "configuration/loading.hpp"
#include "platform/worker_pool.hpp"
#include "reporting/check_options.hpp"
#include "support/json.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"

namespace quorv::commands {

namespace {

bool is_help_flag(const std::string& argument) { return argument == "-h" || argument == "--help"; }

// A run that turns out to analyse before its sources are read widens the
// pool, whose first worker builds the catalogue that a held-back pool left.
void analyse_on_every_core() {
    platform::widen_worker_pool();
    catalogue::load_rule_catalogue_in_background();
}

// Whether the companion's custom-check host started this program again for
// the native part of its targets; such a run never starts a host itself.
bool hosted_check_asked() {
    const char* hosted = std::getenv("QUORV_INTERNAL_HOSTED_CHECK");
    return hosted != nullptr && std::string_view(hosted) == "1";
}

// That run; `cleanup_needed` as `run_check_over` clears it.
std::optional<model::CommandResult> run_hosted_check_if_asked(const Arguments& arguments, bool& cleanup_needed) {
    if (!hosted_check_asked()) return std::nullopt;
    std::optional<std::vector<std::string>> names;
    if (const char* text = std::getenv("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS")) {
        auto value = support::json::parse(text);
        if (!value || !value->is_array())
            return support::fail("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS must hold a JSON array of target names.");
        names.emplace();
        for (const support::json::Value& name : value->as_array()) {
            if (!name.is_string())
                return support::fail("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS must hold a JSON array of target names.");
            names->push_back(name.as_string());
        }
    }
    analyse_on_every_core();
    return check::run_hosted_check(arguments, names, cleanup_needed);
}

// Checks with repository or Python custom rules run their hosts beside the
// native check, which may analyse without a replay to try first.
std::optional<model::CommandOutcome> run_repository_checks(
    const Arguments& arguments, const std::vector<configuration::LoadedConfiguration>& targets,
    const std::optional<configuration::RepositoryCheckSettings>& settings, bool& cleanup_needed) {
    const check::RepositoryCheckPlan plan = check::plan_repository_check(arguments, targets, settings);
    if (!plan.applies()) return std::nullopt;
    // A run whose targets are all analysed by the custom-check host only
    // reads its reply and renders it: there the pool's workers would first
    // join while the report waits.
    if (plan.analyses_here())
        analyse_on_every_core();
    else
        platform::start_narrow_pool();
    return check::run_repository_checks(arguments, targets, settings, &cleanup_needed);
}

// A run that may replay has its cache database opened beside the rest of
// its set-up and the reading of its sources; the connection stays open
// until the run ends.
class CacheOpening {
public:
    CacheOpening() = default;
    CacheOpening(const CacheOpening&) = delete;
    CacheOpening& operator=(const CacheOpening&) = delete;
    ~CacheOpening() { opening_.wait(); }

    // Starts opening the cache of the targets of `configuration_path`; once.
    void start(const std::filesystem::path& configuration_path) {
        if (started_) return;
        started_ = true;
        opening_.run([this, configuration_path] { opened_ = check::cache::open_check_cache(configuration_path); });
    }

    // What the opening opened, once it is done; nothing where none started.
    std::optional<check::cache::OpenedCheckCache>& opened() {
        opening_.wait();
        return opened_;
    }

private:
    std::optional<check::cache::OpenedCheckCache> opened_;
    support::BesideWork opening_;
    bool started_ = false;
};

// Whether a check of `targets` with these arguments may replay, as its run
// decides it once it reads its options: help and options in error, which
// the run reports, do not.
bool may_replay_with(const Arguments& arguments, const std::vector<configuration::LoadedConfiguration>& targets) {
    if (reporting::check_help_requested(arguments)) return false;
    auto options = reporting::parse_check_options(arguments);
    return options && check::cache_may_replay(*options, targets);
}

// What `check` loaded of its configuration document, handed on so that
// nothing reads it again.
struct LoadedCheckConfiguration {
    std::vector<configuration::LoadedConfiguration> targets;
    support::Result<std::optional<configuration::LoadedConfiguration>> repository_rules;
};

// With `loaded` absent the targets are loaded here (as `init` asks).
// `cleanup_needed` is cleared when the source walks showed that the
// bytecode clean-up after the check would remove nothing.
model::CommandResult run_check_over(const Arguments& arguments, std::optional<LoadedCheckConfiguration> loaded,
                                    CacheOpening& cache_opening, bool& cleanup_needed) {
    if (reporting::check_help_requested(arguments))
        return model::CommandOutcome{std::string(reporting::kCheckUsage) + "\n", "", 0};
    auto options = reporting::parse_check_options(arguments);
    if (!options) return support::fail(options.error());

    // A run that cannot replay from the cache analyses every target: their
    // hosts start before the sources are read.
    check::StartedRuleHosts hosts;
    const bool may_replay = loaded && check::cache_may_replay(*options, loaded->targets);
    // A replay of any length runs on a few threads (more only cost it the
    // time to start and spin them): the pool widens once the run analyses.
    if (!may_replay) analyse_on_every_core();
    if (loaded && !may_replay) {
        check::start_analyses_before_sources(loaded->targets);
        check::start_custom_rule_hosts(hosts, loaded->targets, options->warn);
    }
    if (may_replay && !loaded->targets.empty()) cache_opening.start(loaded->targets.front().path);
    auto prepared = loaded ? check::prepare_check_targets(*options, std::nullopt, std::move(loaded->targets),
                                                          std::move(loaded->repository_rules))
                           : check::prepare_check_targets(*options, std::nullopt);
    std::optional<check::cache::OpenedCheckCache>& opened_cache = cache_opening.opened();
    if (!prepared) return support::fail(prepared.error());
    cleanup_needed = !std::all_of(prepared->targets.begin(), prepared->targets.end(),
                                  [](const analysis::PreparedTarget& target) { return target.bytecode_free; });

    if (auto replayed = check::cache::replay_cached_check_output(*prepared, *options, opened_cache)) {
        // Its sources and their texts are of no more use: left to the end of the process.
        support::drop_at_process_end(std::move(*prepared));
        return std::move(*replayed);
    }

    platform::widen_worker_pool();
    check::TargetAnalysisOptions analysis_options;
    analysis_options.show_warnings = options->warn;
    analysis_options.positional_paths = !options->paths.empty();
    analysis_options.answer_queries = check::answer_repository_queries;
    check::cache::PublicationOpening publication(*prepared, opened_cache);
    // The analysis's waits take none of the opening's work: this thread,
    // waiting there for its workers, would otherwise pick up the opening
    // left on its own queue, and the analysis's end would wait for it.
    auto checks = tbb::this_task_arena::isolate(
        [&] { return check::run_target_checks(prepared->targets, analysis_options, std::move(hosts)); });
    if (!checks) return support::fail(checks.error());
    // Taken first: the opening reads the prepared check's file list.
    auto connection = publication.take();
    model::CommandOutcome outcome = check::cache::report_check_with_cache(std::move(*prepared), *options,
                                                                          std::move(*checks), std::move(connection));
    // The lookup's connection, read-only, closes with the process.
    support::drop_at_process_end(std::move(opened_cache));
    return outcome;
}

}  // namespace

model::CommandResult run_check_command(const Arguments& arguments) {
    bool cleanup_needed = true;
    CacheOpening cache_opening;
    return run_check_over(arguments, std::nullopt, cache_opening, cleanup_needed);
}

model::CommandResult run_check_sequence(const Arguments& arguments) {
    // Until it is known to analyse, a check may be a replay: it starts on a
    // few threads.
    platform::NarrowPoolOnRequest pool;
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
    // A check that runs here and may replay starts opening its cache now:
    // the opening takes longer than the rest of the set-up and the source
    // walk together, and the replay waits for it.
    CacheOpening cache_opening;
    if (!hosted_check_asked() && !check::plan_repository_check(arguments, *targets, settings).applies() &&
        !targets->empty() && may_replay_with(arguments, *targets))
        cache_opening.start(targets->front().path);
    auto snapshot = snapshot_bytecode_caches(".", *document, *targets);

    bool cleanup_needed = true;
    std::optional<model::CommandResult> hosted = run_hosted_check_if_asked(arguments, cleanup_needed);
    model::CommandResult result = model::CommandOutcome{};
    if (hosted) {
        result = std::move(*hosted);
    } else if (auto repository = run_repository_checks(arguments, *targets, settings, cleanup_needed)) {
        result = std::move(*repository);
    } else {
        // The skills note of an aggregate reads the repository rules too.
        auto repository_rules = prescan->target || targets->size() < 2
                                    ? support::Result<std::optional<configuration::LoadedConfiguration>>(std::nullopt)
                                    : configuration::load_repository_rules_configuration(*document);
        result = run_check_over(arguments, LoadedCheckConfiguration{std::move(*targets), std::move(repository_rules)},
                                cache_opening, cleanup_needed);
    }

    bool help_anywhere = std::any_of(arguments.begin(), arguments.end(), is_help_flag);
    if (cleanup_needed && result && result->exit_code >= 0 && result->exit_code <= 1 && !help_anywhere)
        for (const BytecodeCacheSnapshotEntry& entry : snapshot)
            repository_io::clean_bytecode_caches(entry.repository_root, entry.targets);
    return result;
}

}  // namespace quorv::commands
