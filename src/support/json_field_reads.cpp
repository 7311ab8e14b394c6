/*
 * Reads single JSON values from a cursor into typed fields. Each reader asks the cursor for a
 * value, passes a failure on unchanged and assigns the target last, so a failed read leaves the
 * old value in place. The optional readers wrap the plain ones in `read_nullable`, and the list
 * reader runs `read_text` for each element.
 */
#include "support/json_field_reads.hpp"

#include <limits>

#include "support/json_record.hpp"

namespace quorv::support::json {

Status read_text(Cursor& cursor, std::string& target) {
    auto text = cursor.read_string("a string");
    if (!text) return std::unexpected(text.error());
    target = std::move(*text);
    return {};
}

Status read_optional_text(Cursor& cursor, std::optional<std::string>& target) {
    return read_nullable(cursor, target, read_text);
}

// Elements gather in a local list: if the third of five fails, the target still holds its former
// texts and not the first two. An empty array replaces the target with an empty list.
Status read_texts(Cursor& cursor, std::vector<std::string>& target) {
    std::vector<std::string> texts;
    auto read = read_list(cursor, [&]() -> Status {
        std::string text;
        if (auto one = read_text(cursor, text); !one) return one;
        texts.push_back(std::move(text));
        return {};
    });
    if (!read) return read;
    target = std::move(texts);
    return {};
}

Status read_flag(Cursor& cursor, bool& target) {
    auto flag = cursor.read_bool("a boolean");
    if (!flag) return std::unexpected(flag.error());
    target = *flag;
    return {};
}

Status read_optional_flag(Cursor& cursor, std::optional<bool>& target) {
    return read_nullable(cursor, target, read_flag);
}

Status read_u64(Cursor& cursor, std::uint64_t& target) {
    auto number = cursor.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!number) return std::unexpected(number.error());
    target = *number;
    return {};
}

// The limit given to the cursor makes the cast lossless: 4294967295 is stored, 4294967296 fails as
// an invalid value.
Status read_u32(Cursor& cursor, std::uint32_t& target) {
    auto number = cursor.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!number) return std::unexpected(number.error());
    target = static_cast<std::uint32_t>(*number);
    return {};
}

Status read_i32(Cursor& cursor, std::int32_t& target) {
    auto number =
        cursor.read_signed(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32");
    if (!number) return std::unexpected(number.error());
    target = static_cast<std::int32_t>(*number);
    return {};
}

Status read_optional_u32(Cursor& cursor, std::optional<std::uint32_t>& target) {
    return read_nullable(cursor, target, read_u32);
}

}  // namespace quorv::support::json
