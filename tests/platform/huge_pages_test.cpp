#include <cstdlib>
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

// A command that decides late must still hand its children the user's
// tunables from the start, and the started image must not restart again.
TEST(HugePageTunables, ALateDecisionInTheStartedImageRestoresTheUsersTunables) {
    struct Case {
        std::string running_with;
        std::optional<std::string> passed_on;
    };
    const Case cases[] = {
        {"glibc.malloc.hugetlb=1", std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=1", "glibc.malloc.check=3"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
    };
    const char* saved = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    char name[] = "quorv";
    char* argv[] = {name, nullptr};
    for (const Case& c : cases) {
        ::setenv("GLIBC_TUNABLES", c.running_with.c_str(), 1);
        allow_restart_on_huge_pages(argv);
        const char* now = std::getenv("GLIBC_TUNABLES");
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.passed_on) << c.running_with;
        // Nothing was kept, so this returns here.
        restart_on_huge_pages_if_allowed();
    }
    if (before)
        ::setenv("GLIBC_TUNABLES", before->c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace quorv::platform
