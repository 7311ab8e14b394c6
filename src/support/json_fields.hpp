#pragma once

// Compact JSON objects written member by member straight into a text
// buffer: no white space, members in the order written, strings escaped
// as `append_string_literal` does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::support::json {

// One object under construction; writes "{" when made and "}" on `close`.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out);
    // Writes "," unless this is the first member, then the key and ":";
    // the caller appends the value.
    std::string& member(std::string_view key);
    void close();

private:
    std::string& out_;
    bool first_ = true;
};

void write_string_field(ObjectWriter& object, std::string_view key, std::string_view value);
void write_optional_string_field(ObjectWriter& object, std::string_view key, const std::optional<std::string>& value);
void write_bool_field(ObjectWriter& object, std::string_view key, bool value);
void write_optional_bool_field(ObjectWriter& object, std::string_view key, std::optional<bool> value);
void write_u64_field(ObjectWriter& object, std::string_view key, std::uint64_t value);
void write_u32_field(ObjectWriter& object, std::string_view key, std::uint32_t value);
void write_optional_u32_field(ObjectWriter& object, std::string_view key, std::optional<std::uint32_t> value);
void write_i32_field(ObjectWriter& object, std::string_view key, std::int32_t value);
void write_string_list_field(ObjectWriter& object, std::string_view key, std::span<const std::string> values);

// A list of texts as an array of strings, without a key.
void write_string_list_json(std::string& out, std::span<const std::string> values);

}  // namespace quorv::support::json
