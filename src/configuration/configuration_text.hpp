#pragma once

// The check of a configuration text with the reader that later loads it,
// made before any command writes a configuration.

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quorv::configuration {

// The whole document, or its `[tool.quorv]` table when `is_pyproject`,
// must pass `validate_configuration_shape`.
support::Status read_configuration_text(std::string_view text, bool is_pyproject);

// Nothing for valid UTF-8; otherwise the decoder's description of the first
// invalid sequence, as "invalid utf-8 sequence of 1 bytes from index 5" or
// "incomplete utf-8 byte sequence from index 5".
std::optional<std::string> describe_invalid_utf8(std::string_view bytes);

}  // namespace quorv::configuration
