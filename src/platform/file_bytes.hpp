#pragma once

// Reading a whole file into one buffer, without the per-character copying of
// stream iterators.

#include <cstddef>
#include <filesystem>
#include <string>

#include <expected>

namespace quorv::platform {

// The whole file in one buffer sized from its status; a file that grows or
// shrinks while it is read is still read to its end. The error is the
// `errno` of the call that failed, for the caller to word.
std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path);

}  // namespace quorv::platform
