/*
 * Runs the native check of a set of targets and returns its results as data instead of a rendered
 * report, using a cache record when one fits. Both public entry points go through
 * `run_structured`, which prepares the targets, lets `run_prepared` answer from the cache or
 * analyse, and then releases the parses while an optional writer uses the outcome. A `PayloadKind`
 * decides which repository payloads go with the results and which cache identity the run has. The
 * payload must hold everything a later hit needs, because a hit skips the analysis.
 */
#include "check/repository/structured_check_cache.hpp"

#include <algorithm>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "check/cache/cached_check_run.hpp"
#include "check/cache/check_cache.hpp"
#include "check/driver/repository_query_answers.hpp"
#include "check/driver/target_analysis.hpp"
#include "model/analyzer.hpp"
#include "model/check_result_json.hpp"
#include "reporting/check_options.hpp"
#include "support/json_record_table.hpp"
#include "support/process_end.hpp"

namespace quorv::check {

namespace json = support::json;
using support::Result;

namespace {

// Both fields are needed, in either form; unknown keys are skipped.
constexpr json::FieldRow<StructuredCachePayload> payload_fields[] = {
    json::field<&StructuredCachePayload::results, json::ListKind<model::CheckResultKind>>("results"),
    json::field<&StructuredCachePayload::repository_targets, json::ListKind<RepositoryTargetKind>>(
        "repository_targets"),
};
constexpr auto kPayloadTable = json::record_table({"struct StructuredCachePayload"}, payload_fields);

// The driver builds the documents of Rust targets; a Python target's is its
// sources as the repository rules see them.
void add_python_repository_facts(std::vector<analysis::PreparedTarget>& targets) {
    // Facts that are already there are kept; only targets whose custom rules run in the engine get
    // them built here.
    for (analysis::PreparedTarget& target : targets)
        if (model::analyzer_descriptor(target.configuration.analyzer).engine_custom_rules && !target.facts)
            target.facts = build_python_repository_facts(target.configuration.analyzer, target.source_files);
}

}  // namespace

// A result that does not say whether it is cacheable counts as cacheable, and so does an empty
// list.
bool all_results_cacheable(const std::vector<model::CheckResult>& results) {
    return std::all_of(results.begin(), results.end(),
                       [](const model::CheckResult& result) { return result.cacheable.value_or(true); });
}

// Warnings do not count, so a record with warnings alone is stored with exit code 0.
bool any_result_has_faults(const std::vector<model::CheckResult>& results) {
    return std::any_of(results.begin(), results.end(),
                       [](const model::CheckResult& result) { return !result.faults.empty(); });
}

std::string serialize_structured_cache_payload(const StructuredCachePayload& payload) {
    std::string out;
    json::write_record(out, kPayloadTable, payload);
    return out;
}

Result<StructuredCachePayload> deserialize_structured_cache_payload(std::string_view text) {
    json::Cursor cursor(text);
    StructuredCachePayload payload;
    if (auto read = json::read_record(cursor, kPayloadTable, payload); !read) return std::unexpected(read.error());
    // Text left over after the record is an error, so a record with something appended is refused
    // instead of read in part.
    if (auto end = cursor.finish(); !end) return std::unexpected(end.error());
    return payload;
}

namespace {

// None carries no payloads, Repository collects them through a call that may fail, and Hosted
// builds them here and admits unnamed targets.
enum class PayloadKind { None, Repository, Hosted };

// The hosted check's targets may be the unnamed one; their payloads carry
// an empty name. Their facts are moved in: nothing reads them after.
std::vector<RepositoryTargetPayload> hosted_target_payloads(std::vector<analysis::PreparedTarget>& targets) {
    std::vector<RepositoryTargetPayload> payloads;
    payloads.reserve(targets.size());
    for (analysis::PreparedTarget& target : targets) {
        const configuration::Configuration& configuration = target.configuration;
        std::vector<std::string> ownership_roots = collect_target_ownership_roots(target);
        json::Value facts = target.facts ? std::move(*target.facts) : json::Value();
        // A moved-from optional still counts as filled, so it is cleared to show that the target
        // has no facts any more.
        target.facts.reset();
        payloads.push_back({configuration.target_name.value_or(""), configuration.analyzer, configuration.root,
                            std::move(ownership_roots), std::move(facts),
                            collect_custom_rule_subjects(target.source_files, configuration.analyzer)});
    }
    return payloads;
}

// Each kind has its own suffix because their records differ in content. With a shared one, a
// Repository run could hit a record stored without payloads and pass none on.
std::string_view identity_suffix(PayloadKind kind) {
    switch (kind) {
        case PayloadKind::None: return "-structured-check-v1";
        case PayloadKind::Repository: return "-structured-check-repository-v1";
        case PayloadKind::Hosted: return "-hosted-check-v1";
    }
    return "";
}

Result<StructuredCheckOutcome> run_prepared(PreparedCheck& check, const reporting::CheckOptions& options,
                                            PayloadKind kind) {
    const bool repository_rules = kind != PayloadKind::None;
    // Must come before the cache is read. The store further down uses the same identity, so a
    // later run of the same kind finds the record.
    check.identity += identity_suffix(kind);
    // The counters count source files, not targets. For 40 files a hit gives 40 hits, a stored
    // miss 40 misses and 40 writes, a miss that could not be stored 40 misses and 0 writes, and an
    // uncacheable run 40 non-cacheable.
    const std::uint64_t file_count = check.source_files.size();

    StructuredCheckOutcome outcome;
    outcome.root = check.repository_root;
    outcome.use_color = check.use_color;
    outcome.warn = options.warn;

    if (check.cache_enabled) {
        // A record that does not read back is treated as any other miss.
        if (auto record = cache::read_check_cache(check.repository_root, check.identity, check.source_files, false))
            if (auto payload = deserialize_structured_cache_payload(record->output.str())) {
                outcome.cache_stats = model::CheckCacheStats{.hits = file_count};
                outcome.results = std::move(payload->results);
                outcome.repository_targets = std::move(payload->repository_targets);
                return outcome;
            }
    }

    TargetAnalysisOptions analysis_options;
    analysis_options.show_warnings = options.warn;
    analysis_options.collect_facts = repository_rules;
    analysis_options.positional_paths = !options.paths.empty();
    analysis_options.answer_queries = answer_repository_queries;
    auto checks = run_target_checks(check.targets, analysis_options);
    if (!checks) return std::unexpected(std::move(checks.error()));
    // Has to run after the checks and before either payload is collected, since both take the
    // facts from the targets.
    if (repository_rules) add_python_repository_facts(check.targets);
    // Empties the facts of the targets, so nothing after this may read them there.
    if (kind == PayloadKind::Hosted) outcome.repository_targets = hosted_target_payloads(check.targets);
    if (kind == PayloadKind::Repository) {
        auto targets = collect_repository_target_facts(check.targets);
        if (!targets) return std::unexpected(std::move(targets.error()));
        outcome.repository_targets = std::move(*targets);
    }
    outcome.results = std::move(checks->results);

    // With the cache off the outcome has neither counters nor notes, so the caller adds nothing to
    // its statistics.
    if (!check.cache_enabled) return outcome;
    // This record has no place for the files custom rules read beside the
    // sources, so a run that read some is not stored.
    if (!checks->rule_reads.empty() && all_results_cacheable(outcome.results))
        checks->non_cacheable_notes.push_back(std::string(cache_disabled_prefix) +
                                              std::string(custom_rules_non_cacheable_cause));
    if (!all_results_cacheable(outcome.results) || !checks->rule_reads.empty()) {
        outcome.notes.insert(outcome.notes.end(), checks->non_cacheable_notes.begin(),
                             checks->non_cacheable_notes.end());
        outcome.cache_stats = model::CheckCacheStats{.non_cacheable = file_count};
        return outcome;
    }
    // The results and payloads are copied into the record, because the caller still needs those in
    // `outcome`.
    const cache::CachedOutput record{
        check.identity,
        serialize_structured_cache_payload({outcome.results, outcome.repository_targets}),
        any_result_has_faults(outcome.results) ? 1 : 0,
        file_count,
    };
    // Only a committed publication counts as writes.
    const bool stored = cache::store_check_cache(check.repository_root, record, check.source_files, false);
    // A record that could not be stored costs only a note and the write count; the results are
    // returned as usual.
    if (!stored) outcome.notes.emplace_back(cache::cache_publication_failed_note);
    outcome.cache_stats = model::CheckCacheStats{.misses = file_count, .writes = stored ? file_count : 0};
    return outcome;
}

Result<StructuredCheckOutcome> run_structured(const std::vector<std::string>& arguments,
                                              const std::optional<std::set<std::string>>& native_targets,
                                              PayloadKind kind, const OutcomeWriter& write = {}) {
    auto options = reporting::parse_check_options(arguments);
    if (!options) return std::unexpected(options.error());
    auto prepared = prepare_check_targets(*options, native_targets);
    if (!prepared) return std::unexpected(prepared.error());
    auto outcome = run_prepared(*prepared, *options, kind);
    // Read here because the targets are moved away below. One target with bytecode is enough to
    // make the flag false, and a cache hit gets the flag too, as it comes from the preparation.
    if (outcome)
        outcome->bytecode_free =
            std::all_of(prepared->targets.begin(), prepared->targets.end(),
                        [](const analysis::PreparedTarget& target) { return target.bytecode_free; });
    // The outcome needs none of the sources: their parses are released on
    // the workers while it is written, the rest left for the process's end
    // rather than taken apart one by one.
    tbb::task_group releasing;
    releasing.run([&] { cache::release_analyses(prepared->targets); });
    // Isolated: a wait inside the writing would otherwise take up the
    // release, and the writing would end only with it.
    if (outcome && write) tbb::this_task_arena::isolate([&] { write(*outcome); });
    // The release still works on the targets, so it has to finish before they are moved out.
    releasing.wait();
    support::drop_at_process_end(std::move(prepared->targets));
    return outcome;
}

}  // namespace

// Passes no writer: the caller receives the outcome and merges it with other results.
Result<StructuredCheckOutcome> run_structured_check_cache(const std::vector<std::string>& arguments,
                                                          const std::set<std::string>& native_targets,
                                                          bool repository_rules) {
    return run_structured(arguments, native_targets, repository_rules ? PayloadKind::Repository : PayloadKind::None);
}

// `write` is called once, before this returns, and only for a successful outcome. It may take
// parts out of the outcome, so the caller should not count on finding them in the returned one.
Result<StructuredCheckOutcome> run_hosted_native_check(const std::vector<std::string>& arguments,
                                                       const std::optional<std::set<std::string>>& target_names,
                                                       const OutcomeWriter& write) {
    return run_structured(arguments, target_names, PayloadKind::Hosted, write);
}

}  // namespace quorv::check
