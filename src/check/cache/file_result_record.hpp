#pragma once

// The per-file record of the check cache: what a stored report assumed
// about one file of the run.

#include <string>
#include <string_view>

#include "check/cache/cache_file.hpp"

namespace quorv::check::cache {

// {"analyzer":…,"target":…,"parser_contract":…,"repository_path":…,"fingerprint":…}
std::string file_result_record_text(const CacheFile& file);

// True when `bytes` is one JSON object whose five keys hold strings equal to
// the file's values; other keys and the key order do not matter.
bool file_result_matches(std::string_view bytes, const CacheFile& file);

}  // namespace quorv::check::cache
