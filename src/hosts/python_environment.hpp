#pragma once

// Finding the project's Python interpreter and checking the companion
// package installed beside this program. Both only look at the file
// system; neither starts a process.

#include <filesystem>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace quorv::hosts {

// QUORV_PYTHON as it stands when set; else "python", "python3" or
// "python.exe" beside the running executable, the first that is a file.
support::Result<std::filesystem::path> locate_python_interpreter();

// The same from given inputs; `executable` is the running executable's
// path or the error text of finding it.
support::Result<std::filesystem::path> locate_python_interpreter_from(
    const support::Result<std::filesystem::path>& executable, const std::optional<std::string>& quorv_python);

// Succeeds when the companion package found beside the running executable
// (or the interpreter QUORV_PYTHON names) has this program's version; the
// error texts are the user-visible messages.
support::Status locate_python_package();

// The environment roots are the executable's grandparent and, when it is
// another directory, QUORV_PYTHON's grandparent.
support::Status locate_python_package_from(const std::optional<std::filesystem::path>& executable,
                                           const std::optional<std::string>& quorv_python);

// Which interpreter a host would start and why it cannot serve, for the
// message of a companion package that was not found.
std::string describe_interpreter_attempt(const support::Result<std::filesystem::path>& executable,
                                         const std::optional<std::string>& quorv_python);

// The version in the METADATA of the first `quorv-*.dist-info` entry of a
// site-packages directory, or nothing.
std::optional<std::string> read_installed_package_version(const std::filesystem::path& directory);

}  // namespace quorv::hosts
