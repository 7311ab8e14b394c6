#pragma once

// The whole-run output record of the check cache, and the header it is
// stored under. The output text itself is stored raw, in chunks beside the
// header: a report can be tens of megabytes, and neither escaping it into
// JSON nor one giant row is cheap to read back.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/piece_text.hpp"
#include "support/result.hpp"

namespace quorv::check::cache {

struct CachedOutput {
    // The identity the record was stored under.
    std::string identity;
    // The run's complete standard output (for the structured cache, its payload).
    support::PieceText output;
    std::int32_t exit_code = 0;
    // Entries of the run's file list.
    std::uint64_t file_count = 0;

    friend bool operator==(const CachedOutput&, const CachedOutput&) = default;
};

// What the output record's own row holds: everything but the text, and how
// the text was cut into chunks.
struct CachedOutputHeader {
    std::string identity;
    std::int32_t exit_code = 0;
    std::uint64_t file_count = 0;
    std::uint64_t output_bytes = 0;
    std::uint64_t output_chunks = 0;

    friend bool operator==(const CachedOutputHeader&, const CachedOutputHeader&) = default;
};

// Bytes of output text a chunk row holds (the last one may hold fewer).
inline constexpr std::size_t cached_output_chunk_bytes = 64 * 1024;

CachedOutputHeader cached_output_header(const CachedOutput& record);

// {"identity":…,"exit_code":…,"file_count":…,"output_bytes":…,"output_chunks":…}
std::string serialize_cached_output_header(const CachedOutputHeader& header);

// The object form (keys in any order, unknown keys skipped, each field
// exactly once) or an array of the five fields; only white space may follow.
support::Result<CachedOutputHeader> deserialize_cached_output_header(std::string_view bytes);

}  // namespace quorv::check::cache
