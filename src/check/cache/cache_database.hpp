#pragma once

// The check cache's database: its file, schema and markers, and the small
// operations that lookup and publication run on an open connection. None of
// them commits or rolls back.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/sqlite_database.hpp"

namespace quorv::check::cache {

using support::Database;
using support::Statement;

// "QMVK": a database with another application id is not ours.
inline constexpr std::int64_t cache_application_id = 0x514D564B;
// 6: every check record sealed with its digest, output text in LZ4 chunks
// cut by content and stored by content name (5 cut them at fixed offsets
// under the output's key, 4 held zlib streams, 3 raw text).
inline constexpr std::int64_t cache_schema_version = 6;
// Namespaces kept by eviction, most recently touched first.
inline constexpr std::int64_t kept_namespace_count = 16;

// `.quorv/cache/v4.db` below the repository root.
std::filesystem::path cache_database_path(const std::filesystem::path& repository_root);

// Page size, journal and sync level, outside any transaction; a new database
// first gets 64 KiB pages. Answers whether the database was new: a new one
// keeps its rollback journal until `switch_cache_to_wal` after its first
// commit, so that the first publication writes its pages once instead of
// into the WAL and again when the WAL is checkpointed.
support::Result<bool> open_cache_layout(Database& db);
// Tables and application id; inside the publication's transaction, so that a
// new database is created by one commit instead of one for each statement,
// each paying its syncs.
support::Status create_cache_schema(Database& db);
support::Status switch_cache_to_wal(Database& db);

// `sql` prepared with its first two parameters bound to the range of the
// keys that start with `prefix`: "key >= ? AND key < ?".
support::Result<Statement> prepare_key_range(Database& db, std::string_view sql, std::string_view prefix);

// The end of the range of the keys that start with `prefix`: every such key
// sorts before it.
std::string key_range_end(std::string_view prefix);

// `sql` prepared with its first two parameters bound to `low` and `high`.
support::Result<Statement> prepare_key_bounds(Database& db, std::string_view sql, std::string_view low,
                                              std::string_view high);

// A stored row: its key and its data.
struct StoredRow {
    std::string key;
    std::string data;
};

// Every file record of the namespace, in key order, through one scan of its
// key range: a run can hold thousands, and a search per key costs more.
support::Result<std::vector<StoredRow>> select_file_results(Database& db, std::string_view ns);

// The data of the row under `key` among `rows` (in key order), if any.
std::optional<std::string_view> stored_data(std::span<const StoredRow> rows, std::string_view key);

// Deletes, ahead of a publication, the namespace's file records that are not
// about to be written and every output record of the colour mode about to
// be written: the new rows then reuse the freed pages instead of growing the
// file. The mode's chunks stay for the new output to share.
support::Status remove_stale_cache_keys(Database& db, std::string_view ns, std::string_view output_key,
                                        std::span<const std::string> file_keys_to_write);

// Marks the namespace as the most recently published one.
support::Status touch_cache_namespace(Database& db, std::string_view ns);

// Removes every namespace, with its records, beyond the most recent ones.
support::Status evict_cache_namespaces(Database& db);

}  // namespace quorv::check::cache
