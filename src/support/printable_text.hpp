#pragma once

// Texts from outside (file names, option values) printed to a terminal or a
// report: a line feed in a name must not split a location line, and an
// escape sequence must not reach the terminal.

#include <string>
#include <string_view>

namespace quorv::support {

// `text` with every C0 control byte, DEL and C1 control character written as
// an escape (\n, \r, \t, \x1b, \u009b); everything else, including invalid
// UTF-8, is kept byte for byte.
std::string escape_control_characters(std::string_view text);

// `text` escaped and between single quotes, as an option value in a message.
std::string quoted_for_message(std::string_view text);

}  // namespace quorv::support
