#pragma once

// The `[project]` table of a pyproject.toml, for the readers outside the
// configuration that look at the package it describes.

#include <optional>
#include <string_view>

#include "model/setting_value.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Nothing when the document has no `[project]` table; the reader's
// description with its line and column when the text does not parse.
support::Result<std::optional<model::SettingValue::Table>> read_pyproject_project(std::string_view text);

}  // namespace quorv::configuration
