#pragma once

// The files a run's custom rules read beyond its sources, with the digests
// of what they read: recorded beside the run's report, digested again
// before it is replayed, so an edit to one of them is a miss like an edit
// to a source. The report itself is stored under the run's file list with
// those files appended.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "check/cache/cache_file.hpp"
#include "check/cache/check_cache.hpp"

namespace quorv::check::cache {

// The backend identity of such a file's record.
inline constexpr std::string_view rule_read_identity = "custom-rule-read-v1";

// `files` with the reads recorded for `identity` appended, each with the
// digest of its text now; `files` alone when none are recorded; nothing
// when a recorded file cannot be read (a miss).
std::optional<std::vector<CacheFile>> files_with_recorded_reads(CheckCacheReader& reader,
                                                                const std::filesystem::path& repository_root,
                                                                std::string_view identity,
                                                                std::span<const CacheFile> files, bool color);

// Records `reads` for `identity` beside the run's file list `files`; true
// when committed.
bool record_rule_reads(const std::filesystem::path& repository_root, std::string_view identity,
                       std::span<const CacheFile> files, std::span<const CacheFile> reads, bool color);

}  // namespace quorv::check::cache
