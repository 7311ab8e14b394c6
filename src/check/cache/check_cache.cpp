#include "check/cache/check_cache.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "check/cache/cache_database.hpp"
#include "check/cache/cache_keys.hpp"
#include "check/cache/file_result_record.hpp"
#include "check/cache/output_chunks.hpp"
#include "check/cache/sealed_record.hpp"
#include "platform/heap_tuning.hpp"
#include "support/block_compression.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"
#include "support/sqlite_database.hpp"

namespace quorv::check::cache {

using support::Result;
using support::Status;

namespace {

constexpr int lookup_busy_timeout_ms = 5000;
// A long report's rows are read from the file's pages where they lie, not
// copied into fresh page buffers first (the thirteen-package tree's 183
// rows step in a third of the time). A short one's are not: mapping the
// file and taking the mapping down cost it more than the copies. Where the
// file cannot be mapped the library reads it as before.
constexpr const char* long_report_mmap_size = "PRAGMA mmap_size=268435456;";
constexpr int publication_busy_timeout_ms = 1000;
// The publication's pages stay in memory until its commit writes them once,
// instead of spilling to the journal half-way: 32 MiB holds the standard
// library's report ten times over.
constexpr const char* publication_cache_size = "PRAGMA cache_size=-32768;";

constexpr std::string_view upsert_file_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'file_result',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";
constexpr std::string_view upsert_output_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'check_output',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

constexpr std::string_view upsert_chunk_record =
    "INSERT INTO records(key,kind,data) VALUES (?,'check_output_chunk',?) ON CONFLICT(key) DO UPDATE SET "
    "kind=excluded.kind,data=excluded.data";

// A chunk's row: its content name under the mode's chunk prefix.
std::string chunk_key(std::string_view chunk_prefix, std::string_view name) {
    std::string key(chunk_prefix);
    key += name;
    return key;
}

// The header a report's row under `key` holds, when its seal and form hold.
std::optional<CachedOutputHeader> header_of_row(std::string_view key, std::string_view data) {
    auto content = open_sealed_record(key, data);
    if (!content) return std::nullopt;
    auto header = deserialize_cached_output_header(*content);
    if (!header) return std::nullopt;
    return std::move(*header);
}

// The stored header under `key`, when its seal and form hold.
Result<std::optional<CachedOutputHeader>> select_header(Database& db, std::string_view key) {
    auto statement = db.prepare("SELECT data FROM records WHERE key = ? AND kind = 'check_output'");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<CachedOutputHeader>();
    return header_of_row(key, statement->column_view(0));
}

// A read-only connection for a lookup, waiting out a publication's commit.
Result<Database> open_for_lookup(const std::filesystem::path& path) {
    auto db = Database::open(path, Database::Mode::ReadOnly);
    if (!db) return std::unexpected(db.error());
    if (auto timeout = db->set_busy_timeout(lookup_busy_timeout_ms); !timeout) return std::unexpected(timeout.error());
    return db;
}

// Chunks in flight at once: enough to keep every worker busy.
std::size_t chunks_in_flight() { return 2 * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()); }

// The header's distinct chunks in name order (the order their rows are
// read in), and for each chunk of the text the distinct one it is.
struct ChunkPlaces {
    struct Distinct {
        std::string_view name;
        std::uint64_t bytes = 0;
    };
    std::vector<Distinct> distinct;
    std::vector<std::size_t> distinct_of;
    // Where each distinct chunk's text lies in one block of them all, in
    // name order, and the block's length.
    std::vector<std::uint64_t> offsets;
    std::uint64_t total_bytes = 0;
    // False when one name stands for chunks of two sizes (no row can be
    // both) or a chunk is larger than any cut makes.
    bool consistent = true;

    explicit ChunkPlaces(const CachedOutputHeader& header) : distinct_of(header.chunks.size()) {
        std::vector<std::pair<std::string_view, std::size_t>> named;
        for (std::size_t index = 0; index < header.chunks.size(); ++index)
            named.emplace_back(header.chunks[index].name, index);
        std::sort(named.begin(), named.end());
        for (const auto& [name, index] : named) {
            const std::uint64_t bytes = header.chunks[index].bytes;
            if (bytes > chunk_maximum_bytes) consistent = false;
            if (distinct.empty() || distinct.back().name != name)
                distinct.push_back({name, bytes});
            else if (distinct.back().bytes != bytes)
                consistent = false;
            distinct_of[index] = distinct.size() - 1;
        }
        offsets.reserve(distinct.size());
        for (const Distinct& chunk : distinct) {
            offsets.push_back(total_bytes);
            total_bytes += chunk.bytes;
        }
    }
};

// A report up to this long is unpacked as its rows are read, into one
// block, and written from there: its few chunks unpack beside the reads in
// less time than the writer's workers take to wake. A longer one stays
// packed until it is written, so that neither its memory nor the faults
// that fill it grow with the report.
constexpr std::uint64_t report_unpacked_ahead_bytes = 4 * 1024 * 1024;

// A chunk's row as read, whose text a long report unpacks only as it is
// written: a replay then never holds the whole report.
class StoredChunkText final : public support::PackedPiece {
public:
    StoredChunkText(std::string data, std::size_t bytes) : PackedPiece(bytes), data_(std::move(data)) {}

    // The row's seal holds and its block gives exactly the chunk's bytes;
    // with `out`, they are unpacked there.
    bool sound(std::string_view key, char* out) const {
        auto parts = split_sealed_record(data_);
        if (!parts || !seal_matches(key, parts->seal, parts->content)) return false;
        return out != nullptr ? support::decompress_block_exact(parts->content, out, size())
                              : support::block_holds_exactly(parts->content, size());
    }
    bool unpack(char* out) const override {
        return support::decompress_block_exact(std::string_view(data_).substr(record_seal_length), out, size());
    }

private:
    std::string data_;
};

// Chunk rows checked by one task: about half a MiB of text.
constexpr std::size_t chunks_per_group = 8;

constexpr std::string_view select_chunk_rows =
    "SELECT key, data FROM records WHERE key >= ? AND key < ? AND kind = 'check_output_chunk' ORDER BY key";

struct StoredGroup {
    std::size_t first = 0;
    std::vector<std::pair<std::string, std::shared_ptr<const StoredChunkText>>> chunks;
};

// The output text from its chunks; nothing when a chunk is missing, extra,
// out of place or damaged. The mode's chunk rows are read in key order,
// and the workers check the seal and the block of each group of rows read
// meanwhile, unpacking a short report's as they go. The text shows every
// distinct chunk where the header places it, so a chunk a report repeats
// is held once; a long report's chunks stay packed until it is written.
Result<std::optional<support::PieceText>> select_output_text(Database& db, std::string_view chunk_prefix,
                                                             const CachedOutputHeader& header) {
    using Text = std::optional<support::PieceText>;
    const ChunkPlaces places(header);
    if (!places.consistent) return Text();
    const std::size_t chunks = places.distinct.size();
    const bool unpack_ahead = places.total_bytes <= report_unpacked_ahead_bytes;
    const std::shared_ptr<const platform::FreshTextBlock> unpacked =
        unpack_ahead ? platform::FreshTextBlock::reserve(places.total_bytes) : nullptr;
    // No address space for it: the report is analysed again.
    if (unpack_ahead && !unpacked) return Text();
    if (!unpack_ahead) (void)db.execute(long_report_mmap_size);

    std::vector<std::shared_ptr<const StoredChunkText>> texts(chunks);
    std::atomic<bool> intact{true};
    support::TaskGroup checks;
    auto check_group = [&](std::shared_ptr<const StoredGroup> group) {
        checks.run([&, group] {
            const std::size_t last = group->first + group->chunks.size() - 1;
            if (unpacked)
                unpacked->populate(places.offsets[group->first], places.offsets[last] + places.distinct[last].bytes);
            for (std::size_t slot = 0; slot < group->chunks.size(); ++slot) {
                const auto& [key, text] = group->chunks[slot];
                char* out = unpacked ? unpacked->data() + places.offsets[group->first + slot] : nullptr;
                if (!text->sound(key, out)) {
                    intact.store(false, std::memory_order_relaxed);
                    return;
                }
                texts[group->first + slot] = text;
            }
        });
    };
    auto read_rows = [&]() -> support::Status {
        // The whole of the mode's range, so that no stray row goes unseen.
        auto statement = prepare_key_bounds(db, select_chunk_rows, chunk_prefix, key_range_end(chunk_prefix));
        if (!statement) return std::unexpected(statement.error());
        auto group = std::make_shared<StoredGroup>();
        for (std::size_t taken = 0; taken < chunks; ++taken) {
            if (!intact.load(std::memory_order_relaxed)) return {};
            auto row = statement->step();
            if (!row) return std::unexpected(row.error());
            std::string key = chunk_key(chunk_prefix, places.distinct[taken].name);
            if (!*row || statement->column_view(0) != key) {
                intact.store(false, std::memory_order_relaxed);
                return {};
            }
            group->chunks.emplace_back(std::move(key),
                                       std::make_shared<const StoredChunkText>(std::string(statement->column_view(1)),
                                                                               places.distinct[taken].bytes));
            if (group->chunks.size() == chunks_per_group) {
                check_group(std::move(group));
                group = std::make_shared<StoredGroup>(StoredGroup{taken + 1, {}});
            }
        }
        if (!group->chunks.empty()) check_group(std::move(group));
        // No row may follow the last.
        auto extra = statement->step();
        if (!extra) return std::unexpected(extra.error());
        if (*extra) intact.store(false, std::memory_order_relaxed);
        return {};
    };
    const support::Status read = read_rows();
    checks.wait();
    if (!read) return std::unexpected(read.error());
    if (!intact.load()) return Text();
    support::PieceText output;
    for (const std::size_t distinct : places.distinct_of) {
        if (unpacked)
            output.append_shared(unpacked, std::string_view(unpacked->data() + places.offsets[distinct],
                                                            places.distinct[distinct].bytes));
        else
            output.append_packed(texts[distinct]);
    }
    return Text(std::move(output));
}

// One scan serves every file of the run; the records' keys (a digest
// each) are named on the workers during the scan, and the seals and fields
// of the records are checked there after it, while this thread does
// `beside` (the connection is free again by then).
template <class Beside>
Result<bool> file_records_match(Database& db, std::string_view ns, std::span<const CacheFile> files, Beside&& beside) {
    std::vector<std::string> keys(files.size());
    support::TaskGroup naming;
    naming.run([&] {
        support::for_each_index(files.size(),
                                [&](std::size_t index) { keys[index] = cache_file_key(ns, files[index]); });
    });
    auto rows = select_file_results(db, ns);
    naming.wait();
    if (!rows) return std::unexpected(rows.error());
    std::atomic<bool> matched{true};
    support::TaskGroup checking;
    checking.run([&] {
        support::for_each_index(files.size(), [&](std::size_t index) {
            std::optional<std::string_view> content;
            if (auto data = stored_data(*rows, keys[index])) content = open_sealed_record(keys[index], *data);
            if (!content || !file_result_matches(*content, files[index]))
                matched.store(false, std::memory_order_relaxed);
        });
    });
    beside();
    checking.wait();
    return matched.load();
}

// A lookup connection to a database of this application and layout;
// nothing for one of another (records of another layout are purged by the
// next publication, never read).
Result<std::optional<Database>> open_layout_for_lookup(const std::filesystem::path& path) {
    auto db = open_for_lookup(path);
    if (!db) return std::unexpected(db.error());
    auto application_id = db->query_integer("PRAGMA application_id");
    if (!application_id) return std::unexpected(application_id.error());
    if (*application_id != cache_application_id) return std::optional<Database>();
    auto version = db->query_integer("PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    if (*version != cache_schema_version) return std::optional<Database>();
    return std::optional<Database>(std::move(*db));
}

Result<std::optional<CachedOutput>> look_up(Database& db, std::string_view identity, std::span<const CacheFile> files,
                                            bool color) {
    std::string ns = cache_namespace(files);
    std::string output_key = cache_output_key(ns, color, identity);
    auto header = select_header(db, output_key);
    if (!header) return std::unexpected(header.error());
    if (!*header) return std::optional<CachedOutput>();
    if ((*header)->identity != identity || (*header)->file_count != files.size()) return std::optional<CachedOutput>();
    // The file records are checked while the chunks are read: a hit needs
    // both, and a miss they settle is rare once the identity has matched.
    const std::string chunk_prefix = cache_chunk_prefix(ns, color);
    Result<std::optional<support::PieceText>> text = std::optional<support::PieceText>();
    const Result<bool> matched =
        file_records_match(db, ns, files, [&] { text = select_output_text(db, chunk_prefix, **header); });
    if (!matched) return std::unexpected(matched.error());
    if (!*matched) return std::optional<CachedOutput>();
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<CachedOutput>();
    return std::optional<CachedOutput>(
        CachedOutput{std::move((*header)->identity), std::move(**text), (*header)->exit_code, (*header)->file_count});
}

Status upsert(Statement& statement, std::string_view key, std::string_view data) {
    statement.reset();
    if (auto bound = statement.bind_text(1, key); !bound) return bound;
    if (auto bound = statement.bind_blob(2, data); !bound) return bound;
    return statement.run();
}

// Switching a database to WAL while another connection opens it fails at
// once, without the busy handler; wait for it within the same budget.
template <class Step>
auto waiting_while_busy(Database& db, Step step) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(publication_busy_timeout_ms);
    while (true) {
        auto done = step();
        if (done || !db.last_error_was_busy() || std::chrono::steady_clock::now() >= deadline) return done;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Tables, markers and the one-time purge of older key layouts; inside the
// publication's transaction.
Status prepare_schema(Database& db) {
    if (auto created = create_cache_schema(db); !created) return created;
    auto version = db.query_integer("PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    if (*version >= cache_schema_version) return {};
    // Older layouts: unsealed records, whole reports in one row, raw, zlib
    // or fixed-offset chunks, older keys.
    if (auto purged = db.execute("DELETE FROM records WHERE key LIKE 'native/file/%' OR key LIKE "
                                 "'native/check-output/%' OR key LIKE 'native/surface/%'");
        !purged)
        return purged;
    static_assert(cache_schema_version == 6);
    return db.execute("PRAGMA user_version=6;");
}

struct StoredChunks {
    std::vector<std::string> present;
    std::vector<std::string> sound;
    // The chunks of the report stored before, in order, where its header
    // was read and is sound; then also the block of each sound chunk, as
    // `sound` orders them.
    std::vector<CachedOutputChunk> previous;
    std::vector<std::string> sound_blocks;
    // A short previous report unpacked ahead, and for each of its chunks
    // whether its block gave its bytes there.
    std::string previous_text;
    std::vector<char> previous_unpacked;

    // The block of the sound chunk named `name`, if kept.
    std::optional<std::string_view> block_of(std::string_view name) const {
        auto found = std::lower_bound(sound.begin(), sound.end(), name);
        if (found == sound.end() || *found != name || sound_blocks.empty()) return std::nullopt;
        return std::string_view(sound_blocks[static_cast<std::size_t>(found - sound.begin())]);
    }
};

// Whether bytes [begin, begin + size) of `text` are `bytes`.
bool text_holds(const PieceIndex& text, std::uint64_t begin, std::string_view bytes) {
    if (begin + bytes.size() > text.size()) return false;
    std::size_t at = 0;
    for (std::string_view view : text.slice(begin, begin + bytes.size())) {
        if (view != bytes.substr(at, view.size())) return false;
        at += view.size();
    }
    return true;
}

// A short previous report, unpacked beside the analysis: after the
// rendering only its comparisons with the new text are left.
void unpack_previous_report(StoredChunks& stored) {
    std::uint64_t total = 0;
    for (const CachedOutputChunk& chunk : stored.previous) total += chunk.bytes;
    if (total > report_unpacked_ahead_bytes) return;
    stored.previous_text.resize(total);
    stored.previous_unpacked.assign(stored.previous.size(), 0);
    std::uint64_t offset = 0;
    for (std::size_t index = 0; index < stored.previous.size(); ++index) {
        const CachedOutputChunk& chunk = stored.previous[index];
        const std::optional<std::string_view> block = stored.block_of(chunk.name);
        stored.previous_unpacked[index] =
            block && support::decompress_block_exact(*block, stored.previous_text.data() + offset, chunk.bytes);
        offset += chunk.bytes;
    }
}

// Which chunks of the report stored before the new text repeats, where
// they lay and where they lay moved by the change in length: each stored
// chunk's bytes (unpacked ahead, or from its block now) are compared on the
// workers, several times faster than naming the bytes anew. A chunk whose
// row is not sound repeats nowhere.
StoredCuts repeated_stored_chunks(const PieceIndex& text, const StoredChunks& stored) {
    StoredCuts cuts;
    const std::size_t count = stored.previous.size();
    std::vector<std::uint64_t> starts(count);
    std::uint64_t stored_size = 0;
    for (std::size_t index = 0; index < count; ++index) {
        starts[index] = stored_size;
        stored_size += stored.previous[index].bytes;
        cuts.sizes.push_back(stored.previous[index].bytes);
    }
    cuts.in_place.assign(count, 0);
    cuts.moved.assign(count, 0);
    // Where the new text would hold a stored chunk's bytes: where they lay,
    // and where they lay moved.
    auto places_of = [&](std::size_t index) {
        const std::uint64_t in_place = starts[index];
        const std::optional<std::uint64_t> moved =
            starts[index] + text.size() >= stored_size
                ? std::optional<std::uint64_t>(starts[index] + text.size() - stored_size)
                : std::nullopt;
        return std::pair(in_place, moved);
    };
    auto compare = [&](std::size_t index, std::string_view bytes) {
        const auto [in_place, moved] = places_of(index);
        cuts.in_place[index] = text_holds(text, in_place, bytes);
        cuts.moved[index] = moved == in_place ? cuts.in_place[index] : moved && text_holds(text, *moved, bytes);
    };
    const bool unpacked_ahead = !stored.previous_unpacked.empty();
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t index) {
        const CachedOutputChunk& chunk = stored.previous[index];
        if (unpacked_ahead) {
            if (stored.previous_unpacked[index])
                compare(index, std::string_view(stored.previous_text).substr(starts[index], chunk.bytes));
            return;
        }
        const std::optional<std::string_view> block = stored.block_of(chunk.name);
        if (!block || chunk.bytes > chunk_maximum_bytes) return;
        // A chunk whose first bytes the new text does not hold at either
        // place, as after an edit above it, is not unpacked whole.
        thread_local std::unique_ptr<char[]> unpacked(new char[chunk_maximum_bytes]);
        const std::size_t glance = std::min<std::uint64_t>(chunk.bytes, 256);
        if (!support::decompress_block_start(*block, unpacked.get(), glance)) return;
        const std::string_view start(unpacked.get(), glance);
        const auto [in_place, moved] = places_of(index);
        if (!text_holds(text, in_place, start) && !(moved && text_holds(text, *moved, start))) return;
        if (support::decompress_block_exact(*block, unpacked.get(), chunk.bytes))
            compare(index, std::string_view(unpacked.get(), chunk.bytes));
    });
    return cuts;
}

// A missing chunk's row: gathered from the report's pieces, compressed and
// sealed. A report repeats its notes and excerpts, so it shrinks about
// eightfold: the write, its checkpoint and every replay read move an eighth
// of it; and a report that shows one long line many times is never held flat.
StoredRow compressed_chunk_row(const PieceIndex& index, std::span<const std::uint64_t> ends,
                               std::string_view chunk_prefix, const CachedOutputChunk& chunk, std::size_t position) {
    const std::uint64_t begin = position == 0 ? 0 : ends[position - 1];
    std::string stream = support::compress_block(index.slice(begin, ends[position]));
    std::string key = chunk_key(chunk_prefix, chunk.name);
    std::string data = record_seal(key, stream);
    data.append(stream);
    return StoredRow{std::move(key), std::move(data)};
}

// The rows of chunks no stored row holds, made as soon as each is named, by
// content name: a run after an edit compresses its few new chunks beside
// the naming of the rest and the header's write. Up to a budget: a first
// publication makes no more of its rows ahead than a batch.
class EarlyChunkRows {
public:
    EarlyChunkRows(const std::vector<std::string>& stored_names, std::size_t budget)
        : stored_names_(stored_names), budget_(budget) {}

    // Whether the chunk named `name` is to be made now; true once per name.
    bool claim(const std::string& name) {
        if (std::binary_search(stored_names_.begin(), stored_names_.end(), name)) return false;
        const std::lock_guard lock(mutex_);
        if (rows_.size() >= budget_) return false;
        return rows_.try_emplace(name).second;
    }
    void keep(const std::string& name, StoredRow row) {
        const std::lock_guard lock(mutex_);
        rows_[name] = std::move(row);
    }
    bool claimed(const std::string& name) {
        const std::lock_guard lock(mutex_);
        return rows_.contains(name);
    }
    // The row made for `name`, taken; nothing when none was. Only once the
    // rows are made, each name by one caller.
    std::optional<StoredRow> take(const std::string& name) {
        auto row = rows_.find(name);
        if (row == rows_.end()) return std::nullopt;
        return std::move(row->second);
    }

private:
    const std::vector<std::string>& stored_names_;
    const std::size_t budget_;
    std::mutex mutex_;
    std::unordered_map<std::string, StoredRow> rows_;
};

// The content name and size of every chunk of `index`'s text: a chunk that
// repeats a stored one has its name, the rest are hashed on the workers;
// the rows `early` claims are made in `making`, which may still be at it
// when the names are all known.
std::vector<CachedOutputChunk> name_chunks(const PieceIndex& index, std::span<const ChunkCut> cuts,
                                           std::span<const std::uint64_t> ends, const StoredChunks& stored,
                                           std::string_view chunk_prefix, EarlyChunkRows& early,
                                           tbb::task_group& making) {
    std::vector<CachedOutputChunk> chunks(ends.size());
    tbb::parallel_for(std::size_t{0}, ends.size(), [&](std::size_t chunk) {
        if (cuts[chunk].stored) {
            chunks[chunk] = stored.previous[*cuts[chunk].stored];
            return;
        }
        const std::uint64_t begin = chunk == 0 ? 0 : ends[chunk - 1];
        chunks[chunk] = {chunk_content_name(index.slice(begin, ends[chunk])), ends[chunk] - begin};
        // The task may outlive this call: it holds its own name and views.
        if (early.claim(chunks[chunk].name))
            making.run([&early, &index, ends, chunk_prefix, chunk, named = chunks[chunk]] {
                early.keep(named.name, compressed_chunk_row(index, ends, chunk_prefix, named, chunk));
            });
    });
    return chunks;
}

// The chunks (by index) whose names no stored row has yet, each name once,
// in name order: the order the rows go into the table in.
std::vector<std::size_t> chunks_to_write(const std::vector<CachedOutputChunk>& chunks,
                                         const std::vector<std::string>& stored_names) {
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t left, std::size_t right) { return chunks[left].name < chunks[right].name; });
    std::vector<std::size_t> missing;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::string& name = chunks[order[position]].name;
        if (position > 0 && chunks[order[position - 1]].name == name) continue;
        if (!std::binary_search(stored_names.begin(), stored_names.end(), name)) missing.push_back(order[position]);
    }
    return missing;
}

// The keys of the stored chunks the new output no longer uses.
std::vector<std::string> unused_chunk_keys(std::string_view chunk_prefix, const std::vector<CachedOutputChunk>& chunks,
                                           const std::vector<std::string>& stored_names) {
    std::vector<std::string_view> used;
    used.reserve(chunks.size());
    for (const CachedOutputChunk& chunk : chunks) used.push_back(chunk.name);
    std::sort(used.begin(), used.end());
    std::vector<std::string> unused;
    for (const std::string& name : stored_names)
        if (!std::binary_search(used.begin(), used.end(), std::string_view(name)))
            unused.push_back(chunk_key(chunk_prefix, name));
    return unused;
}

// The statements that write a report's rows, prepared in the transaction's
// start, beside the rendering, not after it.
struct OutputStatements {
    Statement header_upsert;
    Statement chunk_upsert;
    Statement key_delete;
};

Result<OutputStatements> prepare_output_statements(Database& db) {
    auto header_upsert = db.prepare(upsert_output_record);
    if (!header_upsert) return std::unexpected(std::move(header_upsert.error()));
    auto chunk_upsert = db.prepare(upsert_chunk_record);
    if (!chunk_upsert) return std::unexpected(std::move(chunk_upsert.error()));
    auto key_delete = db.prepare("DELETE FROM records WHERE key = ?");
    if (!key_delete) return std::unexpected(std::move(key_delete.error()));
    return OutputStatements{std::move(*header_upsert), std::move(*chunk_upsert), std::move(*key_delete)};
}

// The header, and no stored chunk it does not name.
Status write_header(OutputStatements& statements, std::string_view output_key, std::string_view chunk_prefix,
                    const StoredChunks& stored, const CachedOutputHeader& header) {
    if (auto written = upsert(statements.header_upsert, output_key,
                              seal_record(output_key, serialize_cached_output_header(header)));
        !written)
        return written;
    return statements.key_delete.run_for_each_text(unused_chunk_keys(chunk_prefix, header.chunks, stored.present));
}

// The header, the chunks no row holds yet, and no chunk the header does not
// name. A chunk already stored is neither compressed nor written again, so
// after a small edit only the few chunks around it are, and those while the
// rest are named. Missing chunks beyond those are compressed on the workers
// a batch at a time, while this thread writes the header and then each
// batch before, in key order.
Status write_output(OutputStatements& statements, std::string_view output_key, std::string_view chunk_prefix,
                    const StoredChunks& stored, const CachedOutput& record) {
    const PieceIndex index(record.output);
    const std::vector<ChunkCut> cuts = content_defined_chunk_cuts(index, repeated_stored_chunks(index, stored));
    std::vector<std::uint64_t> ends;
    ends.reserve(cuts.size());
    for (const ChunkCut& cut : cuts) ends.push_back(cut.end);
    const std::size_t batch_size = chunks_in_flight();
    EarlyChunkRows early(stored.sound, batch_size);
    tbb::task_group early_rows;
    CachedOutputHeader header{record.identity, record.exit_code, record.file_count, index.size(),
                              name_chunks(index, cuts, ends, stored, chunk_prefix, early, early_rows)};
    const std::vector<std::size_t> missing = chunks_to_write(header.chunks, stored.sound);
    std::vector<StoredRow> compressed;
    std::vector<StoredRow> compressing;
    tbb::task_group compression;
    auto compress_batch = [&](std::size_t first) {
        compressing.assign(std::min(batch_size, missing.size() - first), StoredRow{});
        compression.run([&, first] {
            tbb::parallel_for(std::size_t{0}, compressing.size(), [&](std::size_t slot) {
                const std::size_t position = missing[first + slot];
                if (!early.claimed(header.chunks[position].name))
                    compressing[slot] =
                        compressed_chunk_row(index, ends, chunk_prefix, header.chunks[position], position);
            });
        });
    };
    if (!missing.empty()) compress_batch(0);
    Status status = write_header(statements, output_key, chunk_prefix, stored, header);
    early_rows.wait();
    for (std::size_t first = 0; first < missing.size(); first += batch_size) {
        compression.wait();
        compressed.swap(compressing);
        if (status && first + batch_size < missing.size()) compress_batch(first + batch_size);
        for (std::size_t slot = 0; slot < compressed.size() && status; ++slot) {
            const std::optional<StoredRow> made = early.take(header.chunks[missing[first + slot]].name);
            const StoredRow& chunk = made ? *made : compressed[slot];
            status = upsert(statements.chunk_upsert, chunk.key, chunk.data);
        }
    }
    return status;
}

// The mode's stored chunks, by name, in name order: every row under its
// prefix, and those whose kind and seal hold. Only a sound chunk is shared
// with the next output; a damaged one is written again. The seals are
// checked as the rows are read: this runs beside the report's rendering.
// With `previous` (the chunks of the report stored before), the blocks of
// the sound chunks are kept for the new text to be compared with.
Result<StoredChunks> select_stored_chunks(Database& db, std::string_view chunk_prefix,
                                          std::vector<CachedOutputChunk> previous = {}) {
    auto statement = prepare_key_range(
        db, "SELECT key, kind = 'check_output_chunk', data FROM records WHERE key >= ? AND key < ? ORDER BY key",
        chunk_prefix);
    if (!statement) return std::unexpected(statement.error());
    StoredChunks stored;
    stored.previous = std::move(previous);
    const bool keep_blocks = !stored.previous.empty();
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        const std::string_view key = statement->column_view(0);
        stored.present.emplace_back(key.substr(chunk_prefix.size()));
        if (statement->column_int64(1) == 0) continue;
        const std::optional<std::string_view> block = open_sealed_record(key, statement->column_view(2));
        if (!block) continue;
        stored.sound.push_back(stored.present.back());
        if (keep_blocks) stored.sound_blocks.emplace_back(*block);
    }
    if (keep_blocks) unpack_previous_report(stored);
    return stored;
}

// The chunks of the report the mode holds, in order, when its header is
// sound and no name stands for two sizes; nothing otherwise. A publication
// replaces the mode's report, so there is one at most.
std::vector<CachedOutputChunk> previous_report_chunks(Database& db, std::string_view output_prefix) {
    auto statement = prepare_key_range(
        db, "SELECT key, data FROM records WHERE key >= ? AND key < ? AND kind = 'check_output' ORDER BY key",
        output_prefix);
    if (!statement) return {};
    auto row = statement->step();
    if (!row || !*row) return {};
    auto header = header_of_row(statement->column_view(0), statement->column_view(1));
    if (!header) return {};
    const ChunkPlaces places(*header);
    if (!places.consistent) return {};
    return std::move(header->chunks);
}

// The mode's stored chunks as read before the publication's transaction,
// and the database's data version then: still what the file holds while no
// other connection has committed since.
struct StoredChunksAhead {
    std::string chunk_prefix;
    std::int64_t data_version = 0;
    StoredChunks chunks;
};

// Inside the transaction: the chunks read ahead, when they are of this
// prefix and still current; read now otherwise.
Result<StoredChunks> current_stored_chunks(Database& db, std::string_view chunk_prefix, StoredChunksAhead* ahead) {
    if (ahead != nullptr && ahead->chunk_prefix == chunk_prefix) {
        auto version = db.query_integer("PRAGMA data_version");
        if (version && *version == ahead->data_version) return std::move(ahead->chunks);
    }
    return select_stored_chunks(db, chunk_prefix);
}

// The connection's page cache, page size and journal; whether the database
// is new.
Result<bool> prepare_publication(Database& db) {
    if (auto sized = db.execute(publication_cache_size); !sized) return std::unexpected(sized.error());
    return waiting_while_busy(db, [&] { return open_cache_layout(db); });
}

// A file found damaged, or not a database at all, holds nothing a run could
// use and would fail every publication after it: it is emptied in place,
// under the library's locks, and prepared anew.
Result<bool> rebuild_damaged_cache(Database& db) {
    if (auto reset = db.reset_to_empty(); !reset) return std::unexpected(reset.error());
    return prepare_publication(db);
}

// The connection ready for its transaction, and whether the database is
// new; a file found damaged is rebuilt only here, once the run publishes.
Result<std::pair<Database, bool>> ready_for_publication(Result<Database> db, Result<bool> is_new, bool damaged) {
    if (!db) return std::unexpected(std::move(db.error()));
    if (!is_new && damaged) is_new = rebuild_damaged_cache(*db);
    if (!is_new) return std::unexpected(std::move(is_new.error()));
    return std::pair<Database, bool>(std::move(*db), *is_new);
}

// Inside the transaction, before the report: stale rows go first, so the new
// rows reuse their pages, then the file records. A record stored as it
// would be written is left alone: after an edit nearly all are, and every
// page a write touches is written again at the commit and the checkpoint.
// Each record's key and seal (two digests) are made on the workers.
Status write_file_records(Database& db, std::string_view ns, std::string_view output_key,
                          std::span<const CacheFile> files) {
    std::vector<std::string> file_keys(files.size());
    std::vector<std::string> records(files.size());
    tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t index) {
        file_keys[index] = cache_file_key(ns, files[index]);
        records[index] = seal_record(file_keys[index], file_result_record_text(files[index]));
    });
    if (auto removed = remove_stale_cache_keys(db, ns, output_key, file_keys); !removed) return removed;
    auto stored = select_file_results(db, ns);
    if (!stored) return std::unexpected(stored.error());
    auto file_upsert = db.prepare(upsert_file_record);
    if (!file_upsert) return std::unexpected(file_upsert.error());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stored_data(*stored, file_keys[i]) == std::string_view(records[i])) continue;
        if (auto written = upsert(*file_upsert, file_keys[i], records[i]); !written) return written;
    }
    return {};
}

// The transaction begun, the schema and markers in place, stale rows
// removed, the file records written, the namespace touched (and the oldest
// evicted) and the mode's stored chunks read; rolled back on a failure.
// `damaged` tells a failure that found the file damaged. None of it waits
// for the report.
Status begin_writing(Database& db, const std::string& ns, const std::string& output_key,
                     const std::string& chunk_prefix, std::span<const CacheFile> files, StoredChunksAhead* ahead,
                     StoredChunks& stored_chunks, bool& damaged) {
    Status status = db.execute("BEGIN IMMEDIATE");
    if (!status) return status;
    status = prepare_schema(db);
    if (status) status = write_file_records(db, ns, output_key, files);
    if (status) status = touch_cache_namespace(db, ns);
    if (status) status = evict_cache_namespaces(db);
    if (status) {
        auto stored = current_stored_chunks(db, chunk_prefix, ahead);
        if (stored)
            stored_chunks = std::move(*stored);
        else
            status = std::unexpected(std::move(stored.error()));
    }
    if (!status) {
        damaged = db.last_error_was_damage();
        (void)db.execute("ROLLBACK");
    }
    return status;
}

}  // namespace

// Directory, connection, page size and journal: everything before the
// transaction, none of it a record written.
struct CachePublicationConnection::State {
    explicit State(Result<Database> opened) : db(std::move(opened)) {}
    Result<Database> db;
    Result<bool> is_new = false;
    bool damaged = false;
    std::optional<StoredChunksAhead> ahead;

    // Opened and prepared on a database that was there before: only such a
    // file has a log to empty and chunks to read ahead.
    bool on_existing_database() const { return db && is_new && !*is_new; }
};

CachePublicationConnection::CachePublicationConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
CachePublicationConnection::CachePublicationConnection(CachePublicationConnection&&) noexcept = default;
CachePublicationConnection& CachePublicationConnection::operator=(CachePublicationConnection&&) noexcept = default;
CachePublicationConnection::~CachePublicationConnection() = default;

CachePublicationConnection CachePublicationConnection::open(const std::filesystem::path& repository_root) {
    auto state = std::make_unique<State>(
        Database::open_for_writing(cache_database_path(repository_root), publication_busy_timeout_ms));
    if (state->db) {
        state->is_new = prepare_publication(*state->db);
        state->damaged = !state->is_new && state->db->last_error_was_damage();
    }
    return CachePublicationConnection(std::move(state));
}

void CachePublicationConnection::empty_a_half_full_log() {
    if (state_->on_existing_database()) state_->db->empty_a_half_full_log(publication_busy_timeout_ms);
}

void CachePublicationConnection::read_stored_chunks_ahead(std::span<const CacheFile> files, bool color) {
    if (!state_->on_existing_database()) return;
    Database& db = *state_->db;
    // The version before the rows: a commit between the two makes the rows
    // newer than the version says, never older.
    auto version = db.query_integer("PRAGMA data_version");
    if (!version) return;
    const std::string ns = cache_namespace(files);
    std::string chunk_prefix = cache_chunk_prefix(ns, color);
    auto stored = select_stored_chunks(db, chunk_prefix, previous_report_chunks(db, cache_output_key(ns, color, "")));
    if (stored) state_->ahead = StoredChunksAhead{std::move(chunk_prefix), *version, std::move(*stored)};
}

struct CheckCachePublication::State {
    std::optional<Database> db;
    std::string identity;
    std::string ns;
    std::string output_key;
    std::string chunk_prefix;
    StoredChunks stored_chunks;
    // Finalized before the connection closes.
    std::optional<OutputStatements> statements;
    // Still on its rollback journal: WAL is switched on after the commit.
    bool new_database = false;
    // The first failure; nothing is written after it.
    Status status;
};

CheckCachePublication::CheckCachePublication(std::unique_ptr<State> state) : state_(std::move(state)) {}
CheckCachePublication::CheckCachePublication(CheckCachePublication&&) noexcept = default;
CheckCachePublication& CheckCachePublication::operator=(CheckCachePublication&&) noexcept = default;
// An unfinished transaction is abandoned when the connection closes.
CheckCachePublication::~CheckCachePublication() = default;

CheckCachePublication CheckCachePublication::begin(const std::filesystem::path& repository_root,
                                                   std::string_view identity, std::span<const CacheFile> files,
                                                   bool color) {
    return begin(CachePublicationConnection::open(repository_root), identity, files, color);
}

CheckCachePublication CheckCachePublication::begin(CachePublicationConnection opening, std::string_view identity,
                                                   std::span<const CacheFile> files, bool color) {
    auto state = std::make_unique<State>();
    state->identity = std::string(identity);
    state->ns = cache_namespace(files);
    state->output_key = cache_output_key(state->ns, color, identity);
    state->chunk_prefix = cache_chunk_prefix(state->ns, color);
    CachePublicationConnection::State& opened = *opening.state_;
    auto db = ready_for_publication(std::move(opened.db), std::move(opened.is_new), opened.damaged);
    if (!db) {
        state->status = std::unexpected(std::move(db.error()));
        return CheckCachePublication(std::move(state));
    }
    state->db.emplace(std::move(db->first));
    state->new_database = db->second;
    Database& connection = *state->db;
    bool damaged = false;
    StoredChunksAhead* ahead = opened.ahead ? &*opened.ahead : nullptr;
    state->status = begin_writing(connection, state->ns, state->output_key, state->chunk_prefix, files, ahead,
                                  state->stored_chunks, damaged);
    // Damage deeper in the file than its schema: rebuilt, and written once more.
    if (!state->status && damaged) {
        auto rebuilt = rebuild_damaged_cache(connection);
        if (!rebuilt) {
            state->status = std::unexpected(std::move(rebuilt.error()));
        } else {
            state->new_database = *rebuilt;
            state->status = begin_writing(connection, state->ns, state->output_key, state->chunk_prefix, files, nullptr,
                                          state->stored_chunks, damaged);
        }
    }
    if (state->status) {
        auto statements = prepare_output_statements(connection);
        if (statements) {
            state->statements.emplace(std::move(*statements));
        } else {
            state->status = std::unexpected(std::move(statements.error()));
            (void)connection.execute("ROLLBACK");
        }
    }
    return CheckCachePublication(std::move(state));
}

bool CheckCachePublication::finish(const CachedOutput& record) {
    State& state = *state_;
    if (!state.status || !state.db || !state.statements) return false;
    auto written = [&]() -> Status {
        if (record.identity != state.identity) return support::fail("the record is not of the identity begun");
        return write_output(*state.statements, state.output_key, state.chunk_prefix, state.stored_chunks, record);
    }();
    if (!written) {
        const bool damaged = state.db->last_error_was_damage();
        (void)state.db->execute("ROLLBACK");
        // This run's report goes unstored; the next one finds a sound file.
        state.statements.reset();
        if (damaged) (void)state.db->reset_to_empty();
        state.status = std::move(written);
        state.db.reset();
        return false;
    }
    // A failed commit leaves the transaction to be abandoned when the connection closes.
    state.statements.reset();
    state.status = state.db->execute("COMMIT");
    const bool committed = state.status.has_value();
    // Should the switch fail, the next publication's schema turns WAL on.
    if (committed && state.new_database)
        (void)waiting_while_busy(*state.db, [&] { return switch_cache_to_wal(*state.db); });
    // Closing the connection writes nothing (the log stays for the next
    // run): the process's end closes it instead of the run's last steps.
    support::drop_at_process_end(std::move(*state.db));
    state.db.reset();
    return committed;
}

namespace {

// The report headers of the namespace published last (one a mode, each on
// a page or two), read beside the reading of the sources: the run's first
// lookup, most often of that namespace, then finds their pages in memory
// instead of reading 64 KiB pages from the file or its log.
void read_latest_headers(Database& db) {
    auto latest = db.prepare("SELECT namespace FROM cache_namespaces ORDER BY touched DESC LIMIT 1");
    if (!latest) return;
    auto row = latest->step();
    if (!row || !*row) return;
    const std::string ns = latest->column_text(0);
    if (!is_namespace_text(ns)) return;
    auto headers = prepare_key_range(db, "SELECT data FROM records WHERE key >= ? AND key < ? LIMIT 4",
                                     cache_namespace_prefix(ns) + "output/");
    if (headers) (void)headers->run();
}

}  // namespace

struct CheckCacheReader::State {
    Database db;
};

CheckCacheReader::CheckCacheReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
CheckCacheReader::CheckCacheReader(CheckCacheReader&&) noexcept = default;
CheckCacheReader& CheckCacheReader::operator=(CheckCacheReader&&) noexcept = default;
CheckCacheReader::~CheckCacheReader() = default;

std::optional<CheckCacheReader> CheckCacheReader::open(const std::filesystem::path& repository_root) {
    auto db = open_layout_for_lookup(cache_database_path(repository_root));
    if (!db || !*db) return std::nullopt;
    // The schema parsed and the table's top pages read now, where the open
    // runs beside the reading of the sources, not in the run's first lookup.
    (void)(*db)->query_integer("SELECT COUNT(*) FROM records WHERE key = ''");
    read_latest_headers(**db);
    return CheckCacheReader(std::make_unique<State>(State{std::move(**db)}));
}

std::optional<CachedOutput> CheckCacheReader::read(std::string_view identity, std::span<const CacheFile> files,
                                                   bool color) {
    auto found = look_up(state_->db, identity, files, color);
    if (!found) return std::nullopt;
    return std::move(*found);
}

std::optional<CachedOutput> read_check_cache(const std::filesystem::path& repository_root, std::string_view identity,
                                             std::span<const CacheFile> files, bool color) {
    auto reader = CheckCacheReader::open(repository_root);
    if (!reader) return std::nullopt;
    return reader->read(identity, files, color);
}

bool store_check_cache(const std::filesystem::path& repository_root, const CachedOutput& record,
                       std::span<const CacheFile> files, bool color) {
    return CheckCachePublication::begin(repository_root, record.identity, files, color).finish(record);
}

}  // namespace quorv::check::cache
