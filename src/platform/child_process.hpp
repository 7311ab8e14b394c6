#pragma once

// Child processes started with posix_spawn, optionally in a process group of
// their own so that one signal ends the child and everything it started.
// Every child is waited for: a ChildProcess that is dropped before it was
// reaped kills what is left of it (its group, when it has one) and waits.
//
// Spawning ignores SIGPIPE in this process (a child that closes its input
// makes our write fail with EPIPE instead of killing us) and gives the child
// the default SIGPIPE action and an empty signal mask. On Linux the first
// group spawn makes this process a child subreaper, so that processes the
// child leaves behind become our children and can be reaped too.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory_handle.hpp"

namespace quorv::platform {

// An operating-system error number.
struct OsError {
    int number = 0;

    // "No such file or directory (os error 2)".
    std::string text() const;
    // ESRCH or ENOENT: the process or file is gone.
    bool not_found() const;
    // EINVAL.
    bool invalid_input() const;
};

template <class T>
using ProcessResult = std::expected<T, OsError>;

// The current errno as an error value.
std::unexpected<OsError> last_os_error();

enum class ChildInput {
    // A pipe whose write end the caller takes.
    Pipe,
    // At end of input from the start.
    Empty,
};

struct ChildCommand {
    // A name without "/" is looked up on PATH, as a shell would.
    std::filesystem::path program;
    // The arguments after the program name.
    std::vector<std::string> arguments;
    // Set over the inherited environment, in order.
    std::vector<std::pair<std::string, std::string>> environment;
    // Inherited when absent.
    std::optional<std::filesystem::path> working_directory;
    ChildInput input = ChildInput::Pipe;
    // A new process group whose id is the child's process id.
    bool own_process_group = false;
};

class ChildProcess {
public:
    // Standard output and standard error are always pipes. With a process
    // group, the child is in it before any of its code runs.
    static ProcessResult<ChildProcess> spawn(const ChildCommand& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { release(); }

    pid_t pid() const { return pid_; }
    // The group id, or nothing without a group of its own.
    std::optional<pid_t> group_id() const;

    // Each pipe end once; nothing after it was taken (or for an empty input).
    std::optional<FileDescriptor> take_stdin();
    std::optional<FileDescriptor> take_stdout();
    std::optional<FileDescriptor> take_stderr();

    // Without waiting: the exit code once the main process has exited.
    ProcessResult<std::optional<std::int32_t>> poll_exit();
    // Waits for the main process; a remembered code is returned at once.
    ProcessResult<std::int32_t> wait_exit();
    // SIGKILL to every process of the group, or to the child without one.
    ProcessResult<void> terminate();
    // Waits for the main process and then until no member of its group is
    // left, signalling stragglers again; without a group, `wait_exit`.
    ProcessResult<std::int32_t> wait_group_exit();
    // Closes the pipe ends; kills and waits for whatever still runs.
    void release();

private:
    ChildProcess() = default;
    void remember(int status);

    pid_t pid_ = -1;
    bool own_group_ = false;
    bool group_reaped_ = false;
    std::optional<std::int32_t> exit_code_;
    std::optional<FileDescriptor> stdin_;
    std::optional<FileDescriptor> stdout_;
    std::optional<FileDescriptor> stderr_;
};

// The exit code of a wait status: the exit status, or 128 plus the number
// of the signal that ended the process.
std::int32_t exit_code_of_status(int status);

}  // namespace quorv::platform
