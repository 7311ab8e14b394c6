#include "check/cache/cached_output.hpp"

#include <array>
#include <limits>

#include "support/json_cursor.hpp"
#include "support/json_fields.hpp"
#include "support/json_record.hpp"

namespace quorv::check::cache {

namespace json = support::json;
using support::Status;

namespace {

constexpr std::array<std::string_view, 5> header_fields{"identity", "exit_code", "file_count", "output_bytes",
                                                        "output_chunks"};
constexpr json::RecordShape header_shape{
    "struct CachedOutputHeader", "struct CachedOutputHeader with 5 elements", header_fields, 0x1F, 5, false};

Status read_count(json::Cursor& cursor, std::uint64_t& target) {
    auto count = cursor.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!count) return std::unexpected(count.error());
    target = *count;
    return {};
}

}  // namespace

CachedOutputHeader cached_output_header(const CachedOutput& record) {
    const std::uint64_t bytes = record.output.size();
    return {record.identity, record.exit_code, record.file_count, bytes,
            (bytes + cached_output_chunk_bytes - 1) / cached_output_chunk_bytes};
}

std::string serialize_cached_output_header(const CachedOutputHeader& header) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "identity", header.identity);
    json::write_i32_field(object, "exit_code", header.exit_code);
    json::write_u64_field(object, "file_count", header.file_count);
    json::write_u64_field(object, "output_bytes", header.output_bytes);
    json::write_u64_field(object, "output_chunks", header.output_chunks);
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
            default: return read_count(cursor, header.output_chunks);
        }
    });
    if (!read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return header;
}

}  // namespace quorv::check::cache
