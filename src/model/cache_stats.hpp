#pragma once

// The counters of a result cache, as a host reports them about its own
// caching and as a check prints them.

#include <cstdint>
#include <string>

namespace quorv::model {

struct CheckCacheStats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t invalidations = 0;
    std::uint64_t writes = 0;
    std::uint64_t non_cacheable = 0;

    friend bool operator==(const CheckCacheStats&, const CheckCacheStats&) = default;
};

// "Cache: hits={} misses={} invalidations={} writes={} non_cacheable={}",
// without a line end.
std::string cache_stats_line(const CheckCacheStats& stats);

}  // namespace quorv::model
