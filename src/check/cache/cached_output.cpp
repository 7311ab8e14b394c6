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

constexpr std::array<std::string_view, 4> cached_output_fields{"identity", "output", "exit_code", "file_count"};
constexpr json::RecordShape cached_output_shape{"struct CachedOutput", "struct CachedOutput with 4 elements",
                                                cached_output_fields, 0xF, 4, false};

Status read_text(json::Cursor& cursor, std::string& target) {
    auto text = cursor.read_string("a string");
    if (!text) return std::unexpected(text.error());
    target = std::move(*text);
    return {};
}

}  // namespace

std::string serialize_cached_output(const CachedOutput& record) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "identity", record.identity);
    json::write_string_field(object, "output", record.output);
    json::write_i32_field(object, "exit_code", record.exit_code);
    json::write_u64_field(object, "file_count", record.file_count);
    object.close();
    return out;
}

support::Result<CachedOutput> deserialize_cached_output(std::string_view bytes) {
    json::Cursor cursor(bytes);
    CachedOutput record;
    auto read = json::read_record(cursor, cached_output_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_text(cursor, record.identity);
            case 1: return read_text(cursor, record.output);
            case 2: {
                auto code = cursor.read_signed(std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "i32");
                if (!code) return std::unexpected(code.error());
                record.exit_code = static_cast<std::int32_t>(*code);
                return {};
            }
            default: {
                auto count = cursor.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
                if (!count) return std::unexpected(count.error());
                record.file_count = *count;
                return {};
            }
        }
    });
    if (!read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return record;
}

}  // namespace quorv::check::cache
