#include "app/run_main.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/address_space.hpp"
#include "platform/deep_stack_thread.hpp"
#include "platform/heap_tuning.hpp"
#include "platform/os_error.hpp"
#include "platform/text_output.hpp"
#include "platform/worker_pool.hpp"
#include "support/process_end.hpp"
#include "web/parser/parser.hpp"

namespace quorv::app {

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A closed standard stream is held on /dev/null for the run, so that no file
// the run opens takes its number and receives the report; the stream still
// counts as closed when the report is written.
bool hold_if_closed(int fd) {
    if (is_open(fd)) return false;
    const int held = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
        ::dup3(held, fd, O_CLOEXEC);
        ::close(held);
    }
    return true;
}

}  // namespace

std::vector<std::string> collect_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

int exit_status_of(std::int32_t exit_code) {
    auto as_unsigned = static_cast<std::uint32_t>(exit_code);
    return as_unsigned < 256 ? static_cast<int>(as_unsigned) : 2;
}

namespace {

// Only `dupes` and `init` run on the pool from their start. `map` and
// `check` set the pool's stack themselves before its first task (a warm map
// of a small tree and a replay of one start no pool), and `rule`, `skills`
// and `target` never start it: setting it up was a fifth of their run.
bool holds_worker_stacks_at_start(int argc, char** argv) {
    return argc >= 2 && (std::string_view(argv[1]) == "dupes" || std::string_view(argv[1]) == "init");
}

// Deep enough for the web parser to run on the stack it is called on: a
// parse on a shallower one switches stacks, at some system calls a file.
constexpr std::size_t deep_stack = web::parser::kParseStackSize + (std::size_t{16} << 20);

// The command on a thread of its own with a deep stack; on this one where
// no such thread fits or can be started.
model::CommandOutcome dispatch_on_deep_stack(const std::vector<std::string>& arguments) {
    if (!platform::stack_fits_in_address_space(platform::address_space_limit(), deep_stack))
        return dispatch_command(arguments);
    model::CommandOutcome outcome;
    const bool ran =
        platform::run_on_thread_with_stack_until_done(deep_stack, [&] { outcome = dispatch_command(arguments); });
    return ran ? std::move(outcome) : dispatch_command(arguments);
}

// Whether the exception that is ending the process says that memory, address
// space or a thread could not be had: the pool reports a thread it could not
// start with a runtime error of its own.
bool ran_out_of_resources(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error& error) {
        return error.code() == std::errc::resource_unavailable_try_again ||
               error.code() == std::errc::not_enough_memory;
    } catch (const std::runtime_error& error) {
        return std::string_view(error.what()).starts_with("pthread_create has failed");
    } catch (...) {
        return false;
    }
}

// What ended the process on an uncaught exception before this program's own.
std::terminate_handler earlier_terminate = nullptr;

[[noreturn]] void end_on_uncaught_exception() {
    const std::exception_ptr failure = std::current_exception();
    if (failure && ran_out_of_resources(failure)) {
        constexpr std::string_view message = "Could not finish the run: out of memory, address space or threads.\n";
        (void)!::write(STDERR_FILENO, message.data(), message.size());
        ::_exit(2);
    }
    if (earlier_terminate != nullptr) earlier_terminate();
    std::abort();
}

}  // namespace

void end_exhaustion_as_error() {
    const std::terminate_handler earlier = std::set_terminate(end_on_uncaught_exception);
    if (earlier != end_on_uncaught_exception) earlier_terminate = earlier;
}

int run_main(int argc, char** argv) {
    end_exhaustion_as_error();
    const std::vector<std::string> arguments = collect_arguments(argc, argv);
    // Help, the version and a usage error start neither the pool nor a
    // parse: setting up either would be most of their run.
    const bool starts_command = names_command(arguments);
    // Before anything starts the pool: its workers are made with this stack.
    platform::plan_worker_stacks(deep_stack);
    if (starts_command && holds_worker_stacks_at_start(argc, argv)) platform::hold_worker_stacks();
    platform::grow_heaps_in_large_steps();
    // The process ends once the output is written: its large results are
    // left to the system rather than freed one by one.
    support::KeepToProcessEnd keep_results;
    // A child that exits without reading its input must be an error value,
    // not the death of this process.
    std::signal(SIGPIPE, SIG_IGN);
    const bool stdout_closed = hold_if_closed(STDOUT_FILENO);
    const bool stderr_closed = hold_if_closed(STDERR_FILENO);
    model::CommandOutcome outcome = starts_command ? dispatch_on_deep_stack(arguments) : dispatch_command(arguments);
    int failure = 0;
    if (!outcome.stdout_text.empty())
        failure = stdout_closed ? EBADF : platform::write_text(STDOUT_FILENO, outcome.stdout_text);
    // A reader that stopped reading asked for no more: that stays quiet.
    if (failure == EPIPE) failure = 0;
    if (failure != 0) {
        outcome.stderr_text +=
            failure == EBADF
                ? std::string("Could not write the report: standard output is closed.\n")
                : "Could not write the report to standard output: " + platform::os_error_text(failure) + ".\n";
        outcome.exit_code = 2;
    }
    if (!stderr_closed) platform::write_text(STDERR_FILENO, outcome.stderr_text);
    return exit_status_of(outcome.exit_code);
}

}  // namespace quorv::app
