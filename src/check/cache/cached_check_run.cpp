#include "check/cache/cached_check_run.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "check/cache/check_cache.hpp"
#include "check/cache/rule_reads.hpp"
#include "check/cache/source_cache_files.hpp"
#include "check/preparation/skills_note.hpp"
#include "model/cache_stats.hpp"
#include "reporting/check_report.hpp"
#include "support/process_end.hpp"

namespace quorv::check::cache {
namespace {

void append_line(std::string& text, std::string_view line) {
    text += line;
    text += '\n';
}

void append_stats(std::string& text, const model::CheckCacheStats& stats) {
    append_line(text, model::cache_stats_line(stats));
}

bool all_cacheable(const std::vector<model::CheckResult>& results) {
    return std::all_of(results.begin(), results.end(),
                       [](const model::CheckResult& result) { return result.cacheable.value_or(true); });
}

// A check ends with 0 or 1; a stored record claiming anything else was not
// written by a finished run, and replaying it would change the exit code.
bool is_replayable(const CachedOutput& record) { return record.exit_code == 0 || record.exit_code == 1; }

// Publishes the finished report and says how that went on standard error.
// The record borrows the report's pieces and hands them back.
void publish(const PreparedCheck& check, const reporting::CheckOptions& options, bool cacheable,
             const TargetChecks& checks, std::span<const CacheFile> files,
             std::optional<CheckCachePublication>& publication, model::CommandOutcome& outcome,
             std::string& stderr_text) {
    const std::uint64_t file_count = check.source_files.size();
    if (!cacheable) {
        for (const std::string& note : checks.non_cacheable_notes) append_line(stderr_text, note);
        if (options.cache_stats) append_stats(stderr_text, {.non_cacheable = file_count});
        return;
    }
    CachedOutput record{check.identity, std::move(outcome.stdout_text), outcome.exit_code, files.size()};
    // The reads after the report (whose publication holds the write lock):
    // a report whose reads went unrecorded is never found.
    const bool stored =
        publication->finish(record) &&
        (checks.rule_reads.empty() || record_rule_reads(check.repository_root, check.identity, check.source_files,
                                                        checks.rule_reads, check.use_color));
    outcome.stdout_text = std::move(record.output);
    if (!stored) {
        append_line(stderr_text, cache_publication_failed_note);
        return;
    }
    if (options.cache_stats) append_stats(stderr_text, {.misses = file_count, .writes = file_count});
}

}  // namespace

// The report quotes lines of the sources the check read already.
reporting::HeldTexts held_source_texts(const PreparedCheck& check) {
    std::vector<const analysis::SourceFile*> sources;
    for (const analysis::PreparedTarget& target : check.targets)
        for (const analysis::SourceFile& source : target.source_files) sources.push_back(&source);
    // The paths are joined on the workers; joined one by one, ahead of the
    // report, they were a serial stretch. The first of a repeated path stays.
    std::vector<std::string> paths(sources.size());
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t index) {
        paths[index] = (check.repository_root / sources[index]->repository_path).native();
    });
    reporting::HeldTexts texts;
    texts.reserve(sources.size());
    for (std::size_t index = 0; index < sources.size(); ++index)
        texts.try_emplace(std::move(paths[index]), sources[index]->contents);
    return texts;
}

// A report needs none of the parsed sources: released on the workers while
// it is built, or before, it is carved from the memory they held as it is
// freed, and the peak stays that of the analysis. (Handing the freed pages
// back to the system first cost more time than the few megabytes it saved.)
void release_analyses(std::vector<analysis::PreparedTarget>& targets) {
    for (analysis::PreparedTarget& target : targets) {
        std::vector<analysis::SourceFile>& sources = target.source_files;
        tbb::parallel_for(std::size_t{0}, sources.size(),
                          [&](std::size_t index) { sources[index].analysis = analysis::NotAnalysed{}; });
    }
}

OpenedCheckCache open_check_cache(const std::filesystem::path& configuration_path) {
    // The root the preparation gives the run: only a run of that root uses
    // the connection.
    std::error_code error;
    OpenedCheckCache opened{std::filesystem::canonical(configuration_path.parent_path(), error), std::nullopt};
    if (!error) opened.reader = CheckCacheReader::open(opened.repository_root);
    return opened;
}

std::optional<model::CommandOutcome> replay_cached_check_output(const PreparedCheck& check,
                                                                const reporting::CheckOptions& options,
                                                                std::optional<OpenedCheckCache>& opened) {
    if (!check.cache_enabled) return std::nullopt;
    if (!opened || opened->repository_root != check.repository_root)
        opened = OpenedCheckCache{check.repository_root, CheckCacheReader::open(check.repository_root)};
    std::optional<CheckCacheReader>& reader = opened->reader;
    if (!reader) return std::nullopt;
    const auto files =
        files_with_recorded_reads(*reader, check.repository_root, check.identity, check.source_files, check.use_color);
    if (!files) return std::nullopt;
    auto record = reader->read(check.identity, *files, check.use_color);
    if (!record || !is_replayable(*record)) return std::nullopt;
    std::string skills_note = take_skills_note(check);
    model::CommandOutcome outcome{std::move(record->output), "", record->exit_code};
    if (options.cache_stats) append_stats(outcome.stderr_text, {.hits = check.source_files.size()});
    outcome.stderr_text += skills_note;
    return outcome;
}

// Only where the lookup found a database: a run that turns out not to
// publish must create no database, and must leave a damaged one alone.
PublicationOpening::PublicationOpening(const PreparedCheck& check, const std::optional<OpenedCheckCache>& opened) {
    if (check.cache_enabled && opened && opened->reader && opened->repository_root == check.repository_root)
        opening_.run([this, &check] {
            connection_ = CachePublicationConnection::open(check.repository_root);
            connection_->empty_a_half_full_log();
            connection_->read_stored_chunks_ahead(check.source_files, check.use_color);
        });
}

PublicationOpening::~PublicationOpening() { opening_.wait(); }

std::optional<CachePublicationConnection> PublicationOpening::take() {
    opening_.wait();
    return std::move(connection_);
}

model::CommandOutcome report_check_with_cache(PreparedCheck check, const reporting::CheckOptions& options,
                                              TargetChecks checks,
                                              std::optional<CachePublicationConnection> connection) {
    // The report takes the results; publication needs only their verdicts.
    const bool cacheable = all_cacheable(checks.results);
    // A publication needs the report only at its end: it is begun beside it.
    std::optional<CheckCachePublication> publication;
    std::vector<CacheFile> files = check.source_files;
    files.insert(files.end(), checks.rule_reads.begin(), checks.rule_reads.end());
    tbb::task_group beside_report;
    beside_report.run([&] { release_analyses(check.targets); });
    if (check.cache_enabled && cacheable)
        beside_report.run([&] {
            if (!connection) connection = CachePublicationConnection::open(check.repository_root);
            publication = CheckCachePublication::begin(std::move(*connection), check.identity, files, check.use_color);
        });
    const reporting::HeldTexts held = held_source_texts(check);
    auto summary = reporting::render_check_summary(std::move(checks.results), check.repository_root, check.use_color,
                                                   options.warn, &held);
    beside_report.wait();
    model::CommandOutcome outcome{std::move(summary.text), take_skills_note(check), summary.has_faults ? 1 : 0};
    if (check.cache_enabled)
        publish(check, options, cacheable, checks, files, publication, outcome, outcome.stderr_text);
    support::drop_at_process_end(std::move(check.targets));
    // What the publication read of the stored report, thousands of rows
    // after a long one, is of no more use either.
    support::drop_at_process_end(std::move(publication));
    return outcome;
}

}  // namespace quorv::check::cache
