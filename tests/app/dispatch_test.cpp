/*
 * Checks how the outcome of a run reaches the calling process: as an exit status, as the text of a
 * failed command, or as the end of the whole process when an exception escapes a thread. It also
 * checks which argument lists count as starting a command.
 */
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "app/run_main.hpp"

using quorv::app::dispatch_command;
using quorv::app::exit_status_of;

// An exit status holds one byte on POSIX, so 256 passed on unchanged would read as 0, a success.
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

// Running out on any thread ends the process as an error; any other
// uncaught exception still aborts.
[[noreturn]] void throw_on_a_thread(std::exception_ptr failure) {
    // This runs in the child process of a death test, so whatever it installs does not reach the
    // other tests.
    quorv::app::end_exhaustion_as_error();
    std::thread([failure] { std::rethrow_exception(failure); }).join();
    // Reached only if the thread ends normally. Status 0 matches neither expectation below, so a
    // swallowed exception fails the test.
    std::_Exit(0);
}

TEST(EndExhaustionAsError, RunningOutIsAnErrorAndAnythingElseAborts) {
    const std::string ran_out = "Could not finish the run: out of memory, address space or threads.\n";
    // The last entry is a plain runtime_error, the same type as one of the faults below that must
    // abort, so its text has to tell them apart.
    const std::exception_ptr exhausted[] = {
        std::make_exception_ptr(std::bad_alloc()),
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
        std::make_exception_ptr(std::runtime_error("pthread_create has failed: Resource temporarily unavailable")),
    };
    for (const std::exception_ptr& failure : exhausted)
        EXPECT_EXIT(throw_on_a_thread(failure), ::testing::ExitedWithCode(2), "^" + ran_out + "$");
    // The integer does not derive from std::exception, so a handler cannot count on having a
    // what() text.
    const std::exception_ptr faults[] = {
        std::make_exception_ptr(std::logic_error("a fault")),
        std::make_exception_ptr(std::runtime_error("another fault")),
        std::make_exception_ptr(42),
    };
    for (const std::exception_ptr& failure : faults)
        EXPECT_EXIT(throw_on_a_thread(failure), ::testing::KilledBySignal(SIGABRT), "terminate called");
}

// The first argument decides: a command word after an option does not count, and neither does a
// misspelt one.
TEST(Dispatch, OnlyTheCommandWordsStartACommand) {
    // Those that do not run on the calling thread without the pool, so a
    // command word missed here would lose its deep stack.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"check"}, true},
        {{"map", "--no-cache"}, true},
        {{"dupes"}, true},
        {{"init"}, true},
        {{"rule", "PY001"}, true},
        {{"skills"}, true},
        {{"target"}, true},
        {{}, false},
        {{"--version"}, false},
        {{"--help"}, false},
        {{"-h"}, false},
        {{"chek"}, false},
        {{"--version", "check"}, false},
    };
    for (const auto& [arguments, starts] : cases)
        EXPECT_EQ(quorv::app::names_command(arguments), starts) << ::testing::PrintToString(arguments);
}
