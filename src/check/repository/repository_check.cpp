/*
 * Runs a check that needs custom-rule hosts and joins what several sources report into one command
 * outcome. The plan splits the named targets between the custom-check host and the structured
 * cache step. Their results, messages, cache counters and repository payloads then gather in one
 * `RunState`, and a failure there is recorded while later steps go on. The repository host comes
 * last, because it needs the payloads of both groups, and it is skipped once something has failed.
 * The hosted check at the end goes the other way: it runs the native analysis and writes results
 * and payloads as one JSON record for a host to read.
 */
#include "check/repository/repository_check.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include <tbb/task_group.h>

#include "analysis/ownership_roots.hpp"
#include "analysis/rule_ignores.hpp"
#include "check/driver/source_preparation.hpp"
#include "check/preparation/target_sources.hpp"
#include "check/repository/custom_check_results_cache.hpp"
#include "check/repository/custom_rule_payloads.hpp"
#include "check/repository/reply_validation.hpp"
#include "check/repository/structured_check_cache.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "configuration/loading.hpp"
#include "configuration/project_rules/exception_application.hpp"
#include "configuration/root_resolution.hpp"
#include "hosts/announced_rule_settings.hpp"
#include "hosts/custom_check_host.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "model/analyzer.hpp"
#include "model/cache_stats_json.hpp"
#include "model/check_result_json.hpp"
#include "reporting/check_options.hpp"
#include "reporting/check_report.hpp"
#include "support/json_record_table.hpp"
#include "support/process_end.hpp"

namespace quorv::check {

namespace {

// Compares whole arguments, so a word joined to a value, such as "--cache=x", does not count as
// "--cache".
bool has_argument(const std::vector<std::string>& arguments, std::string_view word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
}

// Two gates must pass: there is something to run (a rule path, a module or custom rule options),
// and a custom code is selected. Custom options pass both by themselves. Codes selected only by
// `warn` count only in a run that shows warnings: one rule path whose codes stand in `warn` alone
// gives false without --warn and true with it.
bool repository_rules_active(const std::optional<configuration::RepositoryCheckSettings>& settings, bool warn) {
    if (!settings) return false;
    const bool custom_options = settings->has_custom_rule_options;
    if (settings->rule_paths.empty() && settings->rule_modules.empty() && !custom_options) return false;
    return custom_options || configuration::selects_uncovered_custom_code(settings->select, settings->ignore) ||
           (warn && configuration::selects_uncovered_custom_code(settings->warn, settings->ignore));
}

bool runs_custom_rules_in_engine(const configuration::Configuration& configuration) {
    return model::analyzer_descriptor(configuration.analyzer).engine_custom_rules;
}

// Options given for a code starting with "X" count as custom rules even when the target names no
// rule sources.
bool has_python_custom_rules(const configuration::Configuration& configuration) {
    if (!runs_custom_rules_in_engine(configuration)) return false;
    if (configuration::has_custom_rule_sources(configuration)) return true;
    for (const auto& [code, value] : configuration.rule_options)
        if (code.starts_with("X")) return true;
    return false;
}

// The first counters are copied instead of added to zeros, so `total` stays empty until some step
// reports any. An empty total is what keeps the statistics line from being printed.
void add_stats(std::optional<model::CheckCacheStats>& total, const model::CheckCacheStats& more) {
    if (!total) {
        total = more;
        return;
    }
    total->hits += more.hits;
    total->misses += more.misses;
    total->invalidations += more.invalidations;
    total->writes += more.writes;
    total->non_cacheable += more.non_cacheable;
}

// The repository root: the directory of the loaded configuration file, so
// that a run from a subdirectory reports the same paths.
std::filesystem::path repository_base(const std::vector<configuration::LoadedConfiguration>& targets) {
    // Errors go to the code instead of being thrown. If the path cannot be resolved, or there are
    // no targets, the current directory stands in, and an empty path if that fails too.
    std::error_code error;
    if (!targets.empty()) {
        auto canonical = std::filesystem::weakly_canonical(targets.front().path, error);
        if (!error) return canonical.parent_path();
    }
    auto current = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : current;
}

// Each step needs the one before: the ownership roots are resolved against the target root, and
// the walk needs both. Digests are skipped because the caller uses only the texts and the bytecode
// flag.
support::Result<WalkedSources> walk_hosted_target(const std::filesystem::path& base,
                                                  const configuration::Configuration& configuration) {
    auto target_root = configuration::resolve_target_root(base, configuration.root);
    if (!target_root) return std::unexpected(std::move(target_root.error()));
    auto ownership = analysis::resolve_ownership_roots(*target_root, configuration.analyzer,
                                                       configuration.ownership_roots, configuration.roots);
    if (!ownership) return std::unexpected(std::move(ownership.error()));
    return walk_target_sources(base, *target_root, configuration, *ownership, SourceDigests::Skipped);
}

// The sources of the targets the custom-check host analyses, walked and read
// on the workers while it runs: the report quotes them, and read only once
// its reply is in they would keep the report waiting. A target that cannot
// be walked here is read by the report as before.
ReadSources read_hosted_sources(const std::vector<configuration::LoadedConfiguration>& targets,
                                const std::vector<std::string>& names, const std::filesystem::path& base) {
    ReadSources read;
    for (const configuration::LoadedConfiguration& loaded : targets) {
        const configuration::Configuration& configuration = loaded.configuration;
        // Stays empty for an unnamed target, for one not in `names` and for one whose walk failed.
        // The error of a failed walk is dropped here.
        std::optional<WalkedSources> walked;
        if (configuration.target_name &&
            std::find(names.begin(), names.end(), *configuration.target_name) != names.end())
            if (auto found = walk_hosted_target(base, configuration)) walked = std::move(*found);
        // Without a walk nothing is known about the target's bytecode, so the whole run loses its
        // claim to be free of it.
        if (!walked) {
            read.bytecode_free = false;
            continue;
        }
        read.bytecode_free = read.bytecode_free && walked->bytecode_free;
        // Keys are the repository base joined with the repository-relative path. When two targets
        // share a file, the first text is kept and the second is left out.
        for (analysis::SourceFile& source : walked->files)
            read.texts.try_emplace((base / source.repository_path).native(), std::move(source.contents));
    }
    return read;
}

// What the steps of one run add to in turn. `failed` is never set back, and `fail` removes no
// results, so those gathered before or after a failure can still be rendered beside its message.
struct RunState {
    std::vector<model::CheckResult> results;
    std::vector<std::string> messages;
    std::optional<model::CheckCacheStats> stats;
    std::vector<RepositoryTargetPayload> payload_targets;
    bool failed = false;
    bool show_stats = false;

    void fail(std::string message) {
        messages.push_back(std::move(message));
        failed = true;
    }
};

// Prepares the Python targets the custom-check host covered, for the
// repository host's payload.
support::Result<std::vector<RepositoryTargetPayload>> python_target_payloads(const std::vector<std::string>& arguments,
                                                                             const std::vector<std::string>& names) {
    auto options = reporting::parse_check_options(arguments);
    if (!options) return std::unexpected(options.error());
    // Only the named targets are prepared; the others reach the payload through the structured
    // cache step.
    auto prepared = prepare_check_targets(*options, std::set<std::string>(names.begin(), names.end()));
    if (!prepared) return std::unexpected(prepared.error());
    for (analysis::PreparedTarget& target : prepared->targets) {
        if (!runs_custom_rules_in_engine(target.configuration))
            return support::fail("Repository Python snapshot received a non-Python target.");
        // The exchange hands the file list over and leaves an empty one behind, which the prepared
        // sources replace. The facts below are built from `source_files`, so they must come after
        // that assignment.
        auto sources = prepare_target_sources(target.configuration, target.target_root,
                                              std::exchange(target.source_files, {}), target.project_inputs);
        if (!sources) return std::unexpected(std::move(sources.error()));
        target.source_files = std::move(*sources);
        target.facts = build_python_repository_facts(target.configuration.analyzer, target.source_files);
    }
    return collect_repository_target_facts(prepared->targets);
}

// A custom code that the selectors put in a tier that runs: only the
// exceptions of such codes can go stale.
bool custom_code_runs(const std::string& code, const configuration::Configuration& configuration, bool warn) {
    // Selectors are prefixes, and only those starting with "X" count. With `select` X1 and
    // `ignore` X12, the code X130 runs. X120 does not, unless warnings are shown and `warn` holds
    // a prefix of it.
    const auto chooses = [&code](const std::vector<std::string>& selectors) {
        return std::any_of(selectors.begin(), selectors.end(), [&code](const std::string& selector) {
            return selector.starts_with("X") && code.starts_with(selector);
        });
    };
    return (chooses(configuration.select) && !chooses(configuration.ignore)) || (warn && chooses(configuration.warn));
}

// The rule exceptions and path-scoped ignores of a target applied to the
// findings of its custom rules, which its native part never saw: matching
// faults are dropped and counted, an exception of a custom code that runs
// and covers nothing fails the target.
support::Status apply_custom_rule_exceptions(model::CheckResult& result,
                                             const configuration::Configuration& configuration,
                                             const std::filesystem::path& repository_root,
                                             std::string_view target_prefix, const std::set<std::string>& tier_codes,
                                             bool warn) {
    // Works in three moves: the custom findings are taken out of both lists, exceptions and then
    // ignores are applied to them, and what is left is put back. Native findings stay in their
    // lists and keep their order. If applying the exceptions fails, the function returns with the
    // custom findings already taken out.
    const auto custom = [](const model::Fault& fault) { return fault.code.starts_with("X"); };
    std::vector<model::Fault> findings;
    for (std::vector<model::Fault>* list : {&result.faults, &result.warnings}) {
        // Custom findings are gathered at the end of the list in their own order. Once they are
        // moved out, that tail holds only moved-from faults, so it has to be erased.
        auto first = std::stable_partition(list->begin(), list->end(), [&](const auto& f) { return !custom(f); });
        std::move(first, list->end(), std::back_inserter(findings));
        list->erase(first, list->end());
    }
    configuration::RuleExceptionInput input;
    input.repository_root = repository_root;
    // Starts from the codes the host reported for its tiers and adds the custom codes of
    // exceptions that run. For the custom-check host's results `tier_codes` is empty, so the
    // exceptions' codes are the only ones.
    input.selected_codes = tier_codes;
    for (const configuration::RuleException& exception : configuration.rule_exceptions)
        if (exception.rule.starts_with("X") && custom_code_runs(exception.rule, configuration, warn))
            input.selected_codes.insert(exception.rule);
    input.faults = std::move(findings);
    auto excepted = configuration::apply_rule_exceptions(std::move(input), configuration);
    if (!excepted) return std::unexpected(std::move(excepted.error()));
    std::vector<model::Fault> kept =
        analysis::apply_rule_ignores(std::move(excepted->kept), target_prefix, configuration.rule_ignores);
    // The fault's own `warning` flag picks the list, since both lists were joined into one above.
    // Custom findings therefore end up after the native ones.
    for (model::Fault& fault : kept) (fault.warning ? result.warnings : result.faults).push_back(std::move(fault));
    // Added, not assigned, so that exceptions already counted in the result are kept.
    result.applied_exceptions += excepted->applied_exceptions;
    return {};
}

// The target root relative to the repository root: "" for the root itself.
std::string target_prefix(const configuration::Configuration& configuration) {
    // "./services/api/" normalises to "services/api/" and loses its trailing slash, giving
    // "services/api". Both "." and "./" normalise to "." and give the empty prefix.
    std::string prefix = std::filesystem::path(configuration.root).lexically_normal().generic_string();
    while (prefix.ends_with('/')) prefix.pop_back();
    return prefix == "." ? std::string() : prefix;
}

// The hosted results stand in the order of the custom-check names.
void apply_python_custom_exceptions(RunState& state, std::size_t first_result,
                                    const std::vector<configuration::LoadedConfiguration>& targets,
                                    const std::vector<std::string>& names, const std::filesystem::path& root,
                                    bool warn) {
    // Results are matched to names by position alone. With any other count than one result per
    // name a result could be given another target's exceptions, so all of them are left as they
    // came.
    if (state.results.size() - first_result != names.size()) return;
    for (std::size_t index = 0; index < names.size(); ++index) {
        auto loaded = std::find_if(targets.begin(), targets.end(), [&](const auto& target) {
            // The target name is optional; an empty one equals no string, so unnamed targets are
            // passed over.
            return target.configuration.target_name == names[index];
        });
        if (loaded == targets.end()) continue;
        const configuration::Configuration& configuration = loaded->configuration;
        // A failure is recorded and the loop goes on, so each target whose exceptions fail adds a
        // message of its own.
        if (auto applied = apply_custom_rule_exceptions(state.results[first_result + index], configuration, root,
                                                        target_prefix(configuration), {}, warn);
            !applied)
            state.fail(std::move(applied.error()));
    }
}

// Takes the reply by value because the findings' strings are moved into the faults. The caller
// must have copied whatever else it needs from the reply beforehand.
model::CheckResult repository_result(hosts::RepositoryCustomRuleResponse reply) {
    model::CheckResult result;
    // Counted as the default analyzer's, as a legacy target's would be.
    result.analyzer = model::default_analyzer;
    for (model::Finding& finding : reply.findings) {
        // The severity sets both the list the fault goes to and the flag it carries. The exception
        // step later sorts by that flag, so the two must agree.
        const bool warning = finding.severity == model::FindingSeverity::Warning;
        model::Fault fault{std::move(finding.code),
                           std::nullopt,
                           std::move(finding.path),
                           finding.line,
                           finding.column,
                           std::move(finding.message),
                           std::move(finding.remediation),
                           warning};
        (warning ? result.warnings : result.faults).push_back(std::move(fault));
    }
    result.applied_exceptions = reply.applied_exceptions;
    result.cacheable = reply.cacheable;
    return result;
}

// Sends all payloads to the repository host in one call and turns its reply into one more result.
// Each error path records a failure and returns before the result is added, so a reply that was
// rejected, or whose exceptions failed, shows no findings.
void run_repository_host(RunState& state, const std::vector<std::string>& host_arguments, bool warn,
                         bool settings_cache_enabled) {
    // The structured targets were added first and the Python ones after them. Sorting by name
    // makes the payload independent of which step supplied a target.
    std::stable_sort(state.payload_targets.begin(), state.payload_targets.end(),
                     [](const RepositoryTargetPayload& left, const RepositoryTargetPayload& right) {
                         return left.name < right.name;
                     });
    std::set<std::string> names;
    for (const RepositoryTargetPayload& target : state.payload_targets) names.insert(target.name);
    // --no-cache wins over --cache, and the settings decide only when neither is given. The caller
    // may have added --no-cache itself because one target has its cache off, and that also
    // overrides the settings here.
    const bool cache_enabled = has_argument(host_arguments, "--no-cache") ? false
                               : has_argument(host_arguments, "--cache")  ? true
                                                                          : settings_cache_enabled;
    auto reply = hosts::run_repository_custom_rule_host([&](support::json::SplicedText& out) {
        write_repository_custom_rule_payload(out.text, warn, cache_enabled, state.payload_targets);
    });
    if (!reply) return state.fail(std::move(reply.error()));
    // The reply is checked against the names just sent, before its counters, codes or findings are
    // used.
    if (auto validated = validate_repository_custom_rule_response(*reply, names); !validated)
        return state.fail(std::move(validated.error()));
    // Counters of a reply that failed its checks never reach the statistics.
    if (reply->cache) add_stats(state.stats, *reply->cache);
    // Copied now, because the next step moves the reply away.
    std::set<std::string> tier_codes(reply->blocking_codes.begin(), reply->blocking_codes.end());
    tier_codes.insert(reply->warning_codes.begin(), reply->warning_codes.end());
    model::CheckResult result = repository_result(std::move(*reply));
    // The exceptions come from the repository rules configuration, not from a target. When none is
    // found the findings stand as they are. Its directory serves as repository root, and the
    // prefix is empty because these findings belong to no single target.
    auto loaded = configuration::load_repository_rules_configuration(std::filesystem::path("."));
    if (!loaded) return state.fail(std::move(loaded.error()));
    if (*loaded) {
        if (auto applied = apply_custom_rule_exceptions(result, (*loaded)->configuration, (*loaded)->path.parent_path(),
                                                        "", tier_codes, warn);
            !applied)
            return state.fail(std::move(applied.error()));
    }
    state.results.push_back(std::move(result));
}

}  // namespace

RepositoryCheckPlan plan_repository_check(const std::vector<std::string>& arguments,
                                          const std::vector<configuration::LoadedConfiguration>& targets,
                                          const std::optional<configuration::RepositoryCheckSettings>& settings) {
    // Decides from the configurations alone which step covers which target; nothing is run or read
    // here.
    RepositoryCheckPlan plan;
    plan.repository_rules = repository_rules_active(settings, has_argument(arguments, "--warn"));
    for (const auto& loaded : targets) {
        const configuration::Configuration& configuration = loaded.configuration;
        // An unnamed target can switch the custom-check host on, but only named ones enter the
        // lists below. The name list takes in every named Python target, even one without custom
        // rules, and is filled whether or not the host will run, so it must be read together with
        // the flag.
        if (has_python_custom_rules(configuration)) plan.python_custom_rules = true;
        if (configuration.target_name && runs_custom_rules_in_engine(configuration))
            plan.custom_check_names.push_back(*configuration.target_name);
    }
    // A second pass, because the last target may be the one that sets `python_custom_rules`. Take
    // two named Python targets of which only the second has custom rules: both go to the host and
    // neither to the structured step. If neither has any, both go to the structured step.
    for (const auto& loaded : targets) {
        const configuration::Configuration& configuration = loaded.configuration;
        if (!configuration.target_name) continue;
        if (!runs_custom_rules_in_engine(configuration) || !plan.python_custom_rules)
            plan.structured_names.insert(*configuration.target_name);
    }
    return plan;
}

std::optional<model::CommandOutcome> run_repository_checks(
    const std::vector<std::string>& arguments, const std::vector<configuration::LoadedConfiguration>& targets,
    const std::optional<configuration::RepositoryCheckSettings>& settings, bool* cleanup_needed) {
    const RepositoryCheckPlan plan = plan_repository_check(arguments, targets, settings);
    const bool repository_rules = plan.repository_rules;
    const bool python_custom_rules = plan.python_custom_rules;
    const std::vector<std::string>& custom_check_names = plan.custom_check_names;
    const std::set<std::string>& structured_names = plan.structured_names;
    // Leaves before any argument is parsed, so the ordinary check starts from an untouched state.
    if (!repository_rules && !python_custom_rules) return std::nullopt;

    std::vector<std::string> host_arguments = arguments;
    const bool cache_switch = has_argument(arguments, "--no-cache") || has_argument(arguments, "--cache");
    const bool some_cache_off = std::any_of(targets.begin(), targets.end(),
                                            [](const auto& loaded) { return !loaded.configuration.cache.enabled; });
    // One target with its cache off turns the cache off for every step, unless the command line
    // already decides. With three targets, one of them disabled and no switch given, all steps
    // receive --no-cache.
    if (!cache_switch && some_cache_off) host_arguments.emplace_back("--no-cache");

    auto options = reporting::parse_check_options_with_color(host_arguments);
    if (!options) return model::CommandOutcome{"", options.error() + "\n", 2};
    RunState state;
    state.show_stats = options->cache_stats;
    // First values from the command line; the structured step, when it runs, replaces both with
    // its own.
    bool use_color = options->use_color;
    bool show_warnings = options->warn;

    // Positional paths name a few files of the targets: the report reads
    // those itself, and the clean-up is always needed. A run that may use
    // the cache reads the sources first for its identity: a walk beside
    // that would only hold the host's start back, and it hands them on.
    std::optional<ReadSources> hosted_sources;
    // Its task writes `hosted_sources`, so nothing may touch that variable between the start of
    // the task and the wait. It is declared after the variable and so is destroyed before it.
    tbb::task_group reading_sources;
    const auto check_options = reporting::parse_check_options(host_arguments);
    const bool walks_beside_host =
        python_custom_rules && check_options && check_options->paths.empty() && check_options->cache == false;
    if (walks_beside_host)
        reading_sources.run(
            [&] { hosted_sources = read_hosted_sources(targets, custom_check_names, repository_base(targets)); });
    if (python_custom_rules) {
        // While the background walk runs it is the only writer of `hosted_sources`, so the host
        // call gets a null pointer. Otherwise it gets the address and may fill in the sources
        // itself.
        auto reply = run_cached_custom_check_host(host_arguments, custom_check_names,
                                                  hosts::announced_custom_check_rules(targets, custom_check_names),
                                                  walks_beside_host ? nullptr : &hosted_sources);
        // Waited for on the failure path too, before the reply is looked at. No task is started
        // after this point, so the later waits return at once.
        reading_sources.wait();
        if (!reply) {
            state.fail(std::move(reply.error()));
        } else {
            if (reply->show_cache_stats) state.show_stats = true;
            // Taken before the results are appended: it marks where this host's results begin,
            // which the matching by position depends on.
            const std::size_t first_result = state.results.size();
            std::move(reply->results.begin(), reply->results.end(), std::back_inserter(state.results));
            apply_python_custom_exceptions(state, first_result, targets, custom_check_names, repository_base(targets),
                                           show_warnings);
            if (reply->cache) state.stats = reply->cache;
            std::move(reply->messages.begin(), reply->messages.end(), std::back_inserter(state.messages));
            // A reply may carry results and an error together. The results stay and are rendered,
            // and the run still ends with exit code 2.
            if (reply->error) state.fail(std::move(*reply->error));
        }
    }

    std::filesystem::path base = repository_base(targets);
    if (!structured_names.empty()) {
        // The last argument asks for repository payloads, which are only worth collecting when the
        // repository host will be called.
        auto structured = run_structured_check_cache(host_arguments, structured_names, repository_rules);
        if (!structured) {
            state.fail(std::move(structured.error()));
        } else {
            // The structured step's root takes the place of the one derived from the first target,
            // and the report is rendered against it.
            base = structured->root;
            use_color = structured->use_color;
            show_warnings = structured->warn;
            std::move(structured->results.begin(), structured->results.end(), std::back_inserter(state.results));
            if (structured->cache_stats) add_stats(state.stats, *structured->cache_stats);
            std::move(structured->notes.begin(), structured->notes.end(), std::back_inserter(state.messages));
            std::move(structured->repository_targets.begin(), structured->repository_targets.end(),
                      std::back_inserter(state.payload_targets));
        }
    }

    if (repository_rules) {
        // Only Python targets the host covered need this. When the host did not run, they were in
        // `structured_names` and their payloads have already arrived.
        if (python_custom_rules && !custom_check_names.empty()) {
            auto payloads = python_target_payloads(host_arguments, custom_check_names);
            if (!payloads) {
                state.fail(std::move(payloads.error()));
            } else {
                std::move(payloads->begin(), payloads->end(), std::back_inserter(state.payload_targets));
            }
        }
        // A failed step may have left targets out of the payload, so the host is not called on a
        // partial set. `settings` can be dereferenced because `repository_rules` is true only when
        // it holds a value.
        if (!state.failed) run_repository_host(state, host_arguments, options->warn, settings->cache_enabled);
    }

    model::CommandOutcome outcome;
    // A clean run without results still gets its summary. A failed run gets one only when there
    // are results to show, and otherwise leaves standard output empty.
    const bool render = !state.failed || !state.results.empty();
    bool has_faults = false;
    if (render) {
        reading_sources.wait();
        // Consumes the results. The source texts are passed when they were read earlier, or null
        // when there are none.
        auto summary = reporting::render_check_summary(std::move(state.results), base, use_color, show_warnings,
                                                       hosted_sources ? &hosted_sources->texts : nullptr);
        outcome.stdout_text = std::move(summary.text);
        has_faults = summary.has_faults;
    }
    // Failure outranks findings: a run with faults and one failed step ends with 2, faults alone
    // give 1, and warnings count only as far as the summary reports them as faults.
    outcome.exit_code = state.failed ? 2 : (has_faults ? 1 : 0);
    reading_sources.wait();
    // Every target must be one the host analysed; the repository host's
    // payloads are no walk of this process's.
    if (cleanup_needed != nullptr && !repository_rules && hosted_sources && hosted_sources->bytecode_free &&
        custom_check_names.size() == targets.size())
        *cleanup_needed = false;
    // Moves the sources away, so the summary and the bytecode test above, which both read them,
    // have to come first.
    support::drop_at_process_end(std::move(hosted_sources));
    // Needs both the request to show statistics and at least one step that reported counters.
    if (state.show_stats && state.stats) outcome.stderr_text += model::cache_stats_line(*state.stats) + "\n";
    for (const std::string& message : state.messages) outcome.stderr_text += message + "\n";
    return outcome;
}

namespace {

namespace json = support::json;

// A member's text written apart, and where the record leaves room for it.
struct WrittenPart {
    // Shared so that the output can hold on to the text after this part, a local of the writer
    // callback, is gone.
    std::shared_ptr<std::string> text = std::make_shared<std::string>();
    std::size_t at = 0;
};

struct WrittenPartKind {
    // Writes no value: it only notes how long the record is when the member's turn comes. That
    // offset is where the text written apart is inserted later.
    static void write(json::TextWriter& writer, WrittenPart* part) { part->at = writer.out().size(); }
};

// What the hosted check hands the companion: its results and its targets
// written apart, beside each other, and joined to the rest of the record
// as they stand; the targets' facts are released as they are written.
struct HostedCheckOutput {
    // Borrowed pointers, needed only while the record is being written.
    StructuredCheckOutcome* outcome;
    WrittenPart* results;
    WrittenPart* targets;
};

WrittenPart* output_results(const HostedCheckOutput& output) { return output.results; }
WrittenPart* output_targets(const HostedCheckOutput& output) { return output.targets; }
const std::optional<model::CheckCacheStats>& output_cache(const HostedCheckOutput& output) {
    return output.outcome->cache_stats;
}
const std::vector<std::string>& output_messages(const HostedCheckOutput& output) { return output.outcome->notes; }

// "results" has to stay ahead of "targets": the record is later cut at the two offsets in that
// order, and the length of the middle piece is their difference.
constexpr auto kHostedCheckOutputFields = json::record_table<HostedCheckOutput>({
    json::computed<HostedCheckOutput, output_results, WrittenPartKind>("results"),
    json::computed<HostedCheckOutput, output_targets, WrittenPartKind>("targets"),
    json::computed<HostedCheckOutput, output_cache, json::OptionalKind<model::CacheStatsKind>>("cache"),
    json::computed<HostedCheckOutput, output_messages>("messages"),
});

}  // namespace

model::CommandOutcome run_hosted_check(const std::vector<std::string>& arguments,
                                       const std::optional<std::vector<std::string>>& target_names,
                                       bool& cleanup_needed) {
    // No list and an empty list differ: the first passes no restriction on, the second a set that
    // names no target.
    std::optional<std::set<std::string>> names;
    if (target_names) names.emplace(target_names->begin(), target_names->end());
    support::PieceText out;
    // The callback fills `out` while the outcome is still alive, and it is not called when the
    // check fails.
    auto outcome = run_hosted_native_check(arguments, names, [&out](StructuredCheckOutcome& done) {
        WrittenPart results, targets;
        // One result a line: the host passes on the results its rules add
        // nothing to without decoding them.
        tbb::task_group writing;
        // The results are written on a worker and the targets on this thread. Each has its own
        // string, so the two need no lock.
        writing.run([&] {
            json::TextWriter writer(*results.text);
            json::FramedListKind<model::CheckResultKind>::write(writer, done.results);
        });
        json::TextWriter writer(*targets.text);
        FramedRepositoryTargetsKind::write(writer, &done.repository_targets);
        // The worker uses `results` and `done` by reference, and its text must be complete before
        // it is joined to the output.
        writing.wait();
        std::string record;
        json::write_record(record, kHostedCheckOutputFields, HostedCheckOutput{&done, &results, &targets});
        const std::string_view rest = record;
        // If the record is written without spaces it starts with {"results":,"targets":, so the
        // offsets are 11 and 22. The pieces are then bytes 0 to 11, the results, bytes 11 to 22,
        // the targets, and the rest from byte 22.
        out += rest.substr(0, results.at);
        out.append_shared(results.text, *results.text);
        out += rest.substr(results.at, targets.at - results.at);
        out.append_shared(targets.text, *targets.text);
        out += rest.substr(targets.at);
        out += '\n';
    });
    if (!outcome) return {"", outcome.error() + "\n", 2};
    // Set in both directions on success; after an error the caller's value stands.
    cleanup_needed = !outcome->bytecode_free;
    support::drop_at_process_end(std::move(*outcome));
    // The exit code is 0 even when there are faults, since they travel inside the record and the
    // reader judges them.
    return {std::move(out), "", 0};
}

}  // namespace quorv::check
