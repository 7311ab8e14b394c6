#pragma once

// A list of texts written straight into a text buffer, strings escaped as
// `append_string_literal` does.

#include <span>
#include <string>
#include <string_view>

namespace quorv::support::json {

// A list of texts as an array of strings, without a key.
void write_string_list_json(std::string& out, std::span<const std::string> values);

}  // namespace quorv::support::json
