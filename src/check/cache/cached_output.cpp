/*
 * Turns an output header into JSON text and back. The same field tables drive both directions,
 * while the two chunk kinds add checks on reading only. What no single field can show, that the
 * chunk sizes add up to the output's length, is checked once the whole record is read. Any failure
 * comes back as an error, which the cache lookup treats as no stored report.
 */
#include "check/cache/cached_output.hpp"

#include "check/cache/cache_keys.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record_table.hpp"

namespace quorv::check::cache {

namespace json = support::json;
using support::Status;

namespace {

// A chunk's name is the SHA-256 of its bytes.
struct ChunkNameKind {
    static void write(json::TextWriter& writer, std::string_view name) { json::TextKind::write(writer, name); }
    static Status read(json::Cursor& cursor, std::string& target) {
        auto name = cursor.read_string("a chunk name");
        if (!name) return std::unexpected(name.error());
        // The name becomes the tail of a row's key, so other text is refused before it reaches
        // `target`.
        if (!is_namespace_text(*name)) return cursor.error("a chunk name that is not a SHA-256");
        target = std::move(*name);
        return {};
    }
};

// No cut makes an empty chunk.
struct ChunkBytesKind {
    static void write(json::TextWriter& writer, std::uint64_t bytes) { writer.value(bytes); }
    static Status read(json::Cursor& cursor, std::uint64_t& target) {
        std::uint64_t bytes = 0;
        if (auto read = json::read_u64(cursor, bytes); !read) return read;
        // A zero would slip through the sum check in `deserialize_cached_output_header`, since it
        // adds nothing to the total.
        if (bytes == 0) return cursor.error("an empty chunk");
        target = bytes;
        return {};
    }
};

// ["name",bytes]
constexpr json::FieldRow<CachedOutputChunk> chunk_fields[] = {
    json::field<&CachedOutputChunk::name, ChunkNameKind>("name"),
    json::field<&CachedOutputChunk::bytes, ChunkBytesKind>("bytes"),
};
// Chunks are stored as bare arrays, so position alone tells name from size; changing the order of
// `chunk_fields` changes the stored form.
constexpr auto chunk_table = json::record_table({"struct CachedOutputChunk"}, chunk_fields);

constexpr json::FieldRow<CachedOutputHeader> header_fields[] = {
    json::field<&CachedOutputHeader::identity>("identity"),
    json::field<&CachedOutputHeader::exit_code>("exit_code"),
    json::field<&CachedOutputHeader::file_count>("file_count"),
    json::field<&CachedOutputHeader::output_bytes>("output_bytes"),
    json::field<&CachedOutputHeader::chunks, json::ListKind<json::ElementsKind<chunk_table>>>("chunks"),
};
constexpr auto header_table = json::record_table({"struct CachedOutputHeader"}, header_fields);

}  // namespace

std::string serialize_cached_output_header(const CachedOutputHeader& header) {
    return json::record_text(header, header_table, json::KeyOrder::Declared);
}

support::Result<CachedOutputHeader> deserialize_cached_output_header(std::string_view bytes) {
    json::Cursor cursor(bytes);
    CachedOutputHeader header;
    if (auto read = json::read_record(cursor, header_table, header); !read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    std::uint64_t total = 0;
    for (const CachedOutputChunk& chunk : header.chunks) {
        // `total` never exceeds `output_bytes` here, so the subtraction cannot wrap, whereas
        // adding first could overflow on huge sizes. With 10 output bytes and chunks of 6 and 5,
        // the second is compared with 10 - 6 = 4 and refused.
        if (chunk.bytes > header.output_bytes - total) return support::fail("the chunks hold more than the output");
        total += chunk.bytes;
    }
    // Chunks of 6 and 3 for 10 bytes pass the loop and stop here; a header without chunks passes
    // only when the output is empty.
    if (total != header.output_bytes) return support::fail("the chunks hold less than the output");
    return header;
}

}  // namespace quorv::check::cache
