#include "check/cache/check_cache.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "check/cache/cache_database.hpp"
#include "check/cache/cache_keys.hpp"
#include "check/cache/file_result_record.hpp"
#include "support/sqlite_database.hpp"

namespace quorv::check::cache {

using support::Result;
using support::Status;

namespace {

constexpr int lookup_busy_timeout_ms = 5000;
constexpr int publication_busy_timeout_ms = 1000;

constexpr std::string_view upsert_file_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'file_result',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";
constexpr std::string_view upsert_output_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'check_output',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

// The stored output record under `key`, read in place: reports can be large.
Result<std::optional<CachedOutput>> select_output(Database& db, std::string_view key) {
    auto statement = db.prepare("SELECT data FROM records WHERE key = ? AND kind = 'check_output'");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<CachedOutput>();
    auto record = deserialize_cached_output(statement->column_view(0));
    if (!record) return std::optional<CachedOutput>();
    return std::optional<CachedOutput>(std::move(*record));
}

// One statement serves every file of the run: a run can hold thousands.
bool file_records_match(Database& db, std::string_view ns, std::span<const CacheFile> files) {
    auto reader = FileResultReader::open(db);
    if (!reader) return false;
    for (const CacheFile& file : files) {
        auto data = reader->read(cache_file_key(ns, file));
        if (!data || !*data || !file_result_matches(**data, file)) return false;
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

    std::string ns = cache_namespace(files);
    auto record = select_output(*db, cache_output_key(ns, color, identity));
    if (!record) return std::unexpected(record.error());
    if (!*record) return std::optional<CachedOutput>();
    if ((*record)->identity != identity || (*record)->file_count != files.size()) return std::optional<CachedOutput>();
    if (!file_records_match(*db, ns, files)) return std::optional<CachedOutput>();
    return std::optional<CachedOutput>(std::move(*record));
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
    if (*version > 1) return {};
    if (auto purged = db.execute(
            "DELETE FROM records WHERE key LIKE 'native/file/%' OR key LIKE 'native/check-output/%'");
        !purged)
        return purged;
    static_assert(cache_schema_version == 2);
    return db.execute("PRAGMA user_version=2;");
}

// Everything inside the publication transaction.
Status write_records(Database& db, const CachedOutput& record, std::span<const CacheFile> files, bool color) {
    std::string ns = cache_namespace(files);
    auto file_upsert = db.prepare(upsert_file_record);
    if (!file_upsert) return std::unexpected(file_upsert.error());
    std::vector<std::string> file_keys;
    file_keys.reserve(files.size());
    for (const CacheFile& file : files) {
        std::string key = cache_file_key(ns, file);
        if (auto written = upsert(*file_upsert, key, file_result_record_text(file)); !written) return written;
        file_keys.push_back(std::move(key));
    }

    std::string output_key = cache_output_key(ns, color, record.identity);
    auto output_upsert = db.prepare(upsert_output_record);
    if (!output_upsert) return std::unexpected(output_upsert.error());
    if (auto written = upsert(*output_upsert, output_key, serialize_cached_output(record)); !written) return written;

    if (auto removed = remove_stale_cache_keys(db, ns, output_key, file_keys); !removed) return removed;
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
