#pragma once

// What the result cache reads of prepared source files.

#include <span>
#include <vector>

#include "analysis/source_file.hpp"
#include "check/cache/cache_file.hpp"

namespace quorv::check::cache {

CacheFile cache_file_of(const analysis::SourceFile& source);

std::vector<CacheFile> cache_files_of(std::span<const analysis::SourceFile> sources);

}  // namespace quorv::check::cache
