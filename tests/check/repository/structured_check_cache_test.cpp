/*
 * Runs the structured check against a small repository on disk and reads its cache statistics to
 * see what was replayed, recomputed or published. Unreadable records are planted under the key the
 * run will look up, so each rerun has to recompute and overwrite them. A last case blocks the
 * cache directory and expects the check to succeed with a note.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/cache/check_cache.hpp"
#include "check/driver_fixture.hpp"
#include "check/preparation/prepared_check.hpp"
#include "check/repository/structured_check_cache.hpp"
#include "reporting/check_options.hpp"

namespace quorv::check {
namespace {

using testing::FixtureRepository;
using testing::WorkingDirectory;

// Shared by the planted record and the real run: different arguments or targets could give another
// identity, and the planted record would not be found.
const std::vector<std::string> arguments{"--no-color"};
const std::set<std::string> app{"app"};

void write_repository(const FixtureRepository& repository) {
    repository.write("quorv.toml", "[targets.app]\nanalyzer = \"python\"\nroots = [\"app\"]\nselect = [\"QF\"]\n");
    repository.write("app/__init__.py", "");
    repository.write("app/models.py", "import os\n");
}

// Stores `output` under the identity the structured run without repository
// rules uses for the current inputs.
void store_structured_record(const FixtureRepository& repository, std::string output) {
    WorkingDirectory inside(repository.root());
    auto options = reporting::parse_check_options(arguments);
    ASSERT_TRUE(options) << options.error();
    auto prepared = prepare_check_targets(*options, app);
    ASSERT_TRUE(prepared) << prepared.error();
    // The key is the prepared identity plus a suffix that must match the one the run uses. With
    // another key the run would miss for the wrong reason and still appear to pass.
    const cache::CachedOutput record{prepared->identity + "-structured-check-v1", std::move(output), 0,
                                     prepared->source_files.size()};
    ASSERT_TRUE(cache::store_check_cache(prepared->repository_root, record, prepared->source_files, false));
}

support::Result<StructuredCheckOutcome> run(const FixtureRepository& repository) {
    WorkingDirectory inside(repository.root());
    return run_structured_check_cache(arguments, app, false);
}

TEST(StructuredCheckCacheTest, AStoredRecordThatDoesNotReadBackIsAMissAndIsReplaced) {
    FixtureRepository repository;
    write_repository(repository);
    auto fresh = run(repository);
    ASSERT_TRUE(fresh) << fresh.error();
    ASSERT_TRUE(fresh->cache_stats);
    // The first run starts without a cache, so its misses give the file count that later runs are
    // measured against.
    const std::uint64_t files = fresh->cache_stats->misses;
    ASSERT_GT(files, 0u);
    EXPECT_EQ(*fresh->cache_stats, (model::CheckCacheStats{.misses = files, .writes = files}));

    // Three ways to fail reading: no JSON at all, a required field absent, and a target with an
    // unknown key.
    for (const char* output : {"not json", R"({"results":[]})", R"({"results":[],"repository_targets":[{"x":1}]})"}) {
        store_structured_record(repository, output);
        auto again = run(repository);
        ASSERT_TRUE(again) << output << ": " << again.error();
        EXPECT_EQ(*again->cache_stats, (model::CheckCacheStats{.misses = files, .writes = files})) << output;
        EXPECT_EQ(again->results, fresh->results) << output;
        EXPECT_TRUE(again->notes.empty()) << output;

        // A full set of hits shows that the preceding run replaced the bad record; a miss alone
        // would not.
        auto replayed = run(repository);
        ASSERT_TRUE(replayed) << output << ": " << replayed.error();
        EXPECT_EQ(*replayed->cache_stats, (model::CheckCacheStats{.hits = files})) << output;
        EXPECT_EQ(replayed->results, fresh->results) << output;
    }
}

TEST(StructuredCheckCacheTest, AFailedPublicationCountsNoWrites) {
    FixtureRepository repository;
    write_repository(repository);
    // A file where the cache directory belongs.
    repository.write(".quorv/cache", "");
    auto outcome = run(repository);
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_TRUE(outcome->cache_stats);
    const std::uint64_t files = outcome->cache_stats->misses;
    EXPECT_GT(files, 0u);
    EXPECT_EQ(outcome->cache_stats->writes, 0u);
    // The failed write appears as a single note, while the outcome itself still holds a result.
    EXPECT_EQ(outcome->notes, std::vector<std::string>{std::string(cache::cache_publication_failed_note)});
}

}  // namespace
}  // namespace quorv::check
