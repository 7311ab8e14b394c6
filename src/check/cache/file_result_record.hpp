#pragma once

// The per-file record of the check cache: what a stored report assumed
// about one file of the run.

#include <string>
#include <string_view>

#include "check/cache/cache_file.hpp"

namespace quorv::check::cache {

// {"analyzer":…,"target":…,"parser_contract":…,"repository_path":…,"fingerprint":…}
std::string file_result_record_text(const CacheFile& file);

// True when `bytes` is one record of the five fields, each equal to the
// file's value: an object (other keys and the key order do not matter) or
// the array of the five in order.
bool file_result_matches(std::string_view bytes, const CacheFile& file);

}  // namespace quorv::check::cache
