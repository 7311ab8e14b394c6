/*
 * Matches keys to field positions and words the problem of a too short array form, for the record
 * reader template.
 */
#include "support/json_record.hpp"

#include <fmt/format.h>

namespace quorv::support::json {

// The index also serves as a bit number in `read_record`.
std::optional<std::size_t> field_index(std::span<const std::string_view> fields, std::string_view key) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == key) return i;
    return std::nullopt;
}

std::string short_array(const RecordShape& shape, std::size_t length) {
    if (!shape.length_text.empty()) return invalid_length(length, shape.length_text);
    return invalid_length(length, fmt::format("{} with {} elements", shape.expecting, shape.fields.size()));
}

}  // namespace quorv::support::json
