#pragma once

// Strict readers of a record's field values from JSON values, with the
// usual error texts ("invalid type: {}, expected {}", ...).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::catalogue::json_fields {

// How a reader names an unexpected value: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const support::json::Value& value);

std::string invalid_type(const support::json::Value& value, std::string_view expected);

// Typed field readers.
support::Result<std::string> read_string(const support::json::Value& value);
support::Result<std::optional<std::string>> read_optional_string(const support::json::Value& value);
support::Result<bool> read_bool(const support::json::Value& value);
support::Result<std::optional<bool>> read_optional_bool(const support::json::Value& value);
support::Result<std::vector<std::string>> read_string_list(const support::json::Value& value);
support::Result<std::optional<std::vector<std::string>>> read_optional_string_list(const support::json::Value& value);
support::Result<std::optional<std::int64_t>> read_optional_i64(const support::json::Value& value);
support::Result<std::optional<std::uint64_t>> read_optional_usize(const support::json::Value& value);
support::Result<std::uint32_t> read_u32(const support::json::Value& value);

// Reads each element of an array with `read_item`; the first failure fails.
template <class Item, class ReadItem>
support::Result<std::vector<Item>> read_list(const support::json::Value& value, ReadItem read_item) {
    if (!value.is_array()) return support::fail(invalid_type(value, "a sequence"));
    std::vector<Item> items;
    items.reserve(value.as_array().size());
    for (const support::json::Value& element : value.as_array()) {
        auto item = read_item(element);
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
    }
    return items;
}

// Binds a typed reader to a destination field.
template <class Target, class Reader>
std::function<support::Status(const support::json::Value&)> into(Target& target, Reader reader) {
    return [&target, reader](const support::json::Value& value) -> support::Status {
        auto read = reader(value);
        if (!read) return std::unexpected(std::move(read.error()));
        target = std::move(*read);
        return {};
    };
}

}  // namespace quorv::catalogue::json_fields
