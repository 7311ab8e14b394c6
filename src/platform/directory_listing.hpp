#pragma once

// Listing a directory by its path with readdir: the entries' types as the
// listing gives them, asking the file system only where it does not.

#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorv::platform {

enum class ListedType { Directory, RegularFile, Link, Other };

// An entry's type, links not followed; nothing when the listing does not
// say and the entry cannot be looked at.
std::optional<ListedType> listed_type(int directory, const dirent& entry);

// An open listing, closed with it; null when opening failed (errno says why).
class DirectoryListing {
public:
    explicit DirectoryListing(const std::string& path);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    DIR* stream() const { return stream_; }
    int descriptor() const { return ::dirfd(stream_); }

private:
    DIR* stream_;
};

// The text `directory / name` gives, without doubling a trailing "/".
std::string path_below(const std::string& directory, std::string_view name);

}  // namespace quorv::platform
