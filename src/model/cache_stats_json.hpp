#pragma once

// Reading the cache counters a host reports, from a JSON value or from
// JSON text. Unknown keys are skipped; all five counters are required.

#include <optional>

#include "model/cache_stats.hpp"
#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/result.hpp"

namespace quorv::model {

support::Result<CheckCacheStats> deserialize_cache_stats_value(const support::json::Value& value);
support::Result<CheckCacheStats> deserialize_cache_stats_object(const support::json::Object& object);
support::Result<CheckCacheStats> deserialize_cache_stats_array(const support::json::Array& elements);
// Null is absent.
support::Result<std::optional<CheckCacheStats>> deserialize_optional_cache_stats(const support::json::Value& value);

// The same forms read straight from text.
support::Result<CheckCacheStats> deserialize_cache_stats(support::json::Cursor& cursor);

}  // namespace quorv::model
