#pragma once

// The whole-run output record of the check cache, and the header it is
// stored under. The output text itself is stored raw, in chunks beside the
// header: a report can be tens of megabytes, and neither escaping it into
// JSON nor one giant row is cheap to read back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One chunk of the output text: the name its row is stored under (the
// SHA-256 of its plain bytes) and how many plain bytes it holds.
struct CachedOutputChunk {
    std::string name;
    std::uint64_t bytes = 0;

    friend bool operator==(const CachedOutputChunk&, const CachedOutputChunk&) = default;
};

// What the output record's own row holds: everything but the text, and the
// chunks the text is made of, in order. Equal chunks share one row.
struct CachedOutputHeader {
    std::string identity;
    std::int32_t exit_code = 0;
    std::uint64_t file_count = 0;
    std::uint64_t output_bytes = 0;
    std::vector<CachedOutputChunk> chunks;

    friend bool operator==(const CachedOutputHeader&, const CachedOutputHeader&) = default;
};

// {"identity":…,"exit_code":…,"file_count":…,"output_bytes":…,"chunks":[["name",bytes],…]}
std::string serialize_cached_output_header(const CachedOutputHeader& header);

// The object form (keys in any order, unknown keys skipped, each field
// exactly once) or an array of the five fields; only white space may follow.
// A chunk name is 64 lower-case hex digits, a chunk holds at least one
// byte, and the chunks add up to the output's bytes.
support::Result<CachedOutputHeader> deserialize_cached_output_header(std::string_view bytes);

}  // namespace quorv::check::cache
