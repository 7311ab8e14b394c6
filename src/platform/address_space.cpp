/*
 * Reads the soft RLIMIT_AS value; a failed getrlimit gives 0 too, just like no limit.
 */
#include "platform/address_space.hpp"

#include <sys/resource.h>

namespace quorv::platform {

std::size_t address_space_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace quorv::platform
