#include "model/cache_stats_json.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "support/json_errors.hpp"
#include "support/json_record.hpp"
#include "support/json_value_read.hpp"

namespace quorv::model {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 5> cache_stats_fields{"hits", "misses", "invalidations", "writes",
                                                             "non_cacheable"};
constexpr std::string_view length_text = "struct CheckCacheStats with 5 elements";
constexpr json::RecordShape cache_stats_shape{
    "struct CheckCacheStats", length_text, cache_stats_fields, 0x1F, 5, false};
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

std::uint64_t& counter(CheckCacheStats& stats, std::size_t field) {
    switch (field) {
        case 0: return stats.hits;
        case 1: return stats.misses;
        case 2: return stats.invalidations;
        case 3: return stats.writes;
        default: return stats.non_cacheable;
    }
}

Status set_counter(CheckCacheStats& stats, std::size_t field, const json::Value& value) {
    auto number = json::unsigned_of(value, u64_max, "u64");
    if (!number) return std::unexpected(number.error());
    counter(stats, field) = *number;
    return {};
}

}  // namespace

Result<CheckCacheStats> deserialize_cache_stats_object(const json::Object& object) {
    CheckCacheStats stats;
    std::array<bool, cache_stats_fields.size()> seen{};
    for (const json::Member& member : object.members()) {
        auto field = json::field_index(cache_stats_fields, member.key);
        if (!field) continue;
        if (seen[*field]) return support::fail(json::duplicate_field(cache_stats_fields[*field]));
        seen[*field] = true;
        if (auto set = set_counter(stats, *field, member.value); !set) return std::unexpected(set.error());
    }
    for (std::size_t i = 0; i < cache_stats_fields.size(); ++i)
        if (!seen[i]) return support::fail(json::missing_field(cache_stats_fields[i]));
    return stats;
}

Result<CheckCacheStats> deserialize_cache_stats_array(const json::Array& elements) {
    if (elements.size() < cache_stats_fields.size())
        return support::fail(json::invalid_length(elements.size(), length_text));
    if (elements.size() > cache_stats_fields.size())
        return support::fail(json::invalid_length(elements.size(), "fewer elements in array"));
    CheckCacheStats stats;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (auto set = set_counter(stats, i, elements[i]); !set) return std::unexpected(set.error());
    }
    return stats;
}

Result<CheckCacheStats> deserialize_cache_stats_value(const json::Value& value) {
    if (value.is_object()) return deserialize_cache_stats_object(value.as_object());
    if (value.is_array()) return deserialize_cache_stats_array(value.as_array());
    return support::fail(json::invalid_type(json::describe_value(value), "struct CheckCacheStats"));
}

Result<std::optional<CheckCacheStats>> deserialize_optional_cache_stats(const json::Value& value) {
    if (value.is_null()) return std::optional<CheckCacheStats>();
    auto stats = deserialize_cache_stats_value(value);
    if (!stats) return std::unexpected(stats.error());
    return std::optional<CheckCacheStats>(*stats);
}

Result<CheckCacheStats> deserialize_cache_stats(json::Cursor& cursor) {
    CheckCacheStats stats;
    auto read = json::read_record(cursor, cache_stats_shape, [&](std::size_t field) -> Status {
        auto number = cursor.read_unsigned(u64_max, "u64");
        if (!number) return std::unexpected(number.error());
        counter(stats, field) = *number;
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return stats;
}

}  // namespace quorv::model
