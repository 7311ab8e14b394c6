#include "check/cache/check_cache.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "check/cache/cache_database.hpp"
#include "check/cache/cache_keys.hpp"
#include "check/cache/file_result_record.hpp"
#include "check/cache/sealed_record.hpp"
#include "support/deflate.hpp"
#include "support/sqlite_database.hpp"

namespace quorv::check::cache {

using support::Result;
using support::Status;

namespace {

constexpr int lookup_busy_timeout_ms = 5000;
constexpr int publication_busy_timeout_ms = 1000;
// Chunks cut and deflated together: 16 MiB of report at a time.
constexpr std::size_t output_chunk_batch = 256;

constexpr std::string_view upsert_file_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'file_result',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";
constexpr std::string_view upsert_output_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'check_output',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

constexpr std::string_view upsert_chunk_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'check_output_chunk',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

// Chunk keys extend the output key, so they sort together right after it.
std::string chunk_key(std::string_view output_key, std::uint64_t index) {
    return fmt::format("{}/{:06}", output_key, index);
}

// The stored header under `key`, when its seal and form hold.
Result<std::optional<CachedOutputHeader>> select_header(Database& db, std::string_view key) {
    auto statement = db.prepare("SELECT data FROM records WHERE key = ? AND kind = 'check_output'");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<CachedOutputHeader>();
    auto content = open_sealed_record(key, statement->column_view(0));
    if (!content) return std::optional<CachedOutputHeader>();
    auto header = deserialize_cached_output_header(*content);
    if (!header) return std::optional<CachedOutputHeader>();
    return std::optional<CachedOutputHeader>(std::move(*header));
}

// The plain bytes chunk `index` holds: every chunk but the last is full.
std::size_t chunk_plain_size(const CachedOutputHeader& header, std::uint64_t index) {
    const std::uint64_t start = index * cached_output_chunk_bytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(cached_output_chunk_bytes, header.output_bytes - start));
}

// The output text from its chunks, in one pass over the key range; nothing
// when a chunk is missing, extra, out of place or damaged. The stored
// streams are small; their seals are checked and each is inflated straight
// into its place in the text on the workers.
Result<std::optional<std::string>> select_output_text(Database& db, std::string_view output_key,
                                                      const CachedOutputHeader& header) {
    const std::uint64_t chunks =
        (header.output_bytes + cached_output_chunk_bytes - 1) / cached_output_chunk_bytes;
    if (header.output_chunks != chunks) return std::optional<std::string>();
    auto statement = db.prepare(
        "SELECT key, data FROM records WHERE key >= ? AND key < ? AND kind = 'check_output_chunk' ORDER BY key");
    if (!statement) return std::unexpected(statement.error());
    std::string first = std::string(output_key) + "/";
    std::string end = std::string(output_key) + "0";
    if (auto bound = statement->bind_text(1, first); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_text(2, end); !bound) return std::unexpected(bound.error());
    struct StoredChunk {
        std::string key;
        std::string data;
    };
    // Nothing is sized from the header before its rows are counted: a
    // header promising more than the rows hold is a miss, not an allocation.
    std::vector<StoredChunk> stored;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        std::string key = chunk_key(output_key, stored.size());
        if (stored.size() >= chunks || statement->column_view(0) != key) return std::optional<std::string>();
        stored.push_back({std::move(key), std::string(statement->column_view(1))});
    }
    if (stored.size() != chunks) return std::optional<std::string>();
    std::atomic<bool> intact{true};
    std::string text;
    text.resize_and_overwrite(header.output_bytes, [&](char* data, std::size_t size) {
        tbb::parallel_for(std::uint64_t{0}, chunks, [&](std::uint64_t index) {
            auto parts = split_sealed_record(stored[index].data);
            if (!parts || !seal_matches(stored[index].key, parts->seal, parts->content) ||
                !support::inflate_exact(parts->content, data + index * cached_output_chunk_bytes,
                                        chunk_plain_size(header, index)))
                intact.store(false, std::memory_order_relaxed);
        });
        return size;
    });
    if (!intact.load()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
}

// One statement serves every file of the run: a run can hold thousands.
bool file_records_match(Database& db, std::string_view ns, std::span<const CacheFile> files) {
    auto reader = FileResultReader::open(db);
    if (!reader) return false;
    for (const CacheFile& file : files) {
        std::string key = cache_file_key(ns, file);
        auto data = reader->read(key);
        if (!data || !*data) return false;
        auto content = open_sealed_record(key, **data);
        if (!content || !file_result_matches(*content, file)) return false;
    }
    return true;
}

Result<std::optional<CachedOutput>> look_up(const std::filesystem::path& repository_root, std::string_view identity,
                                            std::span<const CacheFile> files, bool color) {
    auto db = Database::open(cache_database_path(repository_root), Database::Mode::ReadOnly);
    if (!db) return std::unexpected(db.error());
    if (auto timeout = db->set_busy_timeout(lookup_busy_timeout_ms); !timeout) return std::unexpected(timeout.error());
    auto application_id = db->query_integer("PRAGMA application_id");
    if (!application_id) return std::unexpected(application_id.error());
    if (*application_id != cache_application_id) return std::optional<CachedOutput>();
    // Records of another layout are purged by the next publication, never read.
    auto version = db->query_integer("PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    if (*version != cache_schema_version) return std::optional<CachedOutput>();

    std::string ns = cache_namespace(files);
    std::string output_key = cache_output_key(ns, color, identity);
    auto header = select_header(*db, output_key);
    if (!header) return std::unexpected(header.error());
    if (!*header) return std::optional<CachedOutput>();
    if ((*header)->identity != identity || (*header)->file_count != files.size()) return std::optional<CachedOutput>();
    if (!file_records_match(*db, ns, files)) return std::optional<CachedOutput>();
    auto text = select_output_text(*db, output_key, **header);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<CachedOutput>();
    return std::optional<CachedOutput>(
        CachedOutput{std::move((*header)->identity), std::move(**text), (*header)->exit_code, (*header)->file_count});
}

Status upsert(Statement& statement, std::string_view key, std::string_view data) {
    statement.reset();
    if (auto bound = statement.bind_text(1, key); !bound) return bound;
    if (auto bound = statement.bind_blob(2, data); !bound) return bound;
    return statement.run();
}

// Switching a new database to WAL while another connection opens it fails at
// once, without the busy handler; wait for it within the same budget.
Status create_schema_waiting(Database& db) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(publication_busy_timeout_ms);
    while (true) {
        auto created = create_cache_schema(db);
        if (created || !db.last_error_was_busy() || std::chrono::steady_clock::now() >= deadline) return created;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Schema, markers and the one-time purge of older key layouts; outside any
// explicit transaction.
Status prepare_schema(Database& db) {
    if (auto created = create_schema_waiting(db); !created) return created;
    auto version = db.query_integer("PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    if (*version >= cache_schema_version) return {};
    // Older layouts: unsealed records, whole reports in one row, raw chunks,
    // older keys.
    if (auto purged = db.execute("DELETE FROM records WHERE key LIKE 'native/file/%' OR key LIKE "
                                 "'native/check-output/%' OR key LIKE 'native/surface/%'");
        !purged)
        return purged;
    static_assert(cache_schema_version == 4);
    return db.execute("PRAGMA user_version=4;");
}

Status write_output(Database& db, std::string_view output_key, const CachedOutput& record) {
    auto header_upsert = db.prepare(upsert_output_record);
    if (!header_upsert) return std::unexpected(header_upsert.error());
    const CachedOutputHeader header = cached_output_header(record);
    if (auto written =
            upsert(*header_upsert, output_key, seal_record(output_key, serialize_cached_output_header(header)));
        !written)
        return written;
    auto chunk_upsert = db.prepare(upsert_chunk_record);
    if (!chunk_upsert) return std::unexpected(chunk_upsert.error());
    // A report repeats its notes and excerpts, so it shrinks about tenfold:
    // the write, its checkpoint and every replay read move a tenth of it.
    // The chunks are cut from the report's pieces a batch at a time, so a
    // report that shows one long line many times is never held flat; each
    // batch is deflated and sealed on the workers, then its rows are
    // assembled in one reused buffer and written in key order.
    std::vector<std::string> chunks(1), streams(output_chunk_batch), seals(output_chunk_batch);
    std::uint64_t first_index = 0;
    Status status;
    std::string data;
    auto write_batch = [&] {
        if (!status) return;
        tbb::parallel_for(std::size_t{0}, chunks.size(), [&](std::size_t slot) {
            streams[slot] = support::deflate_bytes(chunks[slot]);
            seals[slot] = record_seal(chunk_key(output_key, first_index + slot), streams[slot]);
        });
        for (std::size_t slot = 0; slot < chunks.size() && status; ++slot) {
            data.assign(seals[slot]);
            data.append(streams[slot]);
            status = upsert(*chunk_upsert, chunk_key(output_key, first_index + slot), data);
        }
        first_index += chunks.size();
        chunks.assign(1, std::string());
    };
    record.output.for_each_piece([&](std::string_view piece) {
        while (!piece.empty() && status) {
            if (chunks.back().size() == cached_output_chunk_bytes) {
                if (chunks.size() == output_chunk_batch) write_batch();
                else chunks.emplace_back();
            }
            std::string& chunk = chunks.back();
            const std::size_t taken = std::min(piece.size(), cached_output_chunk_bytes - chunk.size());
            chunk.append(piece.substr(0, taken));
            piece.remove_prefix(taken);
        }
    });
    if (!chunks.back().empty()) write_batch();
    return status;
}

// Everything inside the publication transaction. Stale rows go first, so the
// new rows reuse their pages.
Status write_records(Database& db, const CachedOutput& record, std::span<const CacheFile> files, bool color) {
    std::string ns = cache_namespace(files);
    std::vector<std::string> file_keys;
    file_keys.reserve(files.size());
    for (const CacheFile& file : files) file_keys.push_back(cache_file_key(ns, file));
    std::string output_key = cache_output_key(ns, color, record.identity);
    if (auto removed = remove_stale_cache_keys(db, ns, output_key, file_keys); !removed) return removed;

    auto file_upsert = db.prepare(upsert_file_record);
    if (!file_upsert) return std::unexpected(file_upsert.error());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string data = seal_record(file_keys[i], file_result_record_text(files[i]));
        if (auto written = upsert(*file_upsert, file_keys[i], data); !written) return written;
    }
    if (auto written = write_output(db, output_key, record); !written) return written;
    if (auto touched = touch_cache_namespace(db, ns); !touched) return touched;
    return evict_cache_namespaces(db);
}

Status publish(const std::filesystem::path& repository_root, const CachedOutput& record,
               std::span<const CacheFile> files, bool color) {
    std::filesystem::path path = cache_database_path(repository_root);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error.message());

    auto db = Database::open(path, Database::Mode::ReadWriteCreate);
    if (!db) return std::unexpected(db.error());
    if (auto timeout = db->set_busy_timeout(publication_busy_timeout_ms); !timeout) return timeout;
    if (auto prepared = prepare_schema(*db); !prepared) return prepared;

    if (auto begun = db->execute("BEGIN IMMEDIATE"); !begun) return begun;
    if (auto written = write_records(*db, record, files, color); !written) {
        (void)db->execute("ROLLBACK");
        return written;
    }
    // A failed commit leaves the transaction to be abandoned when the connection closes.
    return db->execute("COMMIT");
}

}  // namespace

std::optional<CachedOutput> read_check_cache(const std::filesystem::path& repository_root, std::string_view identity,
                                             std::span<const CacheFile> files, bool color) {
    auto found = look_up(repository_root, identity, files, color);
    if (!found) return std::nullopt;
    return std::move(*found);
}

bool store_check_cache(const std::filesystem::path& repository_root, const CachedOutput& record,
                       std::span<const CacheFile> files, bool color) {
    return publish(repository_root, record, files, color).has_value();
}

}  // namespace quorv::check::cache
