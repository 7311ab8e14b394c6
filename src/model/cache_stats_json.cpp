/*
 * Ties the cache counters to their JSON keys in one table and sends reading and writing through
 * it, so both directions agree on the keys. The CacheStatsKind functions fill a record the caller
 * owns. The free deserialize functions wrap them: they start from a zeroed record and return
 * either that record or the error.
 */
#include "model/cache_stats_json.hpp"

#include "support/json_record_table.hpp"

namespace quorv::model {

namespace json = support::json;
using support::Result;

namespace {

constexpr json::FieldRow<CheckCacheStats> cache_stats_fields[] = {
    json::field<&CheckCacheStats::hits>("hits"),
    json::field<&CheckCacheStats::misses>("misses"),
    json::field<&CheckCacheStats::invalidations>("invalidations"),
    json::field<&CheckCacheStats::writes>("writes"),
    json::field<&CheckCacheStats::non_cacheable>("non_cacheable"),
};
constexpr auto cache_stats_table = json::record_table({"struct CheckCacheStats"}, cache_stats_fields);

}  // namespace

void CacheStatsKind::write(json::TextWriter& writer, const CheckCacheStats& stats) {
    writer.record(stats, cache_stats_table);
}

void write_cache_stats(std::string& out, const CheckCacheStats& stats) {
    json::write_record(out, cache_stats_table, stats);
}

Result<CheckCacheStats> deserialize_cache_stats_value(const json::Value& value) {
    CheckCacheStats stats;
    // The record leaves this function only after a successful read, so a caller gets an error and
    // not partly filled counters.
    if (auto read = CacheStatsKind::read_value(value, stats); !read) return std::unexpected(read.error());
    return stats;
}

Result<std::optional<CheckCacheStats>> deserialize_optional_cache_stats(const json::Value& value) {
    // Null succeeds with an empty optional, which keeps absent counters apart from malformed ones:
    // those fail below.
    if (value.is_null()) return std::optional<CheckCacheStats>();
    auto stats = deserialize_cache_stats_value(value);
    if (!stats) return std::unexpected(stats.error());
    return std::optional<CheckCacheStats>(*stats);
}

Result<CheckCacheStats> deserialize_cache_stats(json::Cursor& cursor) {
    CheckCacheStats stats;
    if (auto read = CacheStatsKind::read(cursor, stats); !read) return std::unexpected(read.error());
    return stats;
}

support::Status CacheStatsKind::read(json::Cursor& cursor, CheckCacheStats& target) {
    return json::read_record(cursor, cache_stats_table, target);
}

support::Status CacheStatsKind::read_value(const json::Value& value, CheckCacheStats& target) {
    return json::read_value_record(value, cache_stats_table, target);
}

}  // namespace quorv::model
