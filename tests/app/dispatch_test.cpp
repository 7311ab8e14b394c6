#include <gtest/gtest.h>

#include "app/run_main.hpp"

using quorv::app::dispatch_command;
using quorv::app::exit_status_of;

TEST(ExitStatus, CodesOutsideAByteBecomeTwo) {
    const std::pair<std::int32_t, int> cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 2}, {-1, 2}, {INT32_MIN, 2}};
    for (auto [code, status] : cases) EXPECT_EQ(exit_status_of(code), status) << code;
}

TEST(Dispatch, ErrorOfACommandBecomesItsMessageAndTwo) {
    // A command entry that fails prints only its message.
    auto outcome = dispatch_command({"map"});
    EXPECT_EQ(outcome.stdout_text, "");
    EXPECT_EQ(outcome.exit_code, 2);
    ASSERT_FALSE(outcome.stderr_text.empty());
    EXPECT_EQ(outcome.stderr_text.back(), '\n');
}
