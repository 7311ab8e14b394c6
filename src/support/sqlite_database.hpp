#pragma once

// A thin owner of one SQLite connection and its prepared statements.
// Errors are SQLite's own messages.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorv::support {

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1; values are copied.
    support::Status bind_text(int index, std::string_view text);
    support::Status bind_blob(int index, std::string_view bytes);
    support::Status bind_int64(int index, std::int64_t value);

    // True when a row is ready, false when the statement has finished.
    support::Result<bool> step();
    // Steps to the end, ignoring rows.
    support::Status run();
    // Ready to run again with new bindings.
    void reset();
    // Runs once for each text, bound to its one parameter, in order; stops
    // at the first failure.
    support::Status run_for_each_text(std::span<const std::string> texts);

    std::string column_text(int column) const;
    std::string column_bytes(int column) const;
    // The bytes in place, valid until the statement steps, resets or ends.
    std::string_view column_view(int column) const;
    std::int64_t column_int64(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

    sqlite3* db_;
    sqlite3_stmt* statement_;
};

class Database {
public:
    enum class Mode {
        // Fails when the file is missing.
        ReadOnly,
        // Creates the file when missing; URI names allowed, no connection mutex.
        ReadWriteCreate,
    };

    static support::Result<Database> open(const std::filesystem::path& path, Mode mode);
    // A writer's connection: the file's directories made when missing, the
    // file created, and lock waits bounded by `busy_timeout_ms`. Closing it
    // leaves the write-ahead log in place (no checkpoint, no sync); its
    // commits checkpoint once the log passes 1 MiB.
    static support::Result<Database> open_for_writing(const std::filesystem::path& path, int busy_timeout_ms);

    Database(Database&& other) noexcept;
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;
    // Closing abandons an open transaction.
    ~Database();

    support::Status set_busy_timeout(int milliseconds);
    // Runs a batch of fixed statements; never built from outside input.
    support::Status execute(const char* fixed_sql);
    support::Result<Statement> prepare(std::string_view sql);
    // The first column of the first row, as an integer.
    support::Result<std::int64_t> query_integer(std::string_view sql);
    // Gives the file this application id, unless it holds it already: setting
    // it rewrites the file's first page even then, a whole page more in the
    // log of every transaction that does.
    support::Status mark_application(std::int64_t id);
    // Runs `sql` once for each text, bound to its one parameter, in order;
    // stops at the first failure.
    support::Status run_for_each_text(std::string_view sql, std::span<const std::string> texts);
    // True when the last failure was a busy or locked database.
    bool last_error_was_busy() const;
    // True when the last failure found the file damaged or not a database.
    bool last_error_was_damage() const;
    // On a writer's connection: copies the log into the file and empties it
    // when it already holds more than half of what a commit may leave in
    // it, so that a commit soon after seldom has to, and starts the emptied
    // log with the first page as it is, so that the next commit syncs
    // nothing. Lock waits stay bounded by `busy_timeout_ms`; nothing happens
    // where a reader is in the log.
    void empty_a_half_full_log(int busy_timeout_ms);
    // Empties the database in place, whatever its pages hold, under the
    // library's own locks (other connections see an empty database). Only
    // for a file that is nothing but a cache.
    support::Status reset_to_empty();

private:
    explicit Database(sqlite3* db) : db_(db) {}

    sqlite3* db_;
};

}  // namespace quorv::support
