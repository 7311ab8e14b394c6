#pragma once

// What the result cache reads of prepared source files.

#include <span>
#include <vector>

#include "check/cache/cache_file.hpp"
#include "check/preparation/source_file.hpp"

namespace quorv::check::cache {

CacheFile cache_file_of(const SourceFile& source);

std::vector<CacheFile> cache_files_of(std::span<const SourceFile> sources);

}  // namespace quorv::check::cache
