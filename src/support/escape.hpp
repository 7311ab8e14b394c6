#pragma once
// Values echoed in messages, made safe to print.

#include <string>
#include <string_view>

namespace quorv::support {

// `text` with every control character written as an escape (\n, \r, \t,
// \xNN), so a value echoed in a message stays on its line and cannot steer
// the terminal.
std::string escape_control_characters(std::string_view text);

}  // namespace quorv::support
