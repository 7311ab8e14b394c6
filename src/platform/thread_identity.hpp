#pragma once

#include <string>

namespace quorv::platform {

// "ThreadId(N)", N numbering the threads of this process from 1 in the
// order they first ask.
std::string thread_identifier();

}  // namespace quorv::platform
