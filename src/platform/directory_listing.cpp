#include "platform/directory_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorv::platform {

std::optional<ListedType> listed_type(int directory, const dirent& entry) {
    if (entry.d_type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) return ListedType::Link;
        if (S_ISDIR(info.st_mode)) return ListedType::Directory;
        return S_ISREG(info.st_mode) ? ListedType::RegularFile : ListedType::Other;
    }
    switch (entry.d_type) {
        case DT_LNK: return ListedType::Link;
        case DT_DIR: return ListedType::Directory;
        case DT_REG: return ListedType::RegularFile;
        default: return ListedType::Other;
    }
}

DirectoryListing::DirectoryListing(const std::string& path) : stream_(::opendir(path.c_str())) {}

DirectoryListing::~DirectoryListing() {
    if (stream_ != nullptr) ::closedir(stream_);
}

std::string path_below(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace quorv::platform
