#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/huge_pages.hpp"

namespace quorv::platform {
namespace {

// The restarted process must hand its children the user's tunables back,
// and a user who set the tunable (to any value) is never overridden.
TEST(HugePageTunables, AddAndRemoveOnlyTheTunableTheRestartAdds) {
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> started_with;
        std::optional<std::string> passed_on;
    };
    const Case cases[] = {
        {std::nullopt, "glibc.malloc.hugetlb=1", std::nullopt},
        {"", "glibc.malloc.hugetlb=1", std::nullopt},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1", "glibc.malloc.check=3"},
        {"glibc.malloc.hugetlb=0", std::nullopt, "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", std::nullopt, "glibc.malloc.check=3:glibc.malloc.hugetlb=2"},
        {"glibc.malloc.hugetlb_x=1", "glibc.malloc.hugetlb_x=1:glibc.malloc.hugetlb=1", "glibc.malloc.hugetlb_x=1"},
    };
    for (const Case& c : cases) {
        const std::string label = c.user.value_or("(unset)");
        std::optional<std::string> started = tunables_with_huge_pages(c.user);
        EXPECT_EQ(started, c.started_with) << label;
        // What the image that runs (restarted or not) passes to its children.
        const std::optional<std::string> running = started ? started : c.user;
        ASSERT_TRUE(running) << label;
        EXPECT_EQ(tunables_without_added_huge_pages(*running), c.passed_on) << label;
    }
}

}  // namespace
}  // namespace quorv::platform
