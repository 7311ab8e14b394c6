#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace quorv::platform {

// The path of the running executable, links resolved; the error is the
// operating system's text.
support::Result<std::filesystem::path> running_executable_path();

}  // namespace quorv::platform
