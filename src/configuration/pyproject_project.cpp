/*
 * Parses a whole pyproject.toml text and returns its `project` table converted to setting values.
 */
#include "configuration/pyproject_project.hpp"

#include "configuration/toml_values.hpp"

namespace quorv::configuration {

support::Result<std::optional<model::SettingValue::Table>> read_pyproject_project(std::string_view text) {
    auto document = parse_toml_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    const toml::table* project = (*document)["project"].as_table();
    // The pointer is null both for a missing key and for a `project` that is not a table, so
    // neither is an error.
    if (project == nullptr) return std::optional<model::SettingValue::Table>();
    return std::optional<model::SettingValue::Table>(setting_table_of(*project));
}

}  // namespace quorv::configuration
