/*
 * Copies the fields the cache needs out of prepared sources, keeping their order.
 */
#include "check/cache/source_cache_files.hpp"

namespace quorv::check::cache {

CacheFile cache_file_of(const analysis::SourceFile& source) {
    // The values are matched by position, so their order must follow the members of CacheFile.
    return {source.analyzer,        source.target_name, source.backend_identity,
            source.repository_path, source.path,        source.digest};
}

std::vector<CacheFile> cache_files_of(std::span<const analysis::SourceFile> sources) {
    std::vector<CacheFile> files;
    files.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) files.push_back(cache_file_of(source));
    return files;
}

}  // namespace quorv::check::cache
