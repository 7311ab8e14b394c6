#include "check/cache/check_cache.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "check/cache/cache_database.hpp"
#include "check/cache/cache_keys.hpp"
#include "check/cache/output_chunks.hpp"
#include "check/cache/rule_reads.hpp"
#include "check/cache/sealed_record.hpp"
#include "support/block_compression.hpp"
#include "support/sha256.hpp"
#include "support/sqlite_database.hpp"
#include "support/temp_dir.hpp"

namespace quorv::check::cache {
namespace {

namespace fs = std::filesystem;

std::vector<CacheFile> file_list(std::string_view tag, int count = 2) {
    std::vector<CacheFile> files;
    for (int i = 0; i < count; ++i) {
        std::string path = fmt::format("src/{}_{}.py", tag, i);
        files.push_back(CacheFile{model::Analyzer::Python, "", "quorv-python-3.12-v1", path, path,
                                  std::string(64, static_cast<char>('a' + i))});
    }
    return files;
}

CachedOutput report(std::string identity, std::uint64_t file_count = 2) {
    return CachedOutput{std::move(identity), "report text\n", 1, file_count};
}

class CheckCacheTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
    const fs::path& root() const { return dir.path(); }
    fs::path db_path() const { return cache_database_path(root()); }

    Database connect() const {
        auto db = Database::open(db_path(), Database::Mode::ReadWriteCreate);
        EXPECT_TRUE(db) << db.error();
        return std::move(*db);
    }

    std::int64_t integer(std::string_view sql) const {
        Database db = connect();
        auto value = db.query_integer(sql);
        EXPECT_TRUE(value) << value.error();
        return value.value_or(-1);
    }

    std::vector<std::string> keys() const {
        Database db = connect();
        auto statement = db.prepare("SELECT key FROM records ORDER BY key");
        EXPECT_TRUE(statement);
        std::vector<std::string> found;
        while (statement->step().value_or(false)) found.push_back(statement->column_text(0));
        return found;
    }

    std::string data_of(std::string_view key) const {
        Database db = connect();
        auto statement = db.prepare("SELECT data FROM records WHERE key = ?");
        EXPECT_TRUE(statement && statement->bind_text(1, key));
        EXPECT_TRUE(statement->step().value_or(false)) << key;
        return std::string(statement->column_view(0));
    }

    // The header stored under `key`, which must be sound.
    CachedOutputHeader stored_header(std::string_view key) const {
        const std::string data = data_of(key);
        auto content = open_sealed_record(key, data);
        EXPECT_TRUE(content);
        auto header = deserialize_cached_output_header(content.value_or(""));
        EXPECT_TRUE(header) << (header ? "" : header.error());
        return header.value_or(CachedOutputHeader{});
    }

    // The row keys of the chunks of the output stored under `key`, in order.
    std::vector<std::string> chunk_keys(std::span<const CacheFile> files, bool color, std::string_view identity) const {
        const std::string ns = cache_namespace(files);
        std::vector<std::string> found;
        for (const CachedOutputChunk& chunk : stored_header(cache_output_key(ns, color, identity)).chunks)
            found.push_back(cache_chunk_prefix(ns, color) + chunk.name);
        return found;
    }

    void run(std::string_view sql, std::string_view key = {}, std::string_view data = {}) const {
        Database db = connect();
        auto statement = db.prepare(sql);
        ASSERT_TRUE(statement) << statement.error();
        if (!key.empty()) {
            ASSERT_TRUE(statement->bind_text(1, key));
        }
        if (!data.empty()) {
            ASSERT_TRUE(statement->bind_blob(2, data));
        }
        ASSERT_TRUE(statement->run());
    }
};

TEST_F(CheckCacheTest, FirstPublicationCreatesTheDatabaseAndALaterLookupHits) {
    auto files = file_list("a");
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false));
    EXPECT_FALSE(fs::exists(root() / ".quorv"));

    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));
    EXPECT_TRUE(fs::is_regular_file(db_path()));
    EXPECT_EQ(integer("PRAGMA application_id"), 0x514D564B);
    EXPECT_EQ(integer("PRAGMA user_version"), 6);
    EXPECT_EQ(integer("PRAGMA page_size"), 65536);
    Database db = connect();
    auto mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode && mode->step().value_or(false));
    EXPECT_EQ(mode->column_text(0), "wal");

    auto hit = read_check_cache(root(), "id1", files, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, report("id1"));
}

TEST_F(CheckCacheTest, EveryMismatchIsAMiss) {
    auto files = file_list("a");
    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));

    auto changed = files;
    changed[1].digest = std::string(64, 'f');
    EXPECT_FALSE(read_check_cache(root(), "id1", changed, false)) << "changed source";
    EXPECT_FALSE(read_check_cache(root(), "id1", files, true)) << "other colour";
    EXPECT_FALSE(read_check_cache(root(), "id2", files, false)) << "other identity";
    EXPECT_FALSE(read_check_cache(root(), "id1", file_list("a", 1), false)) << "other file list";

    // A record under the right key whose contents disagree, or that is corrupt.
    std::string key = cache_output_key(cache_namespace(files), false, "id1");
    const CachedOutputHeader original = stored_header(key);
    auto header = [&](std::string identity, std::uint64_t file_count) {
        CachedOutputHeader stored = original;
        stored.identity = std::move(identity);
        stored.file_count = file_count;
        return seal_record(key, serialize_cached_output_header(stored));
    };
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, header("id1", 3));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "other file count";
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, header("id9", 2));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "other stored identity";
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, seal_record(key, "{\"identity\":"));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "corrupt record";
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, serialize_cached_output_header(original));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "unsealed record";
    // Sealed, but promising a terabyte from its one row: a miss, not an allocation.
    CachedOutputHeader huge = original;
    huge.output_bytes = std::uint64_t{1} << 40;
    huge.chunks.front().bytes = huge.output_bytes;
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, seal_record(key, serialize_cached_output_header(huge)));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "oversized chunk";
    // Sealed, naming 10,000 chunks of the largest size (about 1 GB) of which one
    // row is stored: a miss once the rows run out, never memory for them all.
    CachedOutputHeader many = original;
    many.chunks.clear();
    for (std::size_t index = 0; index < 10'000; ++index)
        many.chunks.push_back({fmt::format("{:064x}", index), chunk_maximum_bytes});
    many.output_bytes = many.chunks.size() * chunk_maximum_bytes;
    run("UPDATE records SET data = ?2 WHERE key = ?1", key, seal_record(key, serialize_cached_output_header(many)));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "chunks not stored";
    // Nothing is removed on read: the header, its one chunk, two files.
    EXPECT_EQ(keys().size(), 4u);

    run("UPDATE records SET data = ?2 WHERE key = ?1", key, header("id1", 2));
    EXPECT_TRUE(read_check_cache(root(), "id1", files, false));
    run("DELETE FROM records WHERE key = ?", cache_file_key(cache_namespace(files), files[0]));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "missing file record";
}

// A report of many chunks, read in groups, comes back byte for byte; one
// damaged or swapped chunk anywhere in it, in the first group or a later
// one, checked among all the others, is a miss.
// A report short enough to be unpacked as its rows are read, and one long
// enough to stay packed until it is written: both miss on any damaged chunk.
TEST_F(CheckCacheTest, AManyChunkReportRoundTripsAndAnyDamagedChunkMisses) {
    auto files = file_list("a");
    for (const std::uint64_t length : {6 * chunk_maximum_bytes + 123, 70 * chunk_maximum_bytes + 123}) {
        SCOPED_TRACE(length);
        CachedOutput record = report("id1");
        record.output = {};
        for (std::size_t index = 0; record.output.size() < length; ++index)
            record.output += fmt::format("line {}\n", index);
        ASSERT_TRUE(store_check_cache(root(), record, files, false));
        auto hit = read_check_cache(root(), "id1", files, false);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->output, record.output);

        const std::vector<std::string> chunks = chunk_keys(files, false, "id1");
        ASSERT_GT(chunks.size(), length / chunk_maximum_bytes);
        const CachedOutputHeader header = stored_header(cache_output_key(cache_namespace(files), false, "id1"));
        for (const std::size_t damaged_index :
             {std::size_t{6}, std::min<std::size_t>(40, chunks.size() - 2), chunks.size() - 1}) {
            SCOPED_TRACE(damaged_index);
            const std::string& damaged_key = chunks[damaged_index];
            const std::string original = data_of(damaged_key);
            const std::string next = data_of(chunks[damaged_index == chunks.size() - 1 ? 0 : damaged_index + 1]);
            std::string damaged = original;
            damaged[damaged.size() / 2] ^= 1;
            run("UPDATE records SET data = ?2 WHERE key = ?1", damaged_key, damaged);
            EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "flipped bit";
            run("UPDATE records SET data = ?2 WHERE key = ?1", damaged_key, next);
            EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "another chunk's row";
            // Sealed anew, so only the stream itself can tell.
            const std::string resealed[] = {
                "not a block", support::compress_block("a full chunk it is not"),
                support::compress_block(std::string(header.chunks[damaged_index].bytes + 1, 'x'))};
            for (const std::string& stream : resealed) {
                run("UPDATE records SET data = ?2 WHERE key = ?1", damaged_key, seal_record(damaged_key, stream));
                EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << stream.size();
            }
            run("UPDATE records SET data = ?2 WHERE key = ?1", damaged_key, original);
            EXPECT_TRUE(read_check_cache(root(), "id1", files, false));
        }
    }
}

// A long report's rows are read in shares, one connection each: a stray row
// between two shares, or one missing from any share, is a miss.
TEST_F(CheckCacheTest, EveryShareOfALongReportsChunkRowsIsChecked) {
    auto files = file_list("a");
    CachedOutput record = report("id1");
    record.output = {};
    for (std::size_t index = 0; record.output.size() < 200 * chunk_maximum_bytes; ++index)
        record.output += fmt::format("finding {}\n", index);
    ASSERT_TRUE(store_check_cache(root(), record, files, false));
    ASSERT_TRUE(read_check_cache(root(), "id1", files, false));
    std::vector<std::string> names = chunk_keys(files, false, "id1");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    ASSERT_GT(names.size(), 4 * 32u);
    for (const std::size_t share : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(share);
        const std::size_t first = names.size() * share / 4;
        // Sorts after the last row of the share before and before this one's first.
        const std::string stray = names[first - 1] + "0";
        run("INSERT INTO records(key,kind,data) VALUES (?1,'check_output_chunk',?2)", stray,
            seal_record(stray, support::compress_block("more")));
        EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "stray row";
        run("DELETE FROM records WHERE key = ?", stray);
        ASSERT_TRUE(read_check_cache(root(), "id1", files, false));
        const std::string kept = data_of(names[first + 1]);
        run("DELETE FROM records WHERE key = ?", names[first + 1]);
        EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "missing row";
        run("INSERT INTO records(key,kind,data) VALUES (?1,'check_output_chunk',?2)", names[first + 1], kept);
        ASSERT_TRUE(read_check_cache(root(), "id1", files, false));
    }
    auto hit = read_check_cache(root(), "id1", files, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->output, record.output);
}

// The rows under the mode's chunk prefix must be exactly the chunks the
// header names: one missing or one extra is a miss, whatever the seals say.
// Equal chunks share one row.
TEST_F(CheckCacheTest, AMissingOrExtraChunkRowMisses) {
    auto files = file_list("a");
    CachedOutput record = report("id1");
    record.output = std::string(2 * chunk_maximum_bytes + 5, 'r');
    ASSERT_TRUE(store_check_cache(root(), record, files, false));
    const std::vector<std::string> chunks = chunk_keys(files, false, "id1");
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], chunks[1]);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM records WHERE kind = 'check_output_chunk'"), 2);
    ASSERT_TRUE(read_check_cache(root(), "id1", files, false));

    // Before the first row and after the last.
    for (const char digit : {'0', 'f'}) {
        const std::string extra_key = cache_chunk_prefix(cache_namespace(files), false) + std::string(64, digit);
        const std::string extra = seal_record(extra_key, support::compress_block("more"));
        run("INSERT INTO records(key,kind,data) VALUES (?1,'check_output_chunk',?2)", extra_key, extra);
        EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "extra chunk " << digit;
        run("DELETE FROM records WHERE key = ?", extra_key);
        ASSERT_TRUE(read_check_cache(root(), "id1", files, false));
    }
    run("UPDATE records SET kind = 'file_result' WHERE key = ?", chunks[2]);
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "last chunk of another kind";
    run("DELETE FROM records WHERE key = ?", chunks[2]);
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "missing last chunk";
}

// The next output shares the chunks it has in common with the stored one
// and leaves no chunk behind that it does not name; a shared chunk that was
// damaged, or is of another kind, is written again.
TEST_F(CheckCacheTest, ANewOutputSharesSoundChunksAndDropsTheRest) {
    auto files = file_list("a");
    auto lines = [](std::size_t first, std::size_t count) {
        std::string text;
        for (std::size_t index = first; index < first + count; ++index) text += fmt::format("finding {}\n", index);
        return text;
    };
    const std::size_t count = 40000;
    CachedOutput before = report("before");
    before.output = lines(0, count);
    ASSERT_TRUE(store_check_cache(root(), before, files, false));
    const std::vector<std::string> before_chunks = chunk_keys(files, false, "before");
    ASSERT_GT(before_chunks.size(), 6u);

    // One line more near the start and one less near the end.
    CachedOutput after = report("after");
    after.output = lines(0, 10) + "an added line\n" + lines(10, count - 20) + lines(count - 9, 9);
    // Damage one chunk the outputs share, and put another kind under a second.
    const std::string& damaged = before_chunks[3];
    std::string data = data_of(damaged);
    data.back() ^= 1;
    run("UPDATE records SET data = ?2 WHERE key = ?1", damaged, data);
    run("UPDATE records SET kind = 'file_result' WHERE key = ?", before_chunks[4]);
    ASSERT_TRUE(store_check_cache(root(), after, files, false));

    const std::vector<std::string> after_chunks = chunk_keys(files, false, "after");
    std::vector<std::string> shared;
    for (const std::string& key : after_chunks)
        if (std::find(before_chunks.begin(), before_chunks.end(), key) != before_chunks.end()) shared.push_back(key);
    EXPECT_GE(shared.size() + 4, after_chunks.size()) << "an edit changes the chunks around it only";
    EXPECT_NE(std::find(shared.begin(), shared.end(), damaged), shared.end());

    std::vector<std::string> stored;
    for (const std::string& key : keys())
        if (key.starts_with(cache_chunk_prefix(cache_namespace(files), false))) stored.push_back(key);
    std::vector<std::string> named = after_chunks;
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    EXPECT_EQ(stored, named);
    auto hit = read_check_cache(root(), "after", files, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->output, after.output);
}

// A file record stored as it would be written is kept; one that was damaged
// or is of another kind is written again.
TEST_F(CheckCacheTest, APublicationRepairsDamagedFileRecords) {
    auto files = file_list("a", 3);
    ASSERT_TRUE(store_check_cache(root(), report("id1", 3), files, false));
    const std::string ns = cache_namespace(files);
    std::string damaged = data_of(cache_file_key(ns, files[0]));
    damaged.back() ^= 1;
    run("UPDATE records SET data = ?2 WHERE key = ?1", cache_file_key(ns, files[0]), damaged);
    run("UPDATE records SET kind = 'map_record' WHERE key = ?", cache_file_key(ns, files[1]));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false));
    ASSERT_TRUE(store_check_cache(root(), report("id2", 3), files, false));
    EXPECT_TRUE(read_check_cache(root(), "id2", files, false));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM records WHERE kind = 'file_result'"), 3);
}

// File records are read by one scan of the namespace: a record of a file
// that is no longer listed is passed over, one of another kind is not ours.
TEST_F(CheckCacheTest, FileRecordsAreFoundAmongOthersOfTheirNamespace) {
    auto files = file_list("a", 3);
    ASSERT_TRUE(store_check_cache(root(), report("id1", 2), std::span(files).first(2), false));
    const std::string ns = cache_namespace(std::span(files).first(2));
    CacheFile gone = files[2];
    const std::string gone_key = cache_file_key(ns, gone);
    run("INSERT INTO records(key,kind,data) VALUES (?1,'file_result',?2)", gone_key,
        seal_record(gone_key, "{\"fingerprint\":\"x\"}"));
    EXPECT_TRUE(read_check_cache(root(), "id1", std::span(files).first(2), false));
    const std::string first_key = cache_file_key(ns, files[0]);
    run("UPDATE records SET kind = 'map_record' WHERE key = ?", first_key);
    EXPECT_FALSE(read_check_cache(root(), "id1", std::span(files).first(2), false));
}

// A report whose pieces share one long line (and straddle chunk edges, and
// run past a batch of chunks) is stored as its flat text would be.
// Sizes about the points where a string grows past its inline buffer, and
// about the chunk bounds: a replay gives back exactly the bytes stored.
TEST_F(CheckCacheTest, OutputsOfEverySizeReplayExactly) {
    auto files = file_list("a");
    const std::vector<std::size_t> sizes{1,
                                         15,
                                         16,
                                         17,
                                         26,
                                         29,
                                         30,
                                         31,
                                         32,
                                         60,
                                         61,
                                         chunk_minimum_bytes - 1,
                                         chunk_maximum_bytes + 1,
                                         3 * chunk_maximum_bytes + 5};
    for (const std::size_t size : sizes) {
        std::string text;
        for (std::size_t at = 0; text.size() < size; ++at)
            text += at % 41 == 40 ? '\n' : static_cast<char>('a' + at % 26);
        CachedOutput record = report("id1");
        record.output = text;
        ASSERT_TRUE(store_check_cache(root(), record, files, false)) << size;
        auto hit = read_check_cache(root(), "id1", files, false);
        ASSERT_TRUE(hit) << size;
        EXPECT_EQ(hit->output.size(), size);
        EXPECT_TRUE(hit->output == text) << size;
    }
}

TEST_F(CheckCacheTest, AReportOfSharedPiecesStoresItsFlatText) {
    auto files = file_list("a");
    auto line = std::make_shared<const std::string>(3 * chunk_maximum_bytes + 17, 'm');
    for (const std::size_t repeats : {std::size_t{0}, std::size_t{1}, std::size_t{90}}) {
        CachedOutput record = report("id1");
        record.output = {};
        for (std::size_t index = 0; index < repeats; ++index) {
            record.output += fmt::format("finding {}\n", index);
            record.output.append_shared(line, *line);
        }
        record.output += "Found faults\n";
        const std::string flat = record.output.str();
        ASSERT_TRUE(store_check_cache(root(), record, files, false)) << repeats;
        auto hit = read_check_cache(root(), "id1", files, false);
        ASSERT_TRUE(hit) << repeats;
        EXPECT_TRUE(hit->output == flat) << repeats;
    }
}

TEST_F(CheckCacheTest, ANewPublicationReplacesItsModeAndKeepsTheOther) {
    auto files = file_list("a");
    std::string ns = cache_namespace(files);
    ASSERT_TRUE(store_check_cache(root(), report("old"), files, false));
    ASSERT_TRUE(store_check_cache(root(), report("colored"), files, true));
    // A file record left behind by another file list layout of this namespace.
    std::string stray = "native/surface/" + ns + "/file/" + std::string(64, '0');
    run("INSERT INTO records(key,kind,data) VALUES (?,'file_result',?)", stray, "{}");

    auto edited = files;
    edited[0].digest = std::string(64, 'e');
    ASSERT_TRUE(store_check_cache(root(), report("new"), edited, false));

    auto found = keys();
    EXPECT_EQ(std::count(found.begin(), found.end(), cache_output_key(ns, false, "new")), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), cache_output_key(ns, true, "colored")), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), cache_output_key(ns, false, "old")), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), stray), 0);
    // Two output headers with a chunk each, and two file records.
    EXPECT_EQ(found.size(), 6u);
    EXPECT_TRUE(read_check_cache(root(), "new", edited, false));
    EXPECT_FALSE(read_check_cache(root(), "old", files, false));
    EXPECT_FALSE(read_check_cache(root(), "colored", files, true)) << "its file records were replaced";
}

// A publication leaves its pages in the write-ahead log for the next run to
// read: each run after an edit must replay that edit's report, and the log
// must stay bounded however many publications pile up in it.
TEST_F(CheckCacheTest, EditAfterEditReplaysTheLatestReportAndTheLogStaysBounded) {
    auto files = file_list("e", 3);
    std::string text;
    for (int line = 0; line < 20000; ++line)
        text += fmt::format("src/e_{}.py:{}: QFR{:03} fault\n", line % 3, line, line % 97);
    const fs::path log = fs::path(db_path()).concat("-wal");
    std::uintmax_t largest_log = 0;
    // The frames the next run's first connection finds in the log and reads
    // (a passive checkpoint reports them; this connection leaves the log).
    auto frames_in_log = [&] {
        auto db = Database::open_for_writing(db_path(), 0);
        EXPECT_TRUE(db) << db.error();
        auto statement = db->prepare("PRAGMA wal_checkpoint(PASSIVE)");
        EXPECT_TRUE(statement && statement->step().value_or(false));
        return statement ? statement->column_int64(1) : -1;
    };
    std::int64_t most_frames = 0;
    for (int edit = 0; edit < 40; ++edit) {
        files[edit % 3].digest = fmt::format("{:064}", edit);
        const std::string marker = fmt::format("edit {}\n", edit);
        std::string edited = text;
        edited.insert(static_cast<std::size_t>(edit) * 9973 % text.size() / 40 * 40, marker);
        const CachedOutput record{fmt::format("id{}", edit), edited, 1, files.size()};
        ASSERT_TRUE(store_check_cache(root(), record, files, false)) << edit;
        // The first publication writes a new database through its rollback
        // journal; the later ones leave their pages in the log.
        ASSERT_EQ(fs::exists(log), edit > 0) << edit;
        if (edit > 0) largest_log = std::max(largest_log, fs::file_size(log));
        most_frames = std::max(most_frames, frames_in_log());
        auto hit = read_check_cache(root(), record.identity, files, false);
        ASSERT_TRUE(hit) << edit;
        EXPECT_EQ(hit->output.str(), edited) << edit;
        EXPECT_FALSE(read_check_cache(root(), fmt::format("id{}", edit - 1), files, false)) << edit;
    }
    // 1 MiB of 64 KiB pages and one publication's frames past them: a log
    // that is only copied back grows by every publication.
    EXPECT_LT(largest_log, std::uintmax_t{64} * (65536 + 24) + 32);
    EXPECT_GT(largest_log, 0u);
    EXPECT_LE(most_frames, 48);
    EXPECT_GT(most_frames, 0);
}

// A publication over a small cache of ours writes the one page its records
// changed into the log: not the file's first page for a marker it holds
// already, nor the namespaces' page for the namespace that is the newest.
TEST_F(CheckCacheTest, APublicationLogsOnlyThePageItsRecordsChanged) {
    auto files = file_list("p");
    const fs::path log = fs::path(db_path()).concat("-wal");
    auto log_frames = [&] {
        std::error_code missing;
        const std::uintmax_t bytes = fs::file_size(log, missing);
        return missing || bytes < 32 ? std::uintmax_t{0} : (bytes - 32) / (65536 + 24);
    };
    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));
    const std::uintmax_t before = log_frames();
    ASSERT_TRUE(store_check_cache(root(), report("id2"), files, false));
    EXPECT_EQ(log_frames(), before + 1);
    ASSERT_TRUE(store_check_cache(root(), report("id3"), files, false));
    EXPECT_EQ(log_frames(), before + 2);
    EXPECT_EQ(integer("PRAGMA application_id"), cache_application_id);
    EXPECT_TRUE(read_check_cache(root(), "id3", files, false));
}

TEST_F(CheckCacheTest, EvictionKeepsTheSixteenMostRecentNamespacesOnly) {
    ASSERT_TRUE(store_check_cache(root(), report("first"), file_list("n0"), false));
    run("INSERT INTO records(key,kind,data) VALUES (?,'map_index',?)", "map/index/x", "{}");
    for (int i = 1; i <= 16; ++i)
        ASSERT_TRUE(store_check_cache(root(), report("id"), file_list(fmt::format("n{}", i)), false)) << i;

    EXPECT_EQ(integer("SELECT COUNT(*) FROM cache_namespaces"), 16);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM records WHERE key LIKE 'native/surface/%'"), 16 * 4);
    EXPECT_FALSE(read_check_cache(root(), "first", file_list("n0"), false));
    EXPECT_TRUE(read_check_cache(root(), "id", file_list("n1"), false));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM records WHERE key = 'map/index/x'"), 1);

    // Republishing the oldest kept namespace makes it the newest.
    ASSERT_TRUE(store_check_cache(root(), report("id"), file_list("n1"), false));
    ASSERT_TRUE(store_check_cache(root(), report("id"), file_list("n17"), false));
    EXPECT_TRUE(read_check_cache(root(), "id", file_list("n1"), false));
    EXPECT_FALSE(read_check_cache(root(), "id", file_list("n2"), false));

    // Republishing the newest leaves its row as it was, and it stays the newest.
    const auto touched = [&](const std::string& name) {
        return integer(fmt::format("SELECT touched FROM cache_namespaces WHERE namespace = '{}'",
                                   cache_namespace(file_list(name))));
    };
    const auto newest = touched("n17");
    ASSERT_TRUE(store_check_cache(root(), report("id"), file_list("n17"), false));
    EXPECT_EQ(touched("n17"), newest);
    ASSERT_TRUE(store_check_cache(root(), report("id"), file_list("n18"), false));
    EXPECT_TRUE(read_check_cache(root(), "id", file_list("n17"), false));
    EXPECT_TRUE(read_check_cache(root(), "id", file_list("n1"), false));
    EXPECT_FALSE(read_check_cache(root(), "id", file_list("n3"), false));
}

TEST_F(CheckCacheTest, AnEmptyFileListStoresAReportWithoutFileRecords) {
    CachedOutput empty{"id", "", 0, 0};
    ASSERT_TRUE(store_check_cache(root(), empty, {}, false));
    auto hit = read_check_cache(root(), "id", {}, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, empty);
    EXPECT_EQ(keys(), std::vector<std::string>{cache_output_key(cache_namespace({}), false, "id")});
}

TEST_F(CheckCacheTest, AForeignDatabaseIsNeverReadButIsTakenOverByAPublication) {
    auto files = file_list("a");
    ASSERT_TRUE(store_check_cache(root(), report("id"), files, false));
    run("PRAGMA application_id=7");
    run("CREATE TABLE theirs (x)");
    auto bytes_before = dir.read(".quorv/cache/v4.db");
    EXPECT_FALSE(read_check_cache(root(), "id", files, false));
    EXPECT_EQ(dir.read(".quorv/cache/v4.db"), bytes_before);

    ASSERT_TRUE(store_check_cache(root(), report("id"), files, false));
    EXPECT_EQ(integer("PRAGMA application_id"), 0x514D564B);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'theirs'"), 1);
    EXPECT_TRUE(read_check_cache(root(), "id", files, false));
}

TEST_F(CheckCacheTest, AnOlderSchemaLosesItsOldKeysOnce) {
    auto files = file_list("a");
    ASSERT_TRUE(store_check_cache(root(), report("id"), files, false));
    run("INSERT INTO records(key,kind,data) VALUES (?,'file_result',?)", "native/file/x", "{}");
    run("INSERT INTO records(key,kind,data) VALUES (?,'check_output',?)", "native/check-output/y", "{}");
    run("INSERT INTO records(key,kind,data) VALUES (?,'map_index',?)", "map/z", "{}");
    run("PRAGMA user_version=2");
    EXPECT_FALSE(read_check_cache(root(), "id", files, false)) << "records of an older layout are never read";

    ASSERT_TRUE(store_check_cache(root(), report("id"), files, false));
    EXPECT_EQ(integer("PRAGMA user_version"), 6);
    auto found = keys();
    EXPECT_EQ(std::count(found.begin(), found.end(), "native/file/x"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "native/check-output/y"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "map/z"), 1);
    EXPECT_TRUE(read_check_cache(root(), "id", files, false));

    // At the current version nothing of another layout is purged.
    run("INSERT INTO records(key,kind,data) VALUES (?,'file_result',?)", "native/file/x", "{}");
    ASSERT_TRUE(store_check_cache(root(), report("id"), files, false));
    found = keys();
    EXPECT_EQ(std::count(found.begin(), found.end(), "native/file/x"), 1);
}

TEST_F(CheckCacheTest, APublicationGivesUpWhileAnotherWriterHoldsTheLock) {
    auto files = file_list("a");
    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));
    Database holder = connect();
    ASSERT_TRUE(holder.execute("BEGIN IMMEDIATE"));

    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store_check_cache(root(), report("id2"), files, false));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(4));

    ASSERT_TRUE(holder.execute("ROLLBACK"));
    EXPECT_TRUE(read_check_cache(root(), "id1", files, false));
    EXPECT_FALSE(read_check_cache(root(), "id2", files, false));
}

TEST_F(CheckCacheTest, APublicationThatCannotCreateItsDirectoryFails) {
    dir.write(".quorv", "not a directory");
    EXPECT_FALSE(store_check_cache(root(), report("id"), file_list("a"), false));
    EXPECT_FALSE(read_check_cache(root(), "id", file_list("a"), false));
}

// A publication begun ahead of its report changes nothing until it is
// finished with a record of the identity it began with: dropped, or
// finished with another record, the earlier publication stays whole.
TEST_F(CheckCacheTest, APublicationBegunAheadCommitsOnlyWhenFinishedWithItsRecord) {
    auto files = file_list("a");
    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));
    auto changed = files;
    changed[0].digest = std::string(64, 'e');
    { auto dropped = CheckCachePublication::begin(root(), "id2", changed, false); }
    EXPECT_TRUE(read_check_cache(root(), "id1", files, false)) << "dropped unfinished";

    auto mismatched = CheckCachePublication::begin(root(), "id2", changed, false);
    EXPECT_FALSE(mismatched.finish(report("id3")));
    EXPECT_TRUE(read_check_cache(root(), "id1", files, false)) << "finished with another identity";
    EXPECT_FALSE(read_check_cache(root(), "id2", changed, false));

    auto finished = CheckCachePublication::begin(root(), "id2", changed, false);
    EXPECT_TRUE(finished.finish(report("id2")));
    EXPECT_FALSE(finished.finish(report("id2"))) << "a publication commits once";
    EXPECT_TRUE(read_check_cache(root(), "id2", changed, false));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false)) << "same namespace, replaced";

    std::filesystem::remove_all(root() / ".quorv");
    dir.write(".quorv", "not a directory");
    auto unopened = CheckCachePublication::begin(root(), "id4", files, false);
    EXPECT_FALSE(unopened.finish(report("id4"))) << "a failure in begin is the answer of finish";
}

// A connection opened ahead of its publication writes nothing itself:
// dropped, it leaves the file as it was, even one it found damaged; begun,
// it publishes beside what other runs committed since it opened, and only
// then rebuilds a damaged file.
TEST_F(CheckCacheTest, AConnectionOpenedAheadWritesOnlyOnceItsPublicationBegins) {
    auto files = file_list("a");
    auto others = file_list("b");
    ASSERT_TRUE(store_check_cache(root(), report("id1"), files, false));
    const std::string sound = dir.read(".quorv/cache/v4.db");
    { auto dropped = CachePublicationConnection::open(root()); }
    EXPECT_EQ(dir.read(".quorv/cache/v4.db"), sound);

    auto ahead = CachePublicationConnection::open(root());
    ASSERT_TRUE(store_check_cache(root(), report("id2"), others, false));
    EXPECT_TRUE(CheckCachePublication::begin(std::move(ahead), "id3", files, false).finish(report("id3")));
    EXPECT_TRUE(read_check_cache(root(), "id3", files, false));
    EXPECT_FALSE(read_check_cache(root(), "id1", files, false));
    EXPECT_TRUE(read_check_cache(root(), "id2", others, false)) << "committed after the connection opened";

    fs::remove_all(root() / ".quorv");
    const std::string damaged(65536, 'x');
    dir.write(".quorv/cache/v4.db", damaged);
    { auto dropped = CachePublicationConnection::open(root()); }
    EXPECT_EQ(dir.read(".quorv/cache/v4.db"), damaged);
    auto rebuilding = CachePublicationConnection::open(root());
    EXPECT_TRUE(CheckCachePublication::begin(std::move(rebuilding), "id4", files, false).finish(report("id4")));
    EXPECT_TRUE(read_check_cache(root(), "id4", files, false));
}

// The chunks read ahead of a publication stand for the file's only while
// no other run has committed: a chunk damaged meanwhile is written again,
// and a publication of another file list reads its own.
TEST_F(CheckCacheTest, ChunksReadAheadServeAPublicationOnlyWhileCurrent) {
    std::string text;
    for (int line = 0; line < 40000; ++line) text += fmt::format("finding {}\n", line);
    struct Case {
        const char* name;
        bool damaged_meanwhile;
        bool other_files;
    };
    const Case cases[] = {
        {"nothing committed meanwhile", false, false},
        {"a chunk damaged meanwhile", true, false},
        {"another file list", false, true},
    };
    for (const Case& test : cases) {
        fs::remove_all(root() / ".quorv");
        const auto files = file_list("a");
        const auto others = file_list("b");
        ASSERT_TRUE(store_check_cache(root(), CachedOutput{"before", text, 1, 2}, files, false));

        auto ahead = CachePublicationConnection::open(root());
        ahead.read_stored_chunks_ahead(files, false);
        if (test.damaged_meanwhile) {
            const std::string key = chunk_keys(files, false, "before")[2];
            std::string data = data_of(key);
            data.back() ^= 1;
            run("UPDATE records SET data = ?2 WHERE key = ?1", key, data);
        }
        const auto& published = test.other_files ? others : files;
        ASSERT_TRUE(CheckCachePublication::begin(std::move(ahead), "after", published, false)
                        .finish(CachedOutput{"after", text, 1, 2}))
            << test.name;
        auto hit = read_check_cache(root(), "after", published, false);
        ASSERT_TRUE(hit) << test.name;
        EXPECT_EQ(hit->output, text) << test.name;
    }
}

// A publication after an edit, on a connection that read the stored report
// ahead, takes the chunks the new text repeats as stored: its header names
// exactly the chunks a first publication of the text would, the chunks it
// shares are not written again, and it replays. A chunk or header found
// damaged is not taken as it was stored.
TEST_F(CheckCacheTest, APublicationAfterAnEditNamesTheChunksAFirstPublicationWould) {
    auto lines = [](int count) {
        std::string text;
        for (int line = 0; line < count; ++line) text += fmt::format("finding {} in module_{}\n", line, line % 31);
        return text;
    };
    // A short report is unpacked ahead of the comparisons, a long one as it is compared.
    const std::string short_report = lines(60000);
    const std::string long_report = lines(200000);
    ASSERT_GT(long_report.size(), std::size_t{4} << 20);
    auto line_added_in_the_middle = [](const std::string& text) {
        const std::size_t middle = text.find('\n', text.size() / 2) + 1;
        return text.substr(0, middle) + "an added line\n" + text.substr(middle);
    };
    auto last_line_changed = [](const std::string& text) { return text.substr(0, text.size() - 2) + "x\n"; };
    struct Case {
        const char* name;
        const std::string& before;
        std::string after;
        const char* damaged;
    };
    const Case cases[] = {
        {"unchanged", short_report, short_report, nullptr},
        {"a line added in the middle", short_report, line_added_in_the_middle(short_report), nullptr},
        {"the last line changed", short_report, last_line_changed(short_report), nullptr},
        {"a line added in the middle of a long report", long_report, line_added_in_the_middle(long_report), nullptr},
        {"a line added in the middle and the last changed", long_report,
         last_line_changed(line_added_in_the_middle(long_report)), nullptr},
        {"the last line of a long report changed", long_report, last_line_changed(long_report), nullptr},
        {"a repeated chunk damaged", short_report, last_line_changed(short_report), "chunk"},
        {"a repeated chunk of a long report damaged", long_report, last_line_changed(long_report), "chunk"},
        {"the stored header damaged", short_report, last_line_changed(short_report), "header"},
    };
    const auto files = file_list("a");
    const std::string ns = cache_namespace(files);
    for (const Case& test : cases) {
        fs::remove_all(root() / ".quorv");
        ASSERT_TRUE(store_check_cache(root(), CachedOutput{"before", test.before, 1, 2}, files, false));
        const std::vector<std::string> stored_keys = chunk_keys(files, false, "before");
        if (test.damaged != nullptr) {
            const std::string key =
                std::string_view(test.damaged) == "chunk" ? stored_keys[3] : cache_output_key(ns, false, "before");
            std::string data = data_of(key);
            data.back() ^= 1;
            run("UPDATE records SET data = ?2 WHERE key = ?1", key, data);
        }
        auto ahead = CachePublicationConnection::open(root());
        ahead.read_stored_chunks_ahead(files, false);
        ASSERT_TRUE(CheckCachePublication::begin(std::move(ahead), "after", files, false)
                        .finish(CachedOutput{"after", test.after, 1, 2}))
            << test.name;

        const support::PieceText text(test.after);
        const PieceIndex index(text);
        std::vector<CachedOutputChunk> expected;
        std::uint64_t begin = 0;
        for (std::uint64_t end : content_defined_chunk_ends(index)) {
            expected.push_back({chunk_content_name(index.slice(begin, end)), end - begin});
            begin = end;
        }
        EXPECT_EQ(stored_header(cache_output_key(ns, false, "after")).chunks, expected) << test.name;
        auto hit = read_check_cache(root(), "after", files, false);
        ASSERT_TRUE(hit) << test.name;
        EXPECT_EQ(hit->output, test.after) << test.name;
    }
}

// A connection opened ahead of its publication copies a log past half a
// MiB into the file, keeping every record; a shorter log is left for a
// commit to grow.
TEST_F(CheckCacheTest, AConnectionOpenedAheadEmptiesALogPastHalfAMiB) {
    const fs::path log = fs::path(db_path()).concat("-wal");
    auto files = file_list("a");
    auto others = file_list("b");
    ASSERT_TRUE(store_check_cache(root(), report("first"), files, false));
    // Text that does not compress: 350 KiB of chunks, more than half a MiB
    // of pages in the log.
    std::string noise;
    std::uint64_t state = 88172645463325252ULL;
    for (int line = 0; line < 5500; ++line) {
        for (int byte = 0; byte < 63; ++byte) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            noise += static_cast<char>(' ' + state % 94);
        }
        noise += '\n';
    }
    ASSERT_TRUE(store_check_cache(root(), CachedOutput{"long", noise, 1, 2}, others, false));
    const std::uintmax_t written = fs::file_size(log);
    ASSERT_GT(written, std::uintmax_t{512} << 10);
    ASSERT_LE(written, std::uintmax_t{1} << 20);

    auto ahead = CachePublicationConnection::open(root());
    ahead.empty_a_half_full_log();
    // Emptied, and begun again with the first page as it was.
    EXPECT_EQ(fs::file_size(log), 32u + 24u + 65536u);
    EXPECT_EQ(integer("PRAGMA user_version"), cache_schema_version);
    EXPECT_EQ(integer("PRAGMA application_id"), cache_application_id);
    auto long_report = read_check_cache(root(), "long", others, false);
    ASSERT_TRUE(long_report);
    EXPECT_EQ(long_report->output, noise);
    EXPECT_TRUE(read_check_cache(root(), "first", files, false));

    ASSERT_TRUE(store_check_cache(root(), report("second"), files, false));
    const std::uintmax_t short_log = fs::file_size(log);
    ASSERT_GT(short_log, 0u);
    CachePublicationConnection::open(root()).empty_a_half_full_log();
    EXPECT_EQ(fs::file_size(log), short_log);
    EXPECT_TRUE(read_check_cache(root(), "second", files, false));
}

// Two writers with their own connections, publishing at the same time into
// one fresh database, both commit and leave every record consistent.
TEST_F(CheckCacheTest, ConcurrentPublicationsBothCommit) {
    constexpr int rounds = 20;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    auto writer = [&](std::string tag) {
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < rounds; ++round) {
            auto files = file_list(tag, 3);
            files[0].digest = fmt::format("{:064}", round);
            if (!store_check_cache(root(), report(fmt::format("{}-{}", tag, round), 3), files, round % 2 == 0))
                ++failures;
        }
    };
    std::thread first(writer, "left");
    std::thread second(writer, "right");
    go = true;
    first.join();
    second.join();

    EXPECT_EQ(failures.load(), 0);
    Database db = connect();
    auto check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step().value_or(false));
    EXPECT_EQ(check->column_text(0), "ok");
    for (std::string tag : {"left", "right"}) {
        auto files = file_list(tag, 3);
        files[0].digest = fmt::format("{:064}", rounds - 1);
        EXPECT_TRUE(read_check_cache(root(), fmt::format("{}-{}", tag, rounds - 1), files, (rounds - 1) % 2 == 0))
            << tag;
        EXPECT_TRUE(read_check_cache(root(), fmt::format("{}-{}", tag, rounds - 2), files, (rounds - 2) % 2 == 0))
            << tag << ": the other colour's last record stays";
    }
    EXPECT_EQ(integer("SELECT COUNT(*) FROM cache_namespaces"), 2);
    // Per namespace: three file records, and two output headers with a chunk each.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM records"), 2 * (3 + 2 * 2));
}

// The reads of a run's rules are a record of their own beside its report:
// stored in the bytes earlier caches hold, read back with the digest of
// each file now, and taken as no reads at all when they do not read.
TEST_F(CheckCacheTest, RecordedRuleReadsKeepTheirStoredFormAndMissWhenAFileIsGone) {
    const std::vector<CacheFile> files = file_list("reads");
    dir.write("conf/rule\"s.toml", "limit = 3\n");
    const CacheFile read{model::Analyzer::Python, "api", "", "conf/rule\"s.toml", "rule\"s.toml", ""};
    ASSERT_TRUE(record_rule_reads(root(), "id", files, std::vector{read}, false));
    auto stored = read_check_cache(root(), "id-rule-reads-v1", files, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->output.str(), R"([["python","api","conf/rule\"s.toml","rule\"s.toml"]])");

    auto reader = CheckCacheReader::open(root());
    ASSERT_TRUE(reader);
    auto listed = files_with_recorded_reads(*reader, root(), "id", files, false);
    ASSERT_TRUE(listed);
    std::vector<CacheFile> expected = files;
    expected.push_back(read);
    expected.back().backend_identity = std::string(rule_read_identity);
    expected.back().digest = support::sha256_hex("limit = 3\n");
    EXPECT_EQ(*listed, expected);

    fs::remove(root() / "conf" / "rule\"s.toml");
    EXPECT_FALSE(files_with_recorded_reads(*reader, root(), "id", files, false)) << "a recorded file is gone";
}

TEST_F(CheckCacheTest, RuleReadsOfAnotherFormAreNoReads) {
    const std::vector<CacheFile> files = file_list("forms");
    const std::string_view forms[] = {
        R"([["python","api","a.py"]])",       R"([["python","api","a.py","a.py",1]])",
        R"([["cobol","api","a.py","a.py"]])", R"([[1,"api","a.py","a.py"]])",
        R"({"analyzer":"python"})",           R"([["python","api","a.py","a.py"]] [])",
    };
    for (std::string_view form : forms) {
        ASSERT_TRUE(store_check_cache(root(), CachedOutput{"id-rule-reads-v1", std::string(form), 0, files.size()},
                                      files, false));
        auto reader = CheckCacheReader::open(root());
        ASSERT_TRUE(reader);
        EXPECT_EQ(files_with_recorded_reads(*reader, root(), "id", files, false), files) << form;
    }
}

}  // namespace
}  // namespace quorv::check::cache
