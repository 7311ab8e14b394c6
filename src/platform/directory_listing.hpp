#pragma once

// Listing a directory by its path: the entries' types as the listing gives
// them, asking the file system only where it does not.

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::platform {

enum class ListedType { Directory, RegularFile, Link, Other };

// An entry's type, links not followed; nothing when the listing does not
// say and the entry cannot be looked at.
std::optional<ListedType> listed_type(int directory, const dirent& entry);

// An open listing, closed with it. The directory's entries are read in
// blocks straight from the kernel: a directory stream would first ask for
// the directory's status, one call more for every directory walked.
class DirectoryListing {
public:
    explicit DirectoryListing(const std::string& path);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // False when opening failed (errno says why).
    bool is_open() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // The next entry, "." and ".." included; null at the end, or when
    // reading failed, errno then saying why (it is left as it was at the end).
    const dirent* next();
    // The next entry but "." and ".."; null at the end, or when reading
    // failed, `read_error` then saying why.
    const dirent* next_named();
    // The errno of the read that failed; 0 while none has.
    int read_error() const { return read_error_; }

private:
    int descriptor_;
    std::unique_ptr<char[]> block_;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
    int read_error_ = 0;
};

// The text `directory / name` gives, without doubling a trailing "/".
std::string path_below(const std::string& directory, std::string_view name);

}  // namespace quorv::platform
