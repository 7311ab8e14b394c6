#include <string_view>

#include <gtest/gtest.h>

#include "platform/heap_tuning.hpp"

namespace quorv::platform {
namespace {

// A user who set glibc's tunable, to any value, keeps the heap they chose.
TEST(HugePageHeapTunables, OnlyTheHugePageTunableItselfIsTheUsersChoice) {
    struct Case {
        std::string_view tunables;
        bool chosen;
    };
    const Case cases[] = {
        {"", false},
        {"glibc.malloc.hugetlb=0", true},
        {"glibc.malloc.hugetlb=1", true},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", true},
        {"glibc.malloc.hugetlb=0:glibc.malloc.check=3", true},
        {"glibc.malloc.check=3", false},
        {"glibc.malloc.hugetlb_x=1", false},
        {"x.glibc.malloc.hugetlb=1", false},
        {"glibc.malloc.hugetlb", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tunables_choose_huge_pages(c.tunables), c.chosen) << c.tunables;
}

}  // namespace
}  // namespace quorv::platform
