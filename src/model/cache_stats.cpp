/*
 * Formats the five cache counters as one line of text in a fixed order, counters at zero included.
 */
#include "model/cache_stats.hpp"

#include <fmt/format.h>

namespace quorv::model {

std::string cache_stats_line(const CheckCacheStats& stats) {
    return fmt::format("Cache: hits={} misses={} invalidations={} writes={} non_cacheable={}", stats.hits, stats.misses,
                       stats.invalidations, stats.writes, stats.non_cacheable);
}

}  // namespace quorv::model
