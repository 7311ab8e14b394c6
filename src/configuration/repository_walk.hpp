#pragma once

// The depth-first walk that init's scans share: symbolic links are listed
// but never entered, skipped names are dropped and not entered, and
// entries that cannot be read are passed over silently.

#include <filesystem>
#include <functional>
#include <string_view>

namespace quorv::configuration {

struct WalkedEntry {
    const std::filesystem::path& path;
    // The entry itself, links not followed (the start is followed).
    std::filesystem::file_type type;
};

using SkipName = std::function<bool(std::string_view name)>;

// Visits `start` first, then everything below it. The start's name is its
// last path component, so a start bearing a skipped name yields nothing.
void walk_repository(const std::filesystem::path& start, const SkipName& skip,
                     const std::function<void(const WalkedEntry&)>& visit);

// True for an entry that is neither a directory nor a symbolic link.
bool is_plain_file(std::filesystem::file_type type);

}  // namespace quorv::configuration
