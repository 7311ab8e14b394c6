#include "support/json_record.hpp"

namespace quorv::support::json {

std::optional<std::size_t> field_index(std::span<const std::string_view> fields, std::string_view key) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == key) return i;
    return std::nullopt;
}

}  // namespace quorv::support::json
