/*
 * Turns JSON values into strings, bounded unsigned integers and string lists, each failure naming
 * the value found and what was expected; the list conversion runs the string one on each element.
 */
#include "support/json_value_read.hpp"

#include "support/json_errors.hpp"

namespace quorv::support::json {

Result<std::string> string_of(const Value& value) {
    if (!value.is_string()) return fail(invalid_type(describe_value(value), "a string"));
    return value.as_string();
}

Result<std::uint64_t> unsigned_of(const Value& value, std::uint64_t max, std::string_view expected) {
    switch (value.kind()) {
        case Kind::Unsigned:
            // With `max` 255, 255 is returned and 256 fails as an invalid value, not an invalid
            // type.
            if (*value.as_u64() <= max) return *value.as_u64();
            return fail(invalid_value(describe_value(value), expected));
        case Kind::Signed: return fail(invalid_value(describe_value(value), expected));
        default: return fail(invalid_type(describe_value(value), expected));
    }
}

Result<std::vector<std::string>> strings_of(const Value& value) {
    if (!value.is_array()) return fail(invalid_type(describe_value(value), "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.as_array().size());
    for (const Value& element : value.as_array()) {
        auto text = string_of(element);
        // The first failure is passed on unchanged and drops the texts gathered so far.
        if (!text) return std::unexpected(text.error());
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace quorv::support::json
