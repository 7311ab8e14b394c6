/*
 * Puts a result cache in front of the custom check host. `run_cached_custom_check_host` prepares
 * the targets, and `prepared_reply` looks up a record by identity and file list; a hit is answered
 * without starting the host, while a miss runs it and stores its results if they may be cached.
 * When the cache can't be used, because options don't parse, preparation fails or rule files can't
 * be discovered, the host is run directly and its reply returned unchanged.
 */
#include "check/repository/custom_check_results_cache.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "check/cache/cached_check_run.hpp"
#include "check/cache/check_cache.hpp"
#include "check/driver/analyzer_driver.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/preparation/custom_rule_inputs.hpp"
#include "check/preparation/prepared_check.hpp"
#include "check/repository/structured_check_cache.hpp"
#include "hosts/custom_check_host.hpp"
#include "reporting/check_options.hpp"

namespace quorv::check {

namespace {

// Added to the check's own identity to form the key for both the lookup and the store, so the two
// must go on using the same text.
constexpr std::string_view kIdentitySuffix = "-custom-check-results-v1";
constexpr std::string_view kRuleFileIdentity = "custom-rule-file-v1";

// The run's sources and every rule file of its targets: the native
// identity of a Python target leaves the rule files out, as its native
// rules never read them. Their file records make an edited rule file a
// miss, and keep these records apart from the native part's own.
std::optional<std::vector<cache::CacheFile>> results_files(const PreparedCheck& check) {
    std::vector<cache::CacheFile> files = check.source_files;
    for (const analysis::PreparedTarget& target : check.targets) {
        auto inputs = discover_custom_rule_inputs(check.repository_root, target.target_root, target.configuration);
        // Rule files that can't be discovered for even one target void the whole list: a partial
        // one could match a record that ignores an edited rule.
        if (!inputs) return std::nullopt;
        for (analysis::ProjectInput& input : *inputs)
            files.push_back({target.configuration.analyzer, target.configuration.target_name.value_or(""),
                             std::string(kRuleFileIdentity), std::move(input.repository_path), std::move(input.path),
                             std::move(input.digest)});
    }
    return files;
}

// Builds a reply in the shape the host would give. The protocol and version come from this
// program's constants, since only the results are taken from the payload, and every file counts as
// a hit.
hosts::HostedCheckResponse replayed_reply(std::vector<model::CheckResult> results, std::uint64_t file_count,
                                          bool cache_stats) {
    hosts::HostedCheckResponse reply;
    reply.protocol = hosts::kCustomCheckProtocol;
    reply.package_version = std::string(hosts::kRuntimeVersion);
    reply.results = std::move(results);
    reply.cache = model::CheckCacheStats{.hits = file_count};
    reply.show_cache_stats = cache_stats;
    return reply;
}

ReadSources read_sources(const PreparedCheck& check) {
    // The bytecode flag holds only if it holds for all targets; a single target that is not free
    // of bytecode clears it.
    return {cache::held_source_texts(check),
            std::all_of(check.targets.begin(), check.targets.end(),
                        [](const analysis::PreparedTarget& target) { return target.bytecode_free; })};
}

// The stored reply of the prepared targets, or the host's, stored.
template <class RunHost>
support::Result<hosts::HostedCheckResponse> prepared_reply(const PreparedCheck& check, bool cache_stats,
                                                           const RunHost& run_host) {
    const std::optional<std::vector<cache::CacheFile>> files = results_files(check);
    if (!files) return run_host();
    const std::string identity = check.identity + std::string(kIdentitySuffix);
    const std::uint64_t file_count = files->size();

    // A missing record and a payload that doesn't deserialize end alike: control falls through to
    // the host, and its results are then stored under the same identity.
    if (auto record = cache::read_check_cache(check.repository_root, identity, *files, false))
        if (auto payload = deserialize_structured_cache_payload(record->output.str()))
            return replayed_reply(std::move(payload->results), file_count, cache_stats);

    auto reply = run_host();
    // A failed run or a reply that carries an error is passed on before any store, so it can't be
    // replayed later.
    if (!reply || reply->error) return reply;
    if (!all_results_cacheable(reply->results)) {
        // The native part says why it was not stored; else the rules did.
        if (std::none_of(reply->messages.begin(), reply->messages.end(),
                         [](const std::string& message) { return message.starts_with(cache_disabled_prefix); }))
            reply->messages.push_back(std::string(cache_disabled_prefix) +
                                      std::string(custom_rules_non_cacheable_cause));
        // Counts the files as non-cacheable rather than as misses, and returns before the store,
        // so the next run asks the host again.
        reply->cache = model::CheckCacheStats{.non_cacheable = file_count};
        return reply;
    }
    // Only the results go into the payload; the reply's messages are not kept, so a replay shows
    // none. The status is 1 when any result has faults, else 0.
    const cache::CachedOutput record{identity, serialize_structured_cache_payload({reply->results, {}}),
                                     any_result_has_faults(reply->results) ? 1 : 0, file_count};
    // A failed store costs only the cache entry: the host's reply is still returned, with a note
    // added. For 12 files the statistics read 12 misses and 12 writes, or 0 writes after a
    // failure.
    const bool stored = cache::store_check_cache(check.repository_root, record, *files, false);
    if (!stored) reply->messages.emplace_back(cache::cache_publication_failed_note);
    reply->cache = model::CheckCacheStats{.misses = file_count, .writes = stored ? file_count : 0};
    return reply;
}

}  // namespace

// `read` may be null. It is filled only when targets were prepared with the cache enabled,
// whatever the reply then was; on the earlier returns it is left untouched, so a caller must allow
// for an empty value.
support::Result<hosts::HostedCheckResponse> run_cached_custom_check_host(const std::vector<std::string>& arguments,
                                                                         const std::vector<std::string>& target_names,
                                                                         const std::string& announced_rules,
                                                                         std::optional<ReadSources>* read) {
    const auto run_host = [&] { return hosts::run_custom_check_host(arguments, target_names, announced_rules); };
    auto options = reporting::parse_check_options(arguments);
    // Options that don't parse are not reported here; the host gets the same arguments and answers
    // for them.
    if (!options || options->cache == false) return run_host();
    // No names given stays an absent set, which is distinct from a set that is present but empty.
    std::optional<std::set<std::string>> names;
    if (!target_names.empty()) names.emplace(target_names.begin(), target_names.end());
    auto prepared = prepare_check_targets(*options, names);
    if (!prepared || !prepared->cache_enabled) return run_host();
    auto reply = prepared_reply(*prepared, options->cache_stats, run_host);
    // Taken once the host is done: nothing holds its start back.
    if (read != nullptr) *read = read_sources(*prepared);
    return reply;
}

}  // namespace quorv::check
