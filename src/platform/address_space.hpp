#pragma once

#include <cstddef>

namespace quorv::platform {

// The process's limit on its address space in bytes; 0 where there is none.
std::size_t address_space_limit();

}  // namespace quorv::platform
