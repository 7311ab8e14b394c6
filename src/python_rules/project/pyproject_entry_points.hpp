#pragma once

// The console scripts, GUI scripts and plug-in entry points a target's
// pyproject.toml declares. Best effort: a missing or malformed file
// declares none.

#include <filesystem>
#include <string>
#include <vector>

namespace quorv::python_rules {

struct PyprojectEntryPoint {
    // "script" or "plugin".
    std::string group;
    // As written, normally "module:attribute".
    std::string reference;

    friend bool operator==(const PyprojectEntryPoint&, const PyprojectEntryPoint&) = default;
};

std::vector<PyprojectEntryPoint> read_pyproject_entry_points(const std::filesystem::path& target_root);

// The module part of each reference, trimmed; empty ones are skipped.
std::vector<std::string> entry_point_modules(const std::vector<PyprojectEntryPoint>& entry_points);

// The same, sorted and without duplicates.
std::vector<std::string> sorted_entry_point_modules(const std::vector<PyprojectEntryPoint>& entry_points);

}  // namespace quorv::python_rules
