/*
 * Unshares the descriptor table once per thread and remembers the outcome, refusal included.
 */
#include "platform/descriptor_table.hpp"

#include <sched.h>

namespace quorv::platform {

bool use_own_descriptor_table() {
    thread_local const bool own = ::unshare(CLONE_FILES) == 0;
    return own;
}

}  // namespace quorv::platform
