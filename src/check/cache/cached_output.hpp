#pragma once

// The whole-run output record of the check cache.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quorv::check::cache {

struct CachedOutput {
    // The identity the record was stored under.
    std::string identity;
    // The run's complete standard output (for the structured cache, its payload).
    std::string output;
    std::int32_t exit_code = 0;
    // Entries of the run's file list.
    std::uint64_t file_count = 0;

    friend bool operator==(const CachedOutput&, const CachedOutput&) = default;
};

// {"identity":…,"output":…,"exit_code":…,"file_count":…}
std::string serialize_cached_output(const CachedOutput& record);

// The object form (keys in any order, unknown keys skipped, each field
// exactly once) or an array of the four fields; only white space may follow.
support::Result<CachedOutput> deserialize_cached_output(std::string_view bytes);

}  // namespace quorv::check::cache
