#include "support/json_fields.hpp"

#include <iterator>

#include <fmt/format.h>

#include "support/json.hpp"

namespace quorv::support::json {

ObjectWriter::ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

std::string& ObjectWriter::member(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    append_string_literal(out_, key);
    out_ += ':';
    return out_;
}

void ObjectWriter::close() { out_ += '}'; }

void write_string_field(ObjectWriter& object, std::string_view key, std::string_view value) {
    append_string_literal(object.member(key), value);
}

void write_optional_string_field(ObjectWriter& object, std::string_view key, const std::optional<std::string>& value) {
    std::string& out = object.member(key);
    if (value)
        append_string_literal(out, *value);
    else
        out += "null";
}

void write_bool_field(ObjectWriter& object, std::string_view key, bool value) {
    object.member(key) += value ? "true" : "false";
}

void write_optional_bool_field(ObjectWriter& object, std::string_view key, std::optional<bool> value) {
    object.member(key) += !value ? "null" : *value ? "true" : "false";
}

void write_u64_field(ObjectWriter& object, std::string_view key, std::uint64_t value) {
    fmt::format_to(std::back_inserter(object.member(key)), "{}", value);
}

void write_u32_field(ObjectWriter& object, std::string_view key, std::uint32_t value) {
    fmt::format_to(std::back_inserter(object.member(key)), "{}", value);
}

void write_optional_u32_field(ObjectWriter& object, std::string_view key, std::optional<std::uint32_t> value) {
    std::string& out = object.member(key);
    if (value)
        fmt::format_to(std::back_inserter(out), "{}", *value);
    else
        out += "null";
}

void write_i32_field(ObjectWriter& object, std::string_view key, std::int32_t value) {
    fmt::format_to(std::back_inserter(object.member(key)), "{}", value);
}

void write_string_list_field(ObjectWriter& object, std::string_view key, std::span<const std::string> values) {
    write_string_list_json(object.member(key), values);
}

void write_string_list_json(std::string& out, std::span<const std::string> values) {
    out += '[';
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) out += ',';
        append_string_literal(out, values[index]);
    }
    out += ']';
}

}  // namespace quorv::support::json
