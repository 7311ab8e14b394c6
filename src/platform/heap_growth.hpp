#pragma once

// Heap growth in large steps. glibc grows a thread's arena by mprotect and
// serves blocks above its mmap threshold by mmap; both take the kernel's
// address-space lock for writing, and every page fault of the other workers
// waits for it. A command whose workers fill fresh memory at once (a whole
// tree's file contents, then its token lists) asks for large steps instead.

namespace quorv::platform {

// Arenas grow by 64 MiB at a time and blocks of up to 32 MiB (the most
// glibc allows) come from the arenas. Only address space is reserved: pages
// are still backed on first touch. False when the allocator refused.
bool grow_heaps_in_large_steps();

}  // namespace quorv::platform
