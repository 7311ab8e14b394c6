#include "support/sqlite_database.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorv::support {

namespace {

std::unexpected<std::string> sqlite_error(sqlite3* db) {
    return std::unexpected(std::string(db ? sqlite3_errmsg(db) : "out of memory"));
}

// Every run's first connection rebuilds the log's index by reading all of
// the log, and then counts none of it as copied into the file: a log that
// is only copied back (the automatic checkpoint) keeps all its frames, is
// read whole by every run and copied whole, with two syncs, by every commit
// past the limit. A commit that leaves more than this in the log copies it
// back and empties it; below it, a few small publications stay in the log.
constexpr std::int64_t writer_log_limit_bytes = 1 << 20;

std::int64_t page_size_of(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

// Copies the log into the file and empties it; true when the log is empty
// then. A reader in the log is not waited for: the log then stays for a
// later commit to empty.
bool empty_log(sqlite3* db, const char* schema, int busy_timeout_ms) {
    sqlite3_busy_timeout(db, 0);
    int frames_left = -1;
    const int code = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, &frames_left, nullptr);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return code == SQLITE_OK && frames_left == 0;
}

// The first commit into an empty log writes the log's header and syncs it
// (the first sync of a process syncs the directory as well): committing
// the first page as it is, right after the log was emptied, leaves the
// connection's next commit nothing to sync. A writer that holds the lock is
// not waited for.
void start_log(sqlite3* db, int busy_timeout_ms) {
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        std::string rewrite;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rewrite = "PRAGMA user_version=" + std::to_string(sqlite3_column_int64(statement, 0)) + ";";
        sqlite3_finalize(statement);
        const bool rewritten =
            !rewrite.empty() && sqlite3_exec(db, rewrite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // A commit that fails leaves the transaction open: it is given up, so
        // that the connection's next transaction can begin.
        if (!rewritten || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(db, busy_timeout_ms);
}

// After each commit, outside its write lock.
int empty_a_long_log(void* busy_timeout_ms, sqlite3* db, const char* schema, int frames) {
    if (frames * page_size_of(db) <= writer_log_limit_bytes) return SQLITE_OK;
    empty_log(db, schema, static_cast<int>(reinterpret_cast<std::intptr_t>(busy_timeout_ms)));
    return SQLITE_OK;
}

// Before the library's first use, once: a connection's page cache then holds
// no slots until it reads a page. By default each connection sets aside
// twenty, and with 64 KiB pages that is a page fault for each slot's header,
// paid by every lookup that reads three pages.
void configure_library() {
    static const bool configured = [] {
        (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}

}  // namespace

Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
    other.statement_ = nullptr;
}

Statement::~Statement() {
    if (statement_) sqlite3_finalize(statement_);
}

Status Statement::bind_text(int index, std::string_view text) {
    if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return sqlite_error(db_);
    return {};
}

Status Statement::bind_blob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        return sqlite_error(db_);
    return {};
}

Status Statement::bind_int64(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) return sqlite_error(db_);
    return {};
}

Result<bool> Statement::step() {
    int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return sqlite_error(db_);
}

Status Statement::run() {
    while (true) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string Statement::column_text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

std::string Statement::column_bytes(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

std::string_view Statement::column_view(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string_view();
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

Result<Database> Database::open(const std::filesystem::path& path, Mode mode) {
    int flags = mode == Mode::ReadOnly
                    ? SQLITE_OPEN_READONLY
                    : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    configure_library();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        auto error = sqlite_error(db);
        sqlite3_close_v2(db);
        return error;
    }
    return Database(db);
}

Result<Database> Database::open_for_writing(const std::filesystem::path& path, int busy_timeout_ms) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error.message());
    auto db = open(path, Mode::ReadWriteCreate);
    if (!db) return db;
    if (auto timeout = db->set_busy_timeout(busy_timeout_ms); !timeout) return std::unexpected(timeout.error());
    // The last connection to close would copy the log into the file, sync
    // both and delete the log: four syncs and two unlinks, which cost a run
    // after a one-line edit more than its writes. The log stays for the next
    // run to read instead, and a commit that leaves it too long empties it.
    if (sqlite3_db_config(db->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        return sqlite_error(db->db_);
    sqlite3_wal_hook(db->db_, empty_a_long_log, reinterpret_cast<void*>(static_cast<std::intptr_t>(busy_timeout_ms)));
    return db;
}

void Database::empty_a_half_full_log(int busy_timeout_ms) {
    const char* file = sqlite3_db_filename(db_, "main");
    if (file == nullptr || *file == '\0') return;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(std::string(file) + "-wal", error);
    if (error || 2 * bytes <= static_cast<std::uintmax_t>(writer_log_limit_bytes)) return;
    if (empty_log(db_, "main", busy_timeout_ms)) start_log(db_, busy_timeout_ms);
}

Database::Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

Status Database::set_busy_timeout(int milliseconds) {
    if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return sqlite_error(db_);
    return {};
}

Status Database::execute(const char* fixed_sql) {
    if (sqlite3_exec(db_, fixed_sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite_error(db_);
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return sqlite_error(db_);
    if (!statement) return std::unexpected(std::string("empty statement"));
    return Statement(db_, statement);
}

bool Database::last_error_was_busy() const {
    int code = sqlite3_errcode(db_) & 0xFF;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool Database::last_error_was_damage() const {
    int code = sqlite3_errcode(db_) & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

Status Database::reset_to_empty() {
    // The library's own steps: the reset flag, then a VACUUM that rebuilds
    // the file empty.
    if (sqlite3_db_config(db_, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr) != SQLITE_OK) return sqlite_error(db_);
    const int vacuumed = sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
    Status status;
    if (vacuumed != SQLITE_OK) status = sqlite_error(db_);
    (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
    return status;
}

Result<std::int64_t> Database::query_integer(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(std::string("query returned no row"));
    return statement->column_int64(0);
}

Status Database::mark_application(std::int64_t id) {
    auto current = query_integer("PRAGMA application_id");
    if (!current) return std::unexpected(current.error());
    if (*current == id) return {};
    const std::string setting = "PRAGMA application_id=" + std::to_string(id) + ";";
    return execute(setting.c_str());
}

Status Statement::run_for_each_text(std::span<const std::string> texts) {
    for (const std::string& text : texts) {
        reset();
        if (auto bound = bind_text(1, text); !bound) return bound;
        if (auto ran = run(); !ran) return ran;
    }
    return {};
}

Status Database::run_for_each_text(std::string_view sql, std::span<const std::string> texts) {
    if (texts.empty()) return {};
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    return statement->run_for_each_text(texts);
}

}  // namespace quorv::support
