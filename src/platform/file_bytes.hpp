#pragma once

// Reading a whole file into one buffer, without the per-character copying of
// stream iterators.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <expected>

namespace quorv::platform {

// The error of a path that names neither a regular file nor a directory (a
// FIFO, a socket, a device): reading one could wait for ever.
inline constexpr int kNotRegularFile = EINVAL;

// The whole file in one buffer sized from its status; a file that grows or
// shrinks while it is read is still read to its end. The error is the
// `errno` of the call that failed (EISDIR for a directory, kNotRegularFile
// for anything else that is not a regular file), for the caller to word.
std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path);

// As read_file_bytes, into `buffer`, whose storage is kept from one file to
// the next: a loop that reads many files through one buffer touches fresh
// memory only for the largest. The view is into `buffer`.
std::expected<std::string_view, int> read_file_bytes_into(const std::filesystem::path& path, std::string& buffer);

// The whole of `name` in the open directory `directory`, an entry that its
// listing gave as a regular file: read without asking for its status, until
// a read comes back short, as a regular file's does only at its end. A link
// put in its place since is not followed (ELOOP), a directory fails with
// EISDIR.
std::expected<std::string, int> read_listed_file_at(int directory, const char* name);

// The error's text without an error number: "Permission denied", "not a
// regular file".
std::string read_error_text(int error);

}  // namespace quorv::platform
