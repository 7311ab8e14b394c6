#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::repository_io {

// The components of `path` after those of `base`, or nothing when `path`
// does not lie beneath `base`. Purely lexical: "." is ignored, any ".."
// gives no answer, letter case must match. The base itself gives an empty
// path.
std::optional<std::filesystem::path> relative_path(const std::filesystem::path& path,
                                                   const std::filesystem::path& base);

// The same answer as a "/"-joined text ("" for the base itself).
std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& base);

// The same for path texts; plain ones are answered without building paths.
std::optional<std::string> relative_text(std::string_view path, std::string_view base);

// True when `path` (a "/"-separated relative text) equals `base` or starts
// with `base` and "/"; the base "." contains every path.
bool lies_beneath(std::string_view path, std::string_view base);

}  // namespace quorv::repository_io
