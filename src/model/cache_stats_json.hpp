#pragma once

// The cache counters as a compact object, and read back as a host reports
// them, from a JSON value or from JSON text. Unknown keys are skipped; all
// five counters are required.

#include <optional>
#include <string>

#include "model/cache_stats.hpp"
#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/result.hpp"

namespace quorv::support::json {
class TextWriter;
}  // namespace quorv::support::json

namespace quorv::model {

void write_cache_stats(std::string& out, const CheckCacheStats& stats);

support::Result<CheckCacheStats> deserialize_cache_stats_value(const support::json::Value& value);

// Null is absent.
support::Result<std::optional<CheckCacheStats>> deserialize_optional_cache_stats(const support::json::Value& value);

// The same forms read straight from text.
support::Result<CheckCacheStats> deserialize_cache_stats(support::json::Cursor& cursor);

// The counters as a field of another record.
struct CacheStatsKind {
    static void write(support::json::TextWriter& writer, const CheckCacheStats& stats);
    static support::Status read(support::json::Cursor& cursor, CheckCacheStats& target);
    static support::Status read_value(const support::json::Value& value, CheckCacheStats& target);
};

}  // namespace quorv::model
