#include "support/parallel.hpp"

namespace quorv::support {

namespace {
std::atomic<bool> held_back{false};
}  // namespace

bool pool_held_back() { return held_back.load(std::memory_order_acquire); }

void hold_back_pool(bool held) { held_back.store(held, std::memory_order_release); }

}  // namespace quorv::support
