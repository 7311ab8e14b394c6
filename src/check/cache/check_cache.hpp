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

// The same publication in two steps, so that all of it but the report can be
// done while the report is rendered. `begin` opens and prepares the
// database, takes the write lock, removes the stale rows and writes the file
// records; `finish` writes the record (of the identity begun) and commits,
// true when committed. A failure in `begin` is kept for `finish` to answer;
// dropped unfinished, a publication writes nothing.
class CheckCachePublication {
public:
    static CheckCachePublication begin(const std::filesystem::path& repository_root, std::string_view identity,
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
