#include "check/cache/cached_output.hpp"

#include <array>
#include <limits>

#include "check/cache/cache_keys.hpp"
#include "support/json_cursor.hpp"
#include "support/json_fields.hpp"
#include "support/json_record.hpp"

namespace quorv::check::cache {

namespace json = support::json;
using support::Status;

namespace {

constexpr std::array<std::string_view, 5> header_fields{"identity", "exit_code", "file_count", "output_bytes",
                                                        "chunks"};
constexpr json::RecordShape header_shape{
    "struct CachedOutputHeader", "struct CachedOutputHeader with 5 elements", header_fields, 0x1F, 5, false};

Status read_count(json::Cursor& cursor, std::uint64_t& target) {
    auto count = cursor.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!count) return std::unexpected(count.error());
    target = *count;
    return {};
}

// ["name",bytes]
Status read_chunk(json::Cursor& cursor, CachedOutputChunk& chunk) {
    if (auto opened = cursor.begin_array(); !opened) return opened;
    auto has_name = cursor.next_element();
    if (!has_name) return std::unexpected(has_name.error());
    if (!*has_name) return cursor.error("a chunk without its name");
    auto name = cursor.read_string("a chunk name");
    if (!name) return std::unexpected(name.error());
    if (!is_namespace_text(*name)) return cursor.error("a chunk name that is not a SHA-256");
    chunk.name = std::move(*name);
    auto has_bytes = cursor.next_element();
    if (!has_bytes) return std::unexpected(has_bytes.error());
    if (!*has_bytes) return cursor.error("a chunk without its size");
    auto bytes = cursor.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!bytes) return std::unexpected(bytes.error());
    if (*bytes == 0) return cursor.error("an empty chunk");
    chunk.bytes = *bytes;
    auto more = cursor.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return cursor.error("a chunk with more than its name and size");
    return {};
}

Status read_chunks(json::Cursor& cursor, std::vector<CachedOutputChunk>& chunks) {
    if (auto opened = cursor.begin_array(); !opened) return opened;
    while (true) {
        auto next = cursor.next_element();
        if (!next) return std::unexpected(next.error());
        if (!*next) return {};
        if (auto read = read_chunk(cursor, chunks.emplace_back()); !read) return read;
    }
}

}  // namespace

std::string serialize_cached_output_header(const CachedOutputHeader& header) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "identity", header.identity);
    json::write_i32_field(object, "exit_code", header.exit_code);
    json::write_u64_field(object, "file_count", header.file_count);
    json::write_u64_field(object, "output_bytes", header.output_bytes);
    std::string& chunks = object.member("chunks");
    chunks += '[';
    for (const CachedOutputChunk& chunk : header.chunks) {
        if (chunks.back() != '[') chunks += ',';
        chunks += "[\"";
        chunks += chunk.name;
        chunks += "\",";
        chunks += std::to_string(chunk.bytes);
        chunks += ']';
    }
    chunks += ']';
    object.close();
    return out;
}

support::Result<CachedOutputHeader> deserialize_cached_output_header(std::string_view bytes) {
    json::Cursor cursor(bytes);
    CachedOutputHeader header;
    auto read = json::read_record(cursor, header_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: {
                auto text = cursor.read_string("a string");
                if (!text) return std::unexpected(text.error());
                header.identity = std::move(*text);
                return {};
            }
            case 1: {
                auto code = cursor.read_signed(std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "i32");
                if (!code) return std::unexpected(code.error());
                header.exit_code = static_cast<std::int32_t>(*code);
                return {};
            }
            case 2: return read_count(cursor, header.file_count);
            case 3: return read_count(cursor, header.output_bytes);
            default: return read_chunks(cursor, header.chunks);
        }
    });
    if (!read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    std::uint64_t total = 0;
    for (const CachedOutputChunk& chunk : header.chunks) {
        if (chunk.bytes > header.output_bytes - total) return support::fail("the chunks hold more than the output");
        total += chunk.bytes;
    }
    if (total != header.output_bytes) return support::fail("the chunks hold less than the output");
    return header;
}

}  // namespace quorv::check::cache
