#pragma once

// The cache's part of the native check run: replay a stored report of an
// identical run, or render the report of a fresh one and publish it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "check/cache/check_cache.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/preparation/prepared_check.hpp"
#include "model/check_result.hpp"
#include "model/command_outcome.hpp"
#include "reporting/check_options.hpp"
#include "reporting/check_report.hpp"
#include "support/result.hpp"

namespace quorv::check::cache {

// The cache database of the repository whose configuration is at
// `configuration_path`, opened for a run's lookups before its sources are
// read: opening it and reading back its log cost about as much as reading
// a small tree, so a worker does it while the tree is read.
struct OpenedCheckCache {
    std::filesystem::path repository_root;
    std::optional<CheckCacheReader> reader;
};
OpenedCheckCache open_check_cache(const std::filesystem::path& configuration_path);

// The stored report of an identical run, or nothing when the check must run.
// Never fails and never writes. The lookups use `opened` when it was opened
// for the run's repository, and open it for that repository otherwise: the
// caller keeps it open until the run's publication has opened its own
// connection, since the last connection of a process to close gives up the
// log's index, and the next one to open reads the whole log back to rebuild
// it.
std::optional<model::CommandOutcome> replay_cached_check_output(const PreparedCheck& check,
                                                                const reporting::CheckOptions& options,
                                                                std::optional<OpenedCheckCache>& opened);

// The texts of the prepared sources by absolute path, as the report looks
// them up.
reporting::HeldTexts held_source_texts(const PreparedCheck& check);

// Releases the targets' parsed sources on the workers; their texts stay.
void release_analyses(std::vector<analysis::PreparedTarget>& targets);

// Renders the report of the analysed targets' results, publishes it when
// the cache is on and every result allows it, and adds the cache notes and
// statistics. Cache problems never fail the run. The publication uses
// `connection` when one was opened for it.
model::CommandOutcome report_check_with_cache(PreparedCheck check, const reporting::CheckOptions& options,
                                              TargetChecks checks,
                                              std::optional<CachePublicationConnection> connection = std::nullopt);

// The connection a run that analyses publishes on, opened on a worker from
// now on, where the run found a database to publish into: opened beside the
// analysis, with the stored chunks read, it costs the run nothing. `take`
// waits for it; `check` must stay in place until then.
class PublicationOpening {
public:
    PublicationOpening(const PreparedCheck& check, const std::optional<OpenedCheckCache>& opened);
    ~PublicationOpening();
    PublicationOpening(const PublicationOpening&) = delete;
    PublicationOpening& operator=(const PublicationOpening&) = delete;

    std::optional<CachePublicationConnection> take();

private:
    tbb::task_group opening_;
    std::optional<CachePublicationConnection> connection_;
};

}  // namespace quorv::check::cache
