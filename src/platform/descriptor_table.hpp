#pragma once

namespace quorv::platform {

// Gives the calling thread a descriptor table of its own, the first time it
// asks: the opens and closes of many threads sharing one table queue on its
// lock, and each read on a shared table counts a reference to its file.
// Descriptors open at that moment stay open in both tables; those the
// thread opens from then on are valid on it, and on threads it starts,
// alone. So a process may ask only where no descriptor is ever handed from
// one of its threads to another after. False where the system refuses: the
// thread then keeps the shared table.
bool use_own_descriptor_table();

}  // namespace quorv::platform
