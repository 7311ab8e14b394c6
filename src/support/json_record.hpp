#pragma once

// Reading a record from JSON text in its two forms: an object whose keys
// name the fields in any order, or an array holding the fields by position
// in declaration order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/json_cursor.hpp"
#include "support/json_errors.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

struct RecordShape {
    // Named by an invalid-type problem, e.g. "struct Fault".
    std::string_view expecting;
    // Named when the array form is too short, e.g. "struct Fault with 8
    // elements"; when empty, `expecting` with the number of fields.
    std::string_view length_text;
    // Field names in declaration order (at most 64).
    std::span<const std::string_view> fields;
    // Object form: bit i set when field i must be present.
    std::uint64_t required = 0;
    // Array form: the leading elements that must be present.
    std::size_t minimum_elements = 0;
    // Object form: an unknown key fails instead of being skipped with its value.
    bool reject_unknown = false;
    // Array form: a surplus element fails as trailing characters (as whole
    // documents do) instead of as an invalid length.
    bool surplus_as_trailing = false;
};

std::optional<std::size_t> field_index(std::span<const std::string_view> fields, std::string_view key);

// The problem of an array form `length` elements long that is too short.
std::string short_array(const RecordShape& shape, std::size_t length);

// Reads one record; `read_field(index)` reads the value of field `index`
// from the cursor into the record under construction.
template <class ReadField>
Status read_record(Cursor& cursor, const RecordShape& shape, ReadField&& read_field) {
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    if (*token == Token::Object) {
        if (auto opened = cursor.begin_object(); !opened) return opened;
        std::uint64_t seen = 0;
        while (true) {
            auto key = cursor.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            auto index = field_index(shape.fields, **key);
            if (!index) {
                if (shape.reject_unknown) return cursor.error(unknown_field(**key, shape.fields));
                if (auto skipped = cursor.skip_value(); !skipped) return skipped;
                continue;
            }
            std::uint64_t bit = std::uint64_t{1} << *index;
            if (seen & bit) return cursor.error(duplicate_field(shape.fields[*index]));
            seen |= bit;
            if (auto read = read_field(*index); !read) return read;
        }
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if ((shape.required >> i & 1) && !(seen >> i & 1)) return cursor.error(missing_field(shape.fields[i]));
        }
        return {};
    }
    if (*token == Token::Array) {
        if (auto opened = cursor.begin_array(); !opened) return opened;
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            auto more = cursor.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) {
                if (i < shape.minimum_elements) return cursor.error(short_array(shape, i));
                return {};
            }
            if (auto read = read_field(i); !read) return read;
        }
        if (shape.surplus_as_trailing) {
            auto more = cursor.next_element();
            if (!more) return std::unexpected(more.error());
            if (*more) return cursor.error("trailing characters");
            return {};
        }
        // Count the surplus so that the problem names the whole length.
        std::size_t length = shape.fields.size();
        while (true) {
            auto more = cursor.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            if (auto skipped = cursor.skip_value(); !skipped) return skipped;
            ++length;
        }
        if (length > shape.fields.size()) return cursor.error(invalid_length(length, "fewer elements in array"));
        return {};
    }
    return cursor.invalid_type(shape.expecting);
}

// Reads a JSON array, each element with `read_element()`; the first failing
// element fails the list.
template <class ReadElement>
Status read_list(Cursor& cursor, ReadElement&& read_element) {
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Array) return cursor.invalid_type("a sequence");
    if (auto opened = cursor.begin_array(); !opened) return opened;
    while (true) {
        auto more = cursor.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto read = read_element(); !read) return read;
    }
}

}  // namespace quorv::support::json
