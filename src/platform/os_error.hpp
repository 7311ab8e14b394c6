#pragma once

#include <string>

namespace quorv::platform {

// The text shown for an operating-system error: its description and
// number, as in "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace quorv::platform
