#pragma once

// Looking a run up in the check cache and publishing a finished run. Neither
// ever fails a check: a lookup answers a record or nothing, a publication
// answers whether it was committed.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "check/cache/cache_file.hpp"
#include "check/cache/cached_output.hpp"

namespace quorv::check::cache {

inline constexpr std::string_view cache_publication_failed_note =
    "Cache disabled for this run: cache publication failed";

// The stored record for `identity` when it and every file record still
// match the run's file list; nothing on any miss or failure. Never writes.
std::optional<CachedOutput> read_check_cache(const std::filesystem::path& repository_root, std::string_view identity,
                                             std::span<const CacheFile> files, bool color);

// One read-only connection for the lookups of a run, so that opening the
// database and reading back its log is paid once.
class CheckCacheReader {
public:
    // Nothing when the database is missing, unreadable, foreign or of
    // another layout: every lookup would miss.
    static std::optional<CheckCacheReader> open(const std::filesystem::path& repository_root);
    // As read_check_cache.
    std::optional<CachedOutput> read(std::string_view identity, std::span<const CacheFile> files, bool color);

    CheckCacheReader(CheckCacheReader&&) noexcept;
    CheckCacheReader& operator=(CheckCacheReader&&) noexcept;
    ~CheckCacheReader();

private:
    struct State;
    explicit CheckCacheReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Publishes the record and one record per file in one transaction, removing
// stale records and evicting old namespaces; true when committed.
bool store_check_cache(const std::filesystem::path& repository_root, const CachedOutput& record,
                       std::span<const CacheFile> files, bool color);

// A connection opened and prepared for a publication before the run knows
// what it publishes: opening it costs a small tree's run about as much as
// rendering its report, so a run that analyses opens it beside the
// analysis. Opening it takes no lock and writes no record (emptying a
// half-full log, below, does both).
class CachePublicationConnection {
public:
    static CachePublicationConnection open(const std::filesystem::path& repository_root);
    // Copies a log already half as long as a commit may leave it into the
    // file, ahead of the publication: a run that opens the connection
    // beside its analysis then seldom copies it at its commit, two syncs
    // after the report is rendered.
    void empty_a_half_full_log();
    // Reads the chunks the publication of `files`' report could share, and
    // checks their seals, ahead of its transaction: the publication uses
    // them when no other run has committed since, and reads them again
    // otherwise. With them the chunk list of the report stored before: the
    // chunks a new report repeats are then compared with their stored
    // bytes instead of being cut and named anew.
    void read_stored_chunks_ahead(std::span<const CacheFile> files, bool color);

    CachePublicationConnection(CachePublicationConnection&&) noexcept;
    CachePublicationConnection& operator=(CachePublicationConnection&&) noexcept;
    ~CachePublicationConnection();

private:
    friend class CheckCachePublication;
    struct State;
    explicit CachePublicationConnection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The same publication in two steps, so that all of it but the report can be
// done while the report is rendered. `begin` opens and prepares the
// database, takes the write lock, removes the stale rows, writes the file
// records and touches the namespace; `finish` writes the record (of the
// identity begun) and commits, true when committed. A failure in `begin` is
// kept for `finish` to answer; dropped unfinished, a publication writes
// nothing.
class CheckCachePublication {
public:
    static CheckCachePublication begin(const std::filesystem::path& repository_root, std::string_view identity,
                                       std::span<const CacheFile> files, bool color);
    // The same on a connection opened before.
    static CheckCachePublication begin(CachePublicationConnection connection, std::string_view identity,
                                       std::span<const CacheFile> files, bool color);
    bool finish(const CachedOutput& record);

    CheckCachePublication(CheckCachePublication&&) noexcept;
    CheckCachePublication& operator=(CheckCachePublication&&) noexcept;
    ~CheckCachePublication();

private:
    struct State;
    explicit CheckCachePublication(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quorv::check::cache
