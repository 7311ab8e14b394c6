#pragma once

// Readers of one JSON value into a record field, for the typed record
// readers of check results, host envelopes, payloads and the map index.
// Each stores into `target` only when the whole value was read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json_cursor.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

// A null leaves the field empty; anything else goes to `read`.
template <class T, class Read>
Status read_nullable(Cursor& cursor, std::optional<T>& target, Read&& read) {
    auto null = cursor.skip_null();
    if (!null) return std::unexpected(null.error());
    if (*null) {
        target.reset();
        return {};
    }
    T value{};
    if (auto status = read(cursor, value); !status) return status;
    target = std::move(value);
    return {};
}

Status read_text(Cursor& cursor, std::string& target);
Status read_optional_text(Cursor& cursor, std::optional<std::string>& target);
Status read_texts(Cursor& cursor, std::vector<std::string>& target);
Status read_flag(Cursor& cursor, bool& target);
Status read_optional_flag(Cursor& cursor, std::optional<bool>& target);
Status read_u64(Cursor& cursor, std::uint64_t& target);
Status read_u32(Cursor& cursor, std::uint32_t& target);
Status read_i32(Cursor& cursor, std::int32_t& target);
Status read_optional_u32(Cursor& cursor, std::optional<std::uint32_t>& target);

}  // namespace quorv::support::json
