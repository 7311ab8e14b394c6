#include "mapping/map_cache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "mapping/file_loops.hpp"
#include "mapping/index_record.hpp"
#include "support/block_compression.hpp"
#include "support/json.hpp"
#include "support/json_fields.hpp"
#include "support/json_record_table.hpp"
#include "support/sha256.hpp"
#include "support/sqlite_database.hpp"

namespace quorv::mapping {

namespace {

using support::Database;
using support::Status;

constexpr std::int64_t application_id = 0x514D564B;
constexpr int publication_busy_timeout_ms = 1000;

// Raised whenever the extracted facts or their stored form change, so
// older records miss.
constexpr std::string_view digest_tag = "native-map-v6";
constexpr std::string_view manifest_key = "native/mapping/v6/manifest";
constexpr std::string_view manifest_kind = "native-map-manifest-v6";
constexpr std::string_view file_key_prefix = "native/mapping/v6/files/";
constexpr std::string_view file_kind = "native-map-file-v6";
// Records of earlier forms, removed by the next publication.
constexpr std::array<std::string_view, 3> retired_key_prefixes = {"native/mapping/v3/", "native/mapping/v4/",
                                                                  "native/mapping/v5/"};

// A stored file record: the SHA-256 (64 hex digits) of the file's digest
// and of the bytes after it, then the body's length, 8 bytes little-endian,
// then the body (index_record) as one LZ4 block. The fingerprint covers the
// packed bytes, a few times fewer than the body, and binds the record to
// its key. Reading the records is the serial part of a warm run; the
// blocks are checked and inflated on the workers.
constexpr std::size_t fingerprint_digits = 64;
constexpr std::size_t packed_length_bytes = 8;

// The version is written only into a new database: a higher one belongs to
// the check cache, which then keeps its records. The page size, too, takes
// only in a new database, and the check cache shares it: it gets the large
// pages the check's report chunks want even when `map` creates it.
constexpr const char* schema_script =
    "PRAGMA page_size=65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
    "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, data BLOB NOT NULL) "
    "WITHOUT ROWID;";

constexpr std::string_view upsert_statement =
    "INSERT INTO records(key,kind,data) VALUES (?,?,?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

// The first key after every key that starts with `prefix`.
std::string key_range_end(std::string_view prefix) {
    std::string end(prefix);
    end.back() = static_cast<char>(end.back() + 1);
    return end;
}

std::filesystem::path database_path(const std::filesystem::path& project_root) {
    return project_root / ".quorv" / "cache" / "v4.db";
}

// Every text is fed as its 64-bit big-endian length and its bytes, so that
// no two field lists digest alike.
void feed(support::Sha256& digest, std::string_view text) {
    std::array<char, 8> length{};
    std::uint64_t size = text.size();
    for (int index = 7; index >= 0; --index) {
        length[static_cast<std::size_t>(index)] = static_cast<char>(size & 0xFF);
        size >>= 8;
    }
    digest.update(std::string_view(length.data(), length.size())).update(text);
}

// The analyzer's first contract: a bump of it invalidates its records.
std::string_view backend_of(model::Analyzer analyzer) {
    return model::analyzer_descriptor(analyzer).contract_identifiers.front();
}

// SHA-256 of the compact array [identity,payload].
std::string fingerprint_of(std::string_view identity, std::string_view payload) {
    std::string head = "[";
    support::json::append_string_literal(head, identity);
    head += ',';
    support::Sha256 digest;
    digest.update(head).update(payload).update("]");
    return digest.hex();
}

// Read-only, no busy timeout: a database that is missing, foreign or locked
// is a miss.
std::optional<Database> open_for_lookup(const std::filesystem::path& project_root) {
    auto db = Database::open(database_path(project_root), Database::Mode::ReadOnly);
    if (!db) return std::nullopt;
    auto id = db->query_integer("PRAGMA application_id");
    if (!id || *id != application_id) return std::nullopt;
    return std::optional<Database>(std::move(*db));
}

std::optional<std::string> select_data(support::Statement& statement, std::string_view key, std::string_view kind) {
    statement.reset();
    if (!statement.bind_text(1, key) || !statement.bind_text(2, kind)) return std::nullopt;
    auto row = statement.step();
    if (!row || !*row) return std::nullopt;
    return statement.column_text(0);
}

// The envelope of the manifest: the run identity, the digest list and the
// list's fingerprint.
struct ManifestRecord {
    std::string identity;
    std::vector<std::string> payload;
    std::string payload_fingerprint;
};

constexpr support::json::FieldRow<ManifestRecord> manifest_fields[] = {
    support::json::field<&ManifestRecord::identity>("identity"),
    support::json::field<&ManifestRecord::payload>("payload"),
    support::json::field<&ManifestRecord::payload_fingerprint>("payload_fingerprint"),
};
constexpr auto manifest_table = support::json::record_table({"struct CacheRecord"}, manifest_fields);

std::optional<ManifestRecord> read_manifest_record(std::string_view text) {
    support::json::Cursor cursor(text);
    ManifestRecord record;
    if (!support::json::read_record(cursor, manifest_table, record) || !cursor.finish()) return std::nullopt;
    return record;
}

std::string fingerprint_of_packed(std::string_view digest, std::string_view packed) {
    support::Sha256 fingerprint;
    feed(fingerprint, digest);
    fingerprint.update(packed);
    return fingerprint.hex();
}

// The body's length, then the body as one LZ4 block.
std::optional<std::string> pack_body(std::string_view body) {
    std::string packed(packed_length_bytes, '\0');
    std::uint64_t length = body.size();
    for (std::size_t index = 0; index < packed_length_bytes; ++index) {
        packed[index] = static_cast<char>(length & 0xFF);
        length >>= 8;
    }
    try {
        packed += support::compress_block(body);
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return packed;
}

std::optional<std::string> unpack_body(std::string_view packed) {
    if (packed.size() < packed_length_bytes) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t index = packed_length_bytes; index > 0; --index)
        length = (length << 8) | static_cast<unsigned char>(packed[index - 1]);
    // An LZ4 block inflates at most 255-fold.
    const std::string_view block = packed.substr(packed_length_bytes);
    if (length / 255 > block.size()) return std::nullopt;
    // Filled by the inflation itself: no zeroing pass over a fresh buffer.
    bool inflated = false;
    std::string body;
    body.resize_and_overwrite(static_cast<std::size_t>(length), [&](char* data, std::size_t size) {
        inflated = support::decompress_block_exact(block, data, size);
        return inflated ? size : 0;
    });
    if (!inflated) return std::nullopt;
    return body;
}

std::optional<std::string> seal(std::string_view digest, std::string_view body) {
    std::optional<std::string> packed = pack_body(body);
    if (!packed) return std::nullopt;
    return fingerprint_of_packed(digest, *packed) + *packed;
}

// The body of a record stored under `digest`, when its fingerprint holds
// and it inflates to the length it names.
std::optional<std::string> unseal(std::string_view digest, std::string_view stored) {
    if (stored.size() < fingerprint_digits) return std::nullopt;
    const std::string_view packed = stored.substr(fingerprint_digits);
    if (fingerprint_of_packed(digest, packed) != stored.substr(0, fingerprint_digits)) return std::nullopt;
    return unpack_body(packed);
}

std::optional<ProjectIndex> stored_share(std::string_view digest, std::string_view stored,
                                         std::optional<SharedPath> placed) {
    std::optional<std::string> body = unseal(digest, stored);
    if (!body) return std::nullopt;
    auto share = read_index_record(std::make_shared<const std::string>(std::move(*body)), std::move(placed));
    if (!share) return std::nullopt;
    return std::move(*share);
}

// A manifest is bound as text, a packed file record as a blob.
Status upsert(support::Statement& statement, std::string_view key, std::string_view kind, std::string_view data,
              bool blob) {
    statement.reset();
    if (auto bound = statement.bind_text(1, key); !bound) return bound;
    if (auto bound = statement.bind_text(2, kind); !bound) return bound;
    if (auto bound = blob ? statement.bind_blob(3, data) : statement.bind_text(3, data); !bound) return bound;
    return statement.run();
}

Status delete_retired_records(Database& db) {
    auto statement = db.prepare("DELETE FROM records WHERE key >= ? AND key < ?");
    if (!statement) return std::unexpected(statement.error());
    for (std::string_view prefix : retired_key_prefixes) {
        statement->reset();
        if (auto bound = statement->bind_text(1, prefix); !bound) return bound;
        if (auto bound = statement->bind_text(2, key_range_end(prefix)); !bound) return bound;
        if (auto deleted = statement->run(); !deleted) return deleted;
    }
    return {};
}

// The file keys below the prefix that no digest of the run names. LIKE
// folds case, so the prefix is compared again byte for byte.
support::Result<std::vector<std::string>> stale_file_keys(Database& db, const std::vector<std::string>& current) {
    std::vector<std::string> stale;
    auto select = db.prepare("SELECT key FROM records WHERE key LIKE ?");
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind_text(1, std::string(file_key_prefix) + "%"); !bound)
        return std::unexpected(bound.error());
    // A failing step ends the rows as if they were exhausted.
    while (true) {
        auto row = select->step();
        if (!row || !*row) return stale;
        std::string key = select->column_text(0);
        if (key.starts_with(file_key_prefix) && !std::binary_search(current.begin(), current.end(), key)) {
            stale.push_back(std::move(key));
        }
    }
}

Status write_publication(Database& db, const MapCacheIdentity& identity, std::span<const MapPublication> publications) {
    auto statement = db.prepare(upsert_statement);
    if (!statement) return std::unexpected(statement.error());
    for (const MapPublication& publication : publications) {
        if (!publication.record) return support::fail("a file record could not be written");
        std::string key = std::string(file_key_prefix) + publication.digest;
        if (auto written = upsert(*statement, key, file_kind, *publication.record, true); !written) return written;
    }
    std::optional<std::string> manifest = write_map_manifest_record(identity.identity, identity.digests);
    if (!manifest) return support::fail("the manifest could not be written");
    if (auto written = upsert(*statement, manifest_key, manifest_kind, *manifest, false); !written) return written;
    if (auto deleted = delete_retired_records(db); !deleted) return deleted;

    std::vector<std::string> current;
    current.reserve(identity.digests.size());
    for (const std::string& digest : identity.digests) current.push_back(std::string(file_key_prefix) + digest);
    std::sort(current.begin(), current.end());
    auto stale = stale_file_keys(db, current);
    if (!stale) return std::unexpected(stale.error());
    return db.run_for_each_text("DELETE FROM records WHERE key = ?", *stale);
}

// The schema, the markers and the records in one transaction. `damaged`
// tells a failure that found the file damaged or not a database at all.
Status write_map_cache(Database& db, const MapCacheIdentity& identity, std::span<const MapPublication> publications,
                       bool& damaged) {
    auto failed = [&](Status status, bool in_transaction) {
        damaged = db.last_error_was_damage();
        if (in_transaction) (void)db.execute("ROLLBACK");
        return status;
    };
    if (auto created = db.execute(schema_script); !created) return failed(created, false);
    if (auto marked = db.mark_application(application_id); !marked) return failed(marked, false);
    auto version = db.query_integer("PRAGMA user_version");
    if (!version) return failed(std::unexpected(version.error()), false);
    if (*version == 0) {
        if (auto set = db.execute("PRAGMA user_version=1;"); !set) return failed(set, false);
    }
    if (auto begun = db.execute("BEGIN DEFERRED"); !begun) return failed(begun, false);
    if (auto written = write_publication(db, identity, publications); !written) return failed(written, true);
    if (auto committed = db.execute("COMMIT"); !committed) return failed(committed, true);
    return {};
}

Status publish(const std::filesystem::path& project_root, const MapCacheIdentity& identity,
               std::span<const MapPublication> publications) {
    auto db = Database::open_for_writing(database_path(project_root), publication_busy_timeout_ms);
    if (!db) return std::unexpected(db.error());
    bool damaged = false;
    Status written = write_map_cache(*db, identity, publications, damaged);
    // A damaged file would fail every publication after it: it holds
    // nothing a run could use, so it is emptied in place and written again.
    if (!written && damaged) {
        if (auto reset = db->reset_to_empty(); !reset) return reset;
        written = write_map_cache(*db, identity, publications, damaged);
    }
    return written;
}

std::optional<ManifestRecord> stored_manifest(Database& db) {
    auto statement = db.prepare("SELECT data FROM records WHERE key = ? AND kind = ?");
    if (!statement) return std::nullopt;
    std::optional<std::string> text = select_data(*statement, manifest_key, manifest_kind);
    if (!text) return std::nullopt;
    return read_manifest_record(*text);
}

bool manifest_matches(const std::optional<ManifestRecord>& record, const MapCacheIdentity& identity) {
    if (!record || record->identity != identity.identity || record->payload != identity.digests) return false;
    std::optional<std::string> fingerprint = fingerprint_map_manifest_payload(record->identity, record->payload);
    return fingerprint && *fingerprint == record->payload_fingerprint;
}

// Calls `each` with the digest of every stored file record and the
// statement standing at that row (key, data). One range scan in key order:
// lookups one key at a time are several times slower.
template <class Each>
void scan_file_records(Database& db, Each&& each) {
    auto statement = db.prepare("SELECT key, data FROM records WHERE key >= ? AND key < ? AND kind = ?");
    if (!statement || !statement->bind_text(1, file_key_prefix) ||
        !statement->bind_text(2, key_range_end(file_key_prefix)) || !statement->bind_text(3, file_kind))
        return;
    while (true) {
        auto row = statement->step();
        if (!row || !*row) return;
        std::string_view key = statement->column_view(0);
        if (key.starts_with(file_key_prefix)) each(key.substr(file_key_prefix.size()), *statement);
    }
}

// Every stored file record, packed, by its digest.
using PackedRecords = std::unordered_map<std::string, std::string>;

PackedRecords read_packed_records(Database* db) {
    PackedRecords records;
    if (db == nullptr) return records;
    scan_file_records(*db, [&](std::string_view digest, support::Statement& row) {
        records.emplace(std::string(digest), std::string(row.column_view(1)));
    });
    return records;
}

// Whether every definition of `share` names `path`, as those of a share
// read with its definitions placed there do.
bool placed_at(const ProjectIndex& share, const std::filesystem::path& path) {
    const auto names_path = [&](const auto& entry) { return entry.second.path.get().native() == path.native(); };
    return std::ranges::all_of(share.functions, names_path) && std::ranges::all_of(share.classes, names_path);
}

// The records read ahead, each decoded by whichever thread claims it first:
// the thread that read them, from the last on, while the threads that hash
// the sources look their files up. A share decoded beside names the paths
// it was stored with.
class SharedDecoding {
public:
    explicit SharedDecoding(const PackedRecords& records) : claims_(records.size()), shares_(records.size()) {
        records_.reserve(records.size());
        for (const auto& record : records) {
            places_.emplace(record.first, records_.size());
            records_.push_back(&record);
        }
    }

    // Decodes every record not claimed yet, from the last, until stopped. A
    // record that fails here is left for the lookup to decode.
    void decode_beside() noexcept {
        for (std::size_t place = records_.size(); place-- > 0;) {
            if (stopped_.load(std::memory_order_relaxed)) return;
            int free = unclaimed;
            if (!claims_[place].compare_exchange_strong(free, decoding)) continue;
            try {
                shares_[place] = stored_share(records_[place]->first, records_[place]->second, std::nullopt);
            } catch (const std::exception&) {
                shares_[place].reset();
            }
            claims_[place].store(decoded, std::memory_order_release);
            claims_[place].notify_all();
        }
    }

    // The share decoded beside under `digest` where it names `path`;
    // nothing where the record is this thread's to decode, or not there.
    std::optional<ProjectIndex> take(const std::string& digest, const std::filesystem::path& path) {
        auto found = places_.find(digest);
        if (found == places_.end()) return std::nullopt;
        std::atomic<int>& claim = claims_[found->second];
        int free = unclaimed;
        if (claim.compare_exchange_strong(free, taken)) return std::nullopt;
        claim.wait(decoding, std::memory_order_acquire);
        std::optional<ProjectIndex> share = std::exchange(shares_[found->second], std::nullopt);
        if (share && !placed_at(*share, path)) return std::nullopt;
        return share;
    }

    void stop() { stopped_.store(true, std::memory_order_relaxed); }

private:
    static constexpr int unclaimed = 0;
    static constexpr int decoding = 1;
    static constexpr int decoded = 2;
    static constexpr int taken = 3;

    std::vector<const PackedRecords::value_type*> records_;
    std::unordered_map<std::string_view, std::size_t> places_;
    std::vector<std::atomic<int>> claims_;
    std::vector<std::optional<ProjectIndex>> shares_;
    std::atomic<bool> stopped_{false};
};

// The share stored under `digest`, when its record validates.
std::optional<ProjectIndex> share_of(const PackedRecords& records, const std::string& digest,
                                     std::optional<SharedPath> placed) {
    auto found = records.find(digest);
    if (found == records.end()) return std::nullopt;
    return stored_share(digest, found->second, std::move(placed));
}

}  // namespace

std::string compute_map_file_digest(model::Analyzer analyzer, const MappingModule& module) {
    support::Sha256 digest;
    for (std::string_view text : {digest_tag, model::analyzer_name(analyzer), backend_of(analyzer),
                                  std::string_view(module.relative_path), std::string_view(module.module_name),
                                  std::string_view(module.root), std::string_view(module.source_sha256)}) {
        feed(digest, text);
    }
    return digest.hex();
}

MapCacheIdentity compute_map_cache_identity(model::Analyzer analyzer, std::span<const MappingModule> modules) {
    std::vector<std::string> digests(modules.size());
    for_each_file(modules.size(), is_small_tree(modules.size()),
                  [&](std::size_t index) { digests[index] = compute_map_file_digest(analyzer, modules[index]); });
    return map_cache_identity_of(analyzer, std::move(digests));
}

MapCacheIdentity map_cache_identity_of(model::Analyzer analyzer, std::vector<std::string> digests) {
    MapCacheIdentity identity;
    identity.small_tree = is_small_tree(digests.size());
    identity.digests = std::move(digests);
    support::Sha256 digest;
    for (std::string_view text : {digest_tag, model::analyzer_name(analyzer), backend_of(analyzer)}) feed(digest, text);
    for (const std::string& file_digest : identity.digests) feed(digest, file_digest);
    identity.identity = digest.hex();
    return identity;
}

std::optional<std::string> fingerprint_map_manifest_payload(std::string_view identity,
                                                            std::span<const std::string> digests) {
    std::string text;
    support::json::write_string_list_json(text, digests);
    return fingerprint_of(identity, text);
}

std::optional<std::string> write_map_file_record(std::string_view digest, const ProjectIndex& payload) {
    // One buffer per thread: each worker writes the records of its files.
    thread_local std::string body;
    body.clear();
    if (!write_index_record(payload, body)) return std::nullopt;
    return seal(digest, body);
}

std::optional<std::string> seal_map_file_record(std::string_view digest, std::string_view body) {
    return seal(digest, body);
}

std::optional<std::string> unseal_map_file_record(std::string_view digest, std::string_view stored) {
    return unseal(digest, stored);
}

std::optional<std::string> write_map_manifest_record(std::string_view identity, std::span<const std::string> digests) {
    std::optional<std::string> fingerprint = fingerprint_map_manifest_payload(identity, digests);
    if (!fingerprint) return std::nullopt;
    ManifestRecord record{std::string(identity), {digests.begin(), digests.end()}, std::move(*fingerprint)};
    std::string text;
    support::json::write_record(text, manifest_table, record);
    return text;
}

bool load_map_manifest(const std::filesystem::path& project_root, const MapCacheIdentity& identity) {
    std::optional<Database> db = open_for_lookup(project_root);
    return db && manifest_matches(stored_manifest(*db), identity);
}

std::vector<std::optional<ProjectIndex>> load_map_file_records(const std::filesystem::path& project_root,
                                                               std::span<const std::string> digests) {
    std::optional<Database> db = open_for_lookup(project_root);
    const PackedRecords records = read_packed_records(db ? &*db : nullptr);
    std::vector<std::optional<ProjectIndex>> shares(digests.size());
    // Without the modules the tree's size is unknown: read on this thread.
    for (std::size_t index = 0; index < digests.size(); ++index)
        shares[index] = share_of(records, digests[index], std::nullopt);
    return shares;
}

StoredMapCache load_map_cache(const std::filesystem::path& project_root, const MapCacheIdentity& identity) {
    return MapCacheLookup(project_root).load(identity);
}

// One connection for every lookup: a warm run of a small tree spends a good
// part of its time opening the database.
struct MapCacheLookup::State {
    std::optional<Database> db;
    std::optional<std::optional<ManifestRecord>> manifest;
    std::optional<PackedRecords> read_ahead;
    std::optional<SharedDecoding> shared;

    const std::optional<ManifestRecord>& stored() {
        if (!manifest) manifest = db ? stored_manifest(*db) : std::nullopt;
        return *manifest;
    }
};

MapCacheLookup::MapCacheLookup(const std::filesystem::path& project_root) : state_(std::make_unique<State>()) {
    if (std::optional<Database> db = open_for_lookup(project_root)) state_->db.emplace(std::move(*db));
}

MapCacheLookup::~MapCacheLookup() = default;

std::optional<std::size_t> MapCacheLookup::published_file_count() {
    const std::optional<ManifestRecord>& record = state_->stored();
    if (!record) return std::nullopt;
    return record->payload.size();
}

bool MapCacheLookup::holds_a_larger_tree() {
    if (!state_->db) return false;
    auto statement =
        state_->db->prepare("SELECT 1 FROM records WHERE key >= ? AND key < ? AND kind = ? LIMIT 1 OFFSET ?");
    if (!statement || !statement->bind_text(1, file_key_prefix) ||
        !statement->bind_text(2, key_range_end(file_key_prefix)) || !statement->bind_text(3, file_kind) ||
        !statement->bind_int64(4, static_cast<std::int64_t>(small_tree_files) - 1))
        return false;
    auto row = statement->step();
    return row && *row;
}

void MapCacheLookup::read_file_records() {
    if (state_->read_ahead) return;
    state_->read_ahead = read_packed_records(state_->db ? &*state_->db : nullptr);
}

void MapCacheLookup::stop_decoding_beside() {
    if (state_->shared) state_->shared->stop();
}

bool MapCacheLookup::share_decoding() {
    if (!state_->read_ahead) return false;
    state_->shared.emplace(*state_->read_ahead);
    return true;
}

bool MapCacheLookup::records_of_small_tree() const {
    return state_->read_ahead && is_small_tree(state_->read_ahead->size());
}

void MapCacheLookup::decode_beside() noexcept {
    if (state_->shared) state_->shared->decode_beside();
}

std::optional<ProjectIndex> MapCacheLookup::stored_share(const std::string& digest,
                                                         const std::filesystem::path& path) const {
    if (!state_->read_ahead) return std::nullopt;
    if (state_->shared) {
        if (std::optional<ProjectIndex> share = state_->shared->take(digest, path)) return share;
    }
    return share_of(*state_->read_ahead, digest, SharedPath(path));
}

bool MapCacheLookup::manifest_hit(const MapCacheIdentity& identity) {
    return manifest_matches(state_->stored(), identity);
}

void MapCacheLookup::close() {
    state_->shared.reset();
    state_->read_ahead.reset();
    state_->db.reset();
}

// A share read back names the file where its module stands now, when the
// modules are given: the digest covers repository-relative texts only, so a
// moved checkout still hits.
StoredMapCache MapCacheLookup::load(const MapCacheIdentity& identity, std::span<const MappingModule> modules) {
    read_file_records();
    StoredMapCache stored;
    stored.shares.resize(identity.digests.size());
    for_each_file(identity.digests.size(), identity.small_tree, [&](std::size_t index) {
        std::optional<SharedPath> placed;
        if (index < modules.size()) placed.emplace(modules[index].path);
        stored.shares[index] = share_of(*state_->read_ahead, identity.digests[index], std::move(placed));
    });
    stored.manifest_hit = manifest_hit(identity);
    return stored;
}

namespace {

// The nearest directory at or above the working one whose cache database
// exists; nothing when none does.
std::optional<std::filesystem::path> nearest_cached_root() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::canonical(std::filesystem::current_path(error), error);
    if (error) return std::nullopt;
    while (true) {
        if (std::filesystem::is_regular_file(database_path(directory), error)) return directory;
        if (!directory.has_relative_path()) return std::nullopt;
        directory = directory.parent_path();
    }
}

}  // namespace

void EarlyMapCacheLookup::begin(std::promise<Begun>& begun) {
    MapCacheLookup* handed = nullptr;
    bool beside = false;
    bool small = false;
    // Joined before the lookups are done.
    std::jthread preparing;
    try {
        std::optional<std::filesystem::path> root = nearest_cached_root();
        if (!root) return begun.set_value({});
        auto lookup = std::make_unique<MapCacheLookup>(*root);
        // A larger tree's read-back runs on the pool, whose setup (its
        // workers' stacks, its allocator and thread server looked up) cost
        // the command's thread half a millisecond after listing the files:
        // it is done on a thread of its own, while the files are listed.
        if (lookup->holds_a_larger_tree()) {
            try {
                preparing = std::jthread([] { prepare_the_pool(); });
            } catch (const std::system_error&) {
                // The command's thread sets the pool up itself.
            }
        }
        lookup->read_file_records();
        // The records are decoded here too, beside the threads that look
        // them up, once they have them. A small tree's manifest is read
        // before, while the command's thread still hashes its sources; a
        // larger tree's after the records are handed over, while the pool
        // looks its files up.
        beside = lookup->share_decoding();
        small = lookup->records_of_small_tree();
        if (small) (void)lookup->published_file_count();
        handed = lookup.get();
        begun.set_value({std::move(*root), std::move(lookup)});
    } catch (const std::exception&) {
        // Nothing was handed over: the command's thread opens its own.
        return begun.set_value({});
    }
    if (!small) {
        try {
            (void)handed->published_file_count();
        } catch (const std::exception&) {
            // The manifest is then read by the run's last lookup.
        }
    }
    if (beside) return handed->decode_beside();
}

EarlyMapCacheLookup::EarlyMapCacheLookup() {
    auto begun = std::make_shared<std::promise<Begun>>();
    auto done = std::make_shared<std::promise<void>>();
    read_ = begun->get_future();
    done_ = done->get_future();
    std::function<void()> work = [begun, done] {
        begin(*begun);
        done->set_value();
    };
    // The thread is not joined: a run waits for its work, not for the
    // thread's own end. Where no thread can be started, the work waits for
    // the first lookup.
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        here_ = std::move(work);
    }
}

EarlyMapCacheLookup::~EarlyMapCacheLookup() {
    if (here_) return;
    // A run that ends early leaves the records to no lookup; those never
    // taken are let go only once the thread is done with them.
    std::optional<Begun> untaken;
    if (read_.valid()) untaken = read_.get();
    if (MapCacheLookup* lookup = untaken ? untaken->lookup.get() : lookup_.get()) lookup->stop_decoding_beside();
    done_.wait();
}

MapCacheLookup& EarlyMapCacheLookup::take(const std::filesystem::path& project_root) {
    if (here_) std::exchange(here_, nullptr)();
    Begun begun = read_.get();
    if (begun.lookup && begun.project_root == project_root) {
        lookup_ = std::move(begun.lookup);
    } else {
        // Those of another root may still be decoded beside: they are let
        // go only once the thread is done with them.
        if (begun.lookup) begun.lookup->stop_decoding_beside();
        done_.wait();
        lookup_ = std::make_unique<MapCacheLookup>(project_root);
        lookup_->read_file_records();
    }
    return *lookup_;
}

MapCacheLookup& EarlyMapCacheLookup::settled() {
    done_.wait();
    return *lookup_;
}

bool publish_map_cache(const std::filesystem::path& project_root, const MapCacheIdentity& identity,
                       std::span<const MapPublication> publications) {
    return publish(project_root, identity, publications).has_value();
}

std::string render_map_cache_stats(const MapCacheStats& stats) {
    return fmt::format(
        "Map cache: manifest={} parsed_files={} reused_file_records={} writes={} storage_failed={} internal_error={}\n",
        stats.manifest_hit ? "hit" : "miss", stats.parsed_files, stats.reused_file_records, stats.writes,
        stats.storage_failed, stats.internal_error);
}

}  // namespace quorv::mapping
