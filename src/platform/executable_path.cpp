/*
 * Reads the /proc/self/exe link, so the answer depends on neither argv nor the working directory;
 * without /proc it fails.
 */
#include "platform/executable_path.hpp"

#include <system_error>

#include "platform/os_error.hpp"

namespace quorv::platform {

support::Result<std::filesystem::path> running_executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return support::fail(os_error_text(error.value()));
    return path;
}

}  // namespace quorv::platform
