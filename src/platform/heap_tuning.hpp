#pragma once

namespace quorv::platform {

// Lets the allocator grow each heap in large steps. Workers that grow their
// heaps a page at a time take the address-space lock for every step, and
// every other worker's page faults wait on it.
void grow_heaps_in_large_steps();

}  // namespace quorv::platform
