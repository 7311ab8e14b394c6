/*
 * Creates directories and empty files below a root by walking open directory handles instead of
 * joining path strings. The root is opened first, then each component is made if needed and opened
 * relative to the handle before it, and a file is finally created in the last directory.
 * Directories and files already there count as success, so a call can be repeated.
 */
#include "configuration/scaffold_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/directory_handle.hpp"
#include "platform/os_error.hpp"

namespace quorv::configuration {

namespace {

using platform::FileDescriptor;

std::vector<std::string> components_of(std::string_view relative) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // Without another slash, end becomes the size and start moves one past it, which ends the
    // loop. Empty pieces and single dots are dropped, so a//b/ gives a and b.
    while (start <= relative.size()) {
        std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string_view piece = relative.substr(start, end - start);
        if (!piece.empty() && piece != ".") components.emplace_back(piece);
        start = end + 1;
    }
    return components;
}

support::Result<FileDescriptor> open_root(const std::filesystem::path& root) {
    FileDescriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return support::fail(platform::os_error_text(errno));
    return directory;
}

// Each component is made when missing and entered without following links.
support::Result<FileDescriptor> make_directories(FileDescriptor directory, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // EEXIST does not prove that the name is a directory. The open below settles it, failing
        // for a regular file or a link.
        if (::mkdirat(directory.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return support::fail(platform::os_error_text(errno));
        FileDescriptor next(::openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return support::fail(platform::os_error_text(errno));
        directory = std::move(next);
    }
    return directory;
}

}  // namespace

support::Status create_directory_below(const std::filesystem::path& root, std::string_view relative) {
    auto directory = open_root(root);
    if (!directory) return std::unexpected(directory.error());
    auto made = make_directories(std::move(*directory), components_of(relative));
    if (!made) return std::unexpected(made.error());
    return {};
}

support::Status create_empty_file_below(const std::filesystem::path& root, std::string_view relative) {
    std::vector<std::string> names = components_of(relative);
    // A path such as . leaves no component to use as a file name.
    if (names.empty()) return support::fail(platform::os_error_text(EINVAL));
    const std::string file_name = names.back();
    names.pop_back();
    auto directory = open_root(root);
    if (!directory) return std::unexpected(directory.error());
    auto parent = make_directories(std::move(*directory), names);
    if (!parent) return std::unexpected(parent.error());
    FileDescriptor file(
        ::openat(parent->get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // O_EXCL means an existing file is never opened or changed, so EEXIST counts as done. errno is
    // read only after a failed open, when it is meaningful.
    if (file.valid() || errno == EEXIST) return {};
    return support::fail(platform::os_error_text(errno));
}

}  // namespace quorv::configuration
