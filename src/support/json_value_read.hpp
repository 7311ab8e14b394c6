#pragma once

// Field conversions for records read from JSON values, worded as the text
// reader words them (without positions).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/json_errors.hpp"
#include "support/json_record.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

Result<std::string> string_of(const Value& value);
// A non-negative integer not above `max`; `expected` names the type, e.g. "u32".
Result<std::uint64_t> unsigned_of(const Value& value, std::uint64_t max, std::string_view expected);
// Every element a string; the first other element fails the list.
Result<std::vector<std::string>> strings_of(const Value& value);

// Reads one record from a value in the two forms `read_record` reads from
// text: `set_field(index, value)` stores field `index`. The array form needs
// the shape's leading elements and at most one element per field.
template <class SetField>
Status read_value_record(const Value& value, const RecordShape& shape, SetField&& set_field) {
    if (value.is_object()) {
        std::uint64_t seen = 0;
        for (const Member& member : value.as_object().members()) {
            auto index = field_index(shape.fields, member.key);
            if (!index) {
                if (shape.reject_unknown) return fail(unknown_field(member.key, shape.fields));
                continue;
            }
            const std::uint64_t bit = std::uint64_t{1} << *index;
            if (seen & bit) return fail(duplicate_field(shape.fields[*index]));
            seen |= bit;
            if (auto set = set_field(*index, member.value); !set) return set;
        }
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if ((shape.required >> i & 1) && !(seen >> i & 1)) return fail(missing_field(shape.fields[i]));
        }
        return {};
    }
    if (value.is_array()) {
        const Array& elements = value.as_array();
        if (elements.size() < shape.minimum_elements) return fail(short_array(shape, elements.size()));
        if (elements.size() > shape.fields.size()) {
            if (shape.surplus_as_trailing) return fail("trailing characters");
            return fail(invalid_length(elements.size(), "fewer elements in array"));
        }
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (auto set = set_field(i, elements[i]); !set) return set;
        }
        return {};
    }
    return fail(invalid_type(describe_value(value), shape.expecting));
}

}  // namespace quorv::support::json
