#include "platform/heap_growth.hpp"

#include <malloc.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace quorv::platform {
namespace {

// A block far above glibc's default mmap threshold comes from the heap, so
// that workers filling such blocks never map or unmap memory one by one.
TEST(HeapGrowth, LargeBlocksComeFromTheHeap) {
    ASSERT_TRUE(grow_heaps_in_large_steps());
    const std::size_t mapped_before = mallinfo2().hblks;
    void* block = std::malloc(8 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped_before);
    std::free(block);
}

}  // namespace
}  // namespace quorv::platform
