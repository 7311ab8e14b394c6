#pragma once

// Namespaces and record keys of the check cache.

#include <span>
#include <string>
#include <string_view>

#include "check/cache/cache_file.hpp"

namespace quorv::check::cache {

// The SHA-256 of the compact JSON array holding, per file in list order,
// [analyzer, target name, parser contract, repository path, target path].
std::string cache_namespace(std::span<const CacheFile> files);

// "native/surface/{namespace}/output/{plain|color}/{identity}".
std::string cache_output_key(std::string_view ns, bool color, std::string_view identity);

// "native/surface/{namespace}/chunk/{plain|color}/": the output chunks of
// that mode are stored under it, each by its content name. They outlive the
// output that wrote them, so the next output may share them.
std::string cache_chunk_prefix(std::string_view ns, bool color);

// "native/surface/{namespace}/file/{file id}".
std::string cache_file_key(std::string_view ns, const CacheFile& file);

// The SHA-256 of [analyzer, target name, parser contract, repository path].
std::string cache_file_id(const CacheFile& file);

// "native/surface/{namespace}/": every key of the namespace starts with it.
std::string cache_namespace_prefix(std::string_view ns);

// True for 64 lower-case hexadecimal characters.
bool is_namespace_text(std::string_view text);

}  // namespace quorv::check::cache
