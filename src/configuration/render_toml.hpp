#pragma once

// Target blocks rendered as TOML text, with one key order and one quoting
// for every writer.

#include <string>
#include <string_view>
#include <vector>

#include "configuration/target_block.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The blocks in order, one empty line between consecutive blocks, no
// trailing empty line; no blocks give the empty text.
support::Result<std::string> render_configuration_toml(const std::vector<TargetBlock>& blocks);

// A TOML basic string. Control characters and other invisible characters
// are written as \uXXXX (or \UXXXXXXXX); combining marks stay as they are.
std::string toml_quoted_string(std::string_view text);

// A TOML array of basic strings in compact JSON form: no spaces, the JSON
// string escapes, and DEL as \u007f, which TOML does not accept raw.
std::string toml_string_array(const std::vector<std::string>& items);

}  // namespace quorv::configuration
