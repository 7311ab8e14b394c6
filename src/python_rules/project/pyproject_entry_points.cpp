/*
 * Reads the entry points from a target's pyproject.toml and reduces them to module names. The
 * reader flattens three settings of the project table into one list of group and reference pairs.
 * The two module functions work on that list alone and touch no file, so a caller can read once
 * and derive both forms from it.
 */
#include "python_rules/project/pyproject_entry_points.hpp"

#include <algorithm>

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

#include "configuration/pyproject_project.hpp"
#include "platform/file_bytes.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace {

// Strings themselves, and beneath tables in key order at any depth.
void collect_strings(const model::SettingValue& node, std::vector<std::string>& out) {
    // A value that is neither string nor table, such as an array or a number, adds nothing.
    if (const auto* text = node.as_string()) {
        out.push_back(*text);
    } else if (const auto* table = node.as_table()) {
        // Keys are dropped: {"a": {"x": "m:f"}, "b": "n:g"} yields "m:f", then "n:g".
        for (const auto& [key, value] : *table) collect_strings(value, out);
    }
}

}  // namespace

std::vector<PyprojectEntryPoint> read_pyproject_entry_points(const std::filesystem::path& target_root) {
    auto bytes = platform::read_file_bytes(target_root / "pyproject.toml");
    if (!bytes || !support::unicode::is_valid_utf8(*bytes)) return {};
    auto project = configuration::read_pyproject_project(*bytes);
    // Both the result and the value inside it can be empty, and the double dereference below needs
    // both.
    if (!project || !*project) return {};
    std::vector<PyprojectEntryPoint> entry_points;
    // The order here is the order of the returned list. Both kinds of script end up in the group
    // "script".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> groups{
        {{"scripts", "script"}, {"gui-scripts", "script"}, {"entry-points", "plugin"}}};
    for (const auto& [key, group] : groups) {
        const model::SettingValue* value = model::find_setting(**project, std::string(key));
        if (!value) continue;
        std::vector<std::string> references;
        collect_strings(*value, references);
        for (std::string& reference : references) entry_points.push_back({std::string(group), std::move(reference)});
    }
    return entry_points;
}

std::vector<std::string> entry_point_modules(const std::vector<PyprojectEntryPoint>& entry_points) {
    std::vector<std::string> modules;
    for (const PyprojectEntryPoint& entry : entry_points) {
        std::string_view reference = entry.reference;
        // Without a colon, find gives npos and substr keeps the whole text. "pkg.cli:main" becomes
        // "pkg.cli", while ":main" becomes empty and is skipped.
        std::string_view module = support::unicode::trim_white_space(reference.substr(0, reference.find(':')));
        if (!module.empty()) modules.emplace_back(module);
    }
    return modules;
}

std::vector<std::string> sorted_entry_point_modules(const std::vector<PyprojectEntryPoint>& entry_points) {
    std::vector<std::string> modules = entry_point_modules(entry_points);
    std::sort(modules.begin(), modules.end());
    // std::unique drops only equal neighbours, so the sort has to come first.
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    return modules;
}

}  // namespace quorv::python_rules
