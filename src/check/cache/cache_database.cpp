#include "check/cache/cache_database.hpp"

#include <algorithm>
#include <vector>

#include "check/cache/cache_keys.hpp"

namespace quorv::check::cache {

using support::Result;
using support::Status;

namespace {

constexpr const char* wal_batch = "PRAGMA journal_mode=WAL; ";
constexpr const char* schema_batch =
    "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, data BLOB NOT NULL) "
    "WITHOUT ROWID; "
    "CREATE TABLE IF NOT EXISTS cache_namespaces (namespace TEXT PRIMARY KEY NOT NULL, touched INTEGER NOT NULL) "
    "WITHOUT ROWID;";

Status run_with_text(Database& db, std::string_view sql, std::string_view text) {
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, text); !bound) return bound;
    return statement->run();
}

Status delete_key_range(Database& db, std::string_view prefix) {
    auto statement = prepare_key_range(db, "DELETE FROM records WHERE key >= ? AND key < ?", prefix);
    if (!statement) return std::unexpected(statement.error());
    return statement->run();
}

// First column of every row, as text.
Result<std::vector<std::string>> select_texts(Statement& statement) {
    std::vector<std::string> texts;
    while (true) {
        auto row = statement.step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return texts;
        texts.push_back(statement.column_text(0));
    }
}

}  // namespace

std::string key_range_end(std::string_view prefix) {
    std::string end(prefix);
    end.back() = static_cast<char>(end.back() + 1);
    return end;
}

Result<Statement> prepare_key_bounds(Database& db, std::string_view sql, std::string_view low, std::string_view high) {
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, low); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_text(2, high); !bound) return std::unexpected(bound.error());
    return std::move(*statement);
}

Result<Statement> prepare_key_range(Database& db, std::string_view sql, std::string_view prefix) {
    // A range on the primary key finds the keys without scanning the table
    // (LIKE cannot).
    return prepare_key_bounds(db, sql, prefix, key_range_end(prefix));
}

std::filesystem::path cache_database_path(const std::filesystem::path& repository_root) {
    return repository_root / ".quorv" / "cache" / "v4.db";
}

Result<bool> open_cache_layout(Database& db) {
    auto pages = db.query_integer("PRAGMA page_count");
    if (!pages) return std::unexpected(pages.error());
    const bool is_new = *pages == 0;
    // A new database gets the largest pages: a report's chunks then fill a
    // few dozen pages instead of a thousand, which the publication's writes,
    // its checkpoint and every replay's reads all pay for. A database that
    // exists keeps the pages it has.
    if (auto sized = db.execute("PRAGMA page_size=65536;"); !sized) return std::unexpected(sized.error());
    if (!is_new) {
        if (auto journal = db.execute(wal_batch); !journal) return std::unexpected(journal.error());
    }
    if (auto synced = db.execute("PRAGMA synchronous=NORMAL;"); !synced) return std::unexpected(synced.error());
    return is_new;
}

Status create_cache_schema(Database& db) {
    if (auto created = db.execute(schema_batch); !created) return created;
    return db.mark_application(cache_application_id);
}

Status switch_cache_to_wal(Database& db) { return db.execute(wal_batch); }

Result<std::vector<StoredRow>> select_file_results(Database& db, std::string_view ns) {
    auto statement = prepare_key_range(
        db, "SELECT key, data FROM records WHERE key >= ? AND key < ? AND kind = 'file_result' ORDER BY key",
        cache_namespace_prefix(ns) + "file/");
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<StoredRow> rows;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return rows;
        rows.push_back({std::string(statement->column_view(0)), std::string(statement->column_view(1))});
    }
}

std::optional<std::string_view> stored_data(std::span<const StoredRow> rows, std::string_view key) {
    auto row = std::lower_bound(rows.begin(), rows.end(), key,
                                [](const StoredRow& stored, std::string_view wanted) { return stored.key < wanted; });
    if (row == rows.end() || row->key != key) return std::nullopt;
    return std::string_view(row->data);
}

Status remove_stale_cache_keys(Database& db, std::string_view ns, std::string_view output_key,
                               std::span<const std::string> file_keys_to_write) {
    const std::string file_prefix = cache_namespace_prefix(ns) + "file/";
    const std::string_view mode_prefix = output_key.substr(0, output_key.rfind('/') + 1);
    // Two ranges, not the whole namespace: its chunk rows hold most of its
    // bytes and none of them is a file or output record.
    auto keys_under = [&](std::string_view prefix) -> Result<std::vector<std::string>> {
        auto select = prepare_key_range(db, "SELECT key FROM records WHERE key >= ? AND key < ?", prefix);
        if (!select) return std::unexpected(select.error());
        return select_texts(*select);
    };
    auto file_keys = keys_under(file_prefix);
    if (!file_keys) return std::unexpected(file_keys.error());
    auto output_keys = keys_under(mode_prefix);
    if (!output_keys) return std::unexpected(output_keys.error());

    std::vector<std::string_view> kept(file_keys_to_write.begin(), file_keys_to_write.end());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> stale = std::move(*output_keys);
    for (std::string& key : *file_keys)
        if (!std::binary_search(kept.begin(), kept.end(), std::string_view(key))) stale.push_back(std::move(key));

    return db.run_for_each_text("DELETE FROM records WHERE key = ?", stale);
}

// A namespace touched last already is the newest: its row is left alone,
// and the publication writes one page fewer into the log (of three, for a
// small repository's run after an edit).
Status touch_cache_namespace(Database& db, std::string_view ns) {
    return run_with_text(db,
                         "INSERT INTO cache_namespaces(namespace,touched) VALUES (?,(SELECT COALESCE(MAX(touched),0)+1 "
                         "FROM cache_namespaces)) ON CONFLICT(namespace) DO UPDATE SET touched=(SELECT "
                         "COALESCE(MAX(touched),0)+1 FROM cache_namespaces) WHERE cache_namespaces.touched < (SELECT "
                         "MAX(touched) FROM cache_namespaces)",
                         ns);
}

Status evict_cache_namespaces(Database& db) {
    auto select =
        db.prepare("SELECT namespace FROM cache_namespaces ORDER BY touched DESC, namespace DESC LIMIT -1 OFFSET ?");
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind_int64(1, kept_namespace_count); !bound) return bound;
    auto evicted = select_texts(*select);
    if (!evicted) return std::unexpected(evicted.error());

    for (const std::string& ns : *evicted) {
        // A namespace that is not ours names no records of ours, and its text
        // must never act as a LIKE pattern.
        if (is_namespace_text(ns)) {
            if (auto removed = delete_key_range(db, cache_namespace_prefix(ns)); !removed) return removed;
        }
        if (auto removed = run_with_text(db, "DELETE FROM cache_namespaces WHERE namespace = ?", ns); !removed)
            return removed;
    }
    return {};
}

}  // namespace quorv::check::cache
