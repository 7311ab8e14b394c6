#pragma once
// The map cache: each file's share of the index as one record of the
// repository's `.quorv/cache/v4.db`, under a digest of the file's path,
// module name, import root and content, beside one manifest naming the run
// identity and every digest of the last publication. Only keys beginning
// with "native/mapping/v6/" are touched (and those of the earlier
// "native/mapping/v3/" to "native/mapping/v5/" forms, removed); reading
// never fails (anything unreadable is a miss) and a failed publication only
// loses the records.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/index_model.hpp"
#include "mapping/mapping_roots.hpp"
#include "model/analyzer.hpp"

namespace quorv::mapping {

struct MapCacheIdentity {
    std::string identity;
    std::vector<std::string> digests;  // one per module, in module order
    // Whether the tree is small enough that its records are read on the
    // command's thread.
    bool small_tree = true;
};

std::string compute_map_file_digest(model::Analyzer analyzer, const MappingModule& module);
MapCacheIdentity compute_map_cache_identity(model::Analyzer analyzer, std::span<const MappingModule> modules);
// The identity of a run whose file digests, one per module in module order,
// are computed already.
MapCacheIdentity map_cache_identity_of(model::Analyzer analyzer, std::vector<std::string> digests);

// SHA-256 of "[identity,payload]" in compact JSON.
std::optional<std::string> fingerprint_map_manifest_payload(std::string_view identity,
                                                            std::span<const std::string> digests);

// What is stored of a file record (its body, sealed) and of the manifest
// (its JSON text); nothing when the share cannot be written.
std::optional<std::string> write_map_file_record(std::string_view digest, const ProjectIndex& payload);
std::optional<std::string> write_map_manifest_record(std::string_view identity, std::span<const std::string> digests);

// A file record's body sealed as stored under `digest`, and back; nothing
// from stored bytes whose fingerprint does not hold or that do not inflate
// to exactly the length they name.
std::optional<std::string> seal_map_file_record(std::string_view digest, std::string_view body);
std::optional<std::string> unseal_map_file_record(std::string_view digest, std::string_view stored);

bool load_map_manifest(const std::filesystem::path& project_root, const MapCacheIdentity& identity);

// One stored share per digest, in order; nothing where the record is
// missing or does not validate.
std::vector<std::optional<ProjectIndex>> load_map_file_records(const std::filesystem::path& project_root,
                                                               std::span<const std::string> digests);

// Both lookups of a run over one connection: whether the manifest hit, and
// the stored shares as load_map_file_records gives them.
struct StoredMapCache {
    bool manifest_hit = false;
    std::vector<std::optional<ProjectIndex>> shares;
};
StoredMapCache load_map_cache(const std::filesystem::path& project_root, const MapCacheIdentity& identity);

// The database of one run's lookups, opened once: what the last publication
// says of the tree is known before its sources are read. Nothing is open
// where the database is missing, foreign or locked.
class MapCacheLookup {
public:
    explicit MapCacheLookup(const std::filesystem::path& project_root);
    ~MapCacheLookup();
    MapCacheLookup(const MapCacheLookup&) = delete;
    MapCacheLookup& operator=(const MapCacheLookup&) = delete;

    // How many files the stored manifest names; nothing without one.
    std::optional<std::size_t> published_file_count();
    // Whether more file records are stored than a small tree has, asked
    // before any is read.
    bool holds_a_larger_tree();
    // Reads every stored file record ahead of the digests, once, for the
    // lookups below to take them from. Not to be called at the same time as
    // another member.
    void read_file_records();
    // Sets the records read ahead to be decoded from both ends at once:
    // decode_beside on one thread, the lookups below on the others; false
    // where none were read. Not to be called at the same time as another
    // member.
    bool share_decoding();
    // Decodes the records no lookup has claimed, from the last, until
    // stopped.
    void decode_beside() noexcept;
    // Ends decode_beside once the record it decodes is done: the records no
    // lookup claimed are no file's. Safe at any time after share_decoding.
    void stop_decoding_beside();
    // Whether the records read ahead are few enough to be a small tree's.
    bool records_of_small_tree() const;
    // The share stored under `digest`, naming `path`, from the records read
    // ahead; nothing where none is or it does not validate. Safe from
    // several threads at once, as long as no other member runs.
    std::optional<ProjectIndex> stored_share(const std::string& digest, const std::filesystem::path& path) const;
    // Whether the stored manifest names the run's identity; the last lookup
    // of the run.
    bool manifest_hit(const MapCacheIdentity& identity);
    // As load_map_cache gives them, each share naming the path of its module
    // where the modules are given; the last lookup of the run.
    StoredMapCache load(const MapCacheIdentity& identity, std::span<const MappingModule> modules = {});
    // Lets the records read ahead go and closes the database, before a
    // publication opens its own connection. A run that publishes nothing
    // leaves both to the process's end.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A run's lookups begun before its roots are known: the database of the
// nearest directory at or above the working one that holds a cache is
// opened, and its records and manifest read, on a thread of their own while
// the configuration is read and the roots resolved. Opening the database
// (its log's index rebuilt, its schema read) costs a warm run of a small
// tree as much as resolving its roots.
class EarlyMapCacheLookup {
public:
    EarlyMapCacheLookup();
    ~EarlyMapCacheLookup();
    EarlyMapCacheLookup(const EarlyMapCacheLookup&) = delete;
    EarlyMapCacheLookup& operator=(const EarlyMapCacheLookup&) = delete;

    // The lookups of `project_root`, its records read: those begun early
    // when they are that root's, fresh ones otherwise. Until settled(), the
    // thread that read them may still be decoding them or reading the
    // manifest: only stored_share may be called.
    MapCacheLookup& take(const std::filesystem::path& project_root);
    // The lookups taken, once the thread that read them is done with them.
    MapCacheLookup& settled();

private:
    struct Begun {
        std::filesystem::path project_root;
        std::unique_ptr<MapCacheLookup> lookup;
    };
    // Opens and reads the lookups for the root the working directory
    // suggests, hands them over, and decodes beside.
    static void begin(std::promise<Begun>& begun);

    std::future<Begun> read_;
    std::future<void> done_;
    std::function<void()> here_;
    std::unique_ptr<MapCacheLookup> lookup_;
};

// One freshly extracted file: its digest and its record text, or nothing
// when the share could not be written.
struct MapPublication {
    std::string digest;
    std::optional<std::string> record;
};

// True when the transaction committed.
bool publish_map_cache(const std::filesystem::path& project_root, const MapCacheIdentity& identity,
                       std::span<const MapPublication> publications);

struct MapCacheStats {
    bool manifest_hit = false;
    std::uint64_t parsed_files = 0;
    std::uint64_t reused_file_records = 0;
    std::uint64_t writes = 0;
    bool storage_failed = false;
    bool internal_error = false;
};

std::string render_map_cache_stats(const MapCacheStats& stats);

}  // namespace quorv::mapping
