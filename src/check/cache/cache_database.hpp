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

#include "support/sqlite_database.hpp"
#include "support/result.hpp"

namespace quorv::check::cache {

using support::Database;
using support::Statement;

// "QMVK": a database with another application id is not ours.
inline constexpr std::int64_t cache_application_id = 0x514D564B;
inline constexpr std::int64_t cache_schema_version = 2;
// Namespaces kept by eviction, most recently touched first.
inline constexpr std::int64_t kept_namespace_count = 16;

// `.quorv/cache/v4.db` below the repository root.
std::filesystem::path cache_database_path(const std::filesystem::path& repository_root);

// WAL journal, tables and application id, as one batch.
support::Status create_cache_schema(Database& db);

// The data of the record stored under `key` with `kind`, or nothing.
support::Result<std::optional<std::string>> select_record_data(Database& db, std::string_view key,
                                                              std::string_view kind);
// The data of the file record stored under `key`, or nothing.
support::Result<std::optional<std::string>> select_file_result(Database& db, std::string_view key);

// Reads file records one key after another through one prepared statement.
class FileResultReader {
public:
    static support::Result<FileResultReader> open(Database& db);
    // The record's bytes, valid until the next call; nothing when absent.
    support::Result<std::optional<std::string_view>> read(std::string_view key);

private:
    explicit FileResultReader(Statement statement) : statement_(std::move(statement)) {}
    Statement statement_;
};

// Deletes the namespace's file records that were not just written, and its
// output records of the written record's colour mode with another identity.
support::Status remove_stale_cache_keys(Database& db, std::string_view ns, std::string_view output_key,
                                        std::span<const std::string> written_file_keys);

// Marks the namespace as the most recently published one.
support::Status touch_cache_namespace(Database& db, std::string_view ns);

// Removes every namespace, with its records, beyond the most recent ones.
support::Status evict_cache_namespaces(Database& db);

}  // namespace quorv::check::cache
