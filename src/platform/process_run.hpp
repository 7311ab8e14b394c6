#pragma once

// Two ways to run a child to its end and capture its output.
//
// `run_in_process_group`: the child runs in a group of its own under a
// deadline and byte limits on both outputs. Its input is written by one
// thread and its outputs are read by two more while the calling thread
// polls every 10 ms. However the run ends (exit, limit broken, deadline),
// the whole group is killed and waited for, within 2000 ms, before the
// result is returned, so nothing the child started outlives the run and the
// outputs are judged only once no process can still write to them.
//
// `StartedGroup` is the same run in two stages: the child starts, and its
// outputs are read, before its input is known (a host's interpreter starts
// while the caller still computes the request); the deadline counts from
// the moment the input is handed over.
//
// `run_to_completion`: the child runs without group, deadline or limits;
// the input is written and both outputs are drained at the same time on the
// calling thread until the child exits.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"

namespace quorv::platform {

enum class OutputStream { Stdout, Stderr };

struct Timeout {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    // Whole milliseconds, saturating at the largest value.
    std::uint64_t milliseconds() const;
};

// A child's input written from several buffers in turn, never joined into
// one: `views` point into what `owner` holds, which the writer keeps until
// it is done (it may outlive the run, as with a child that never reads).
struct GatheredInput {
    std::shared_ptr<const void> owner;
    std::vector<std::string_view> views;

    // One buffer, moved in.
    static GatheredInput of(std::string text);
};

struct GroupRun {
    // Started in a group of its own with a piped input, whatever the
    // command's own settings say.
    ChildCommand command;
    // Written whole to the child's input, which is then closed.
    std::string input;
    std::uint64_t stdout_limit = 0;
    std::uint64_t stderr_limit = 0;
    Timeout timeout;
};

struct CapturedOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::int32_t exit_code = 0;
};

struct GroupRunFailure {
    enum class Kind {
        // The deadline cannot be represented; nothing was started.
        TimeoutTooLarge,
        // The child, a pipe or an I/O thread could not be set up.
        Launch,
        // Reading an output or polling the exit failed, or writing the
        // input failed while the child exited with 0.
        Io,
        // An output grew past its limit (`stream`, `limit`).
        CaptureLimit,
        // The deadline passed.
        Timeout,
        // An I/O thread ended without its result.
        WorkerStopped,
        // The clean-up deadline cannot be represented.
        CleanupDeadline,
        // Killing the group failed (`detail`).
        TerminateFailed,
        // Waiting for the group failed (`detail`).
        ReapFailed,
        // The group was still there after 2000 ms.
        NotTerminated,
        // The group had ended, but after 2000 ms some process outside it
        // still held an output pipe open.
        OutputHeldOpen,
    };

    Kind kind = Kind::Launch;
    // The operating-system error text, where there is one.
    std::string detail;
    OutputStream stream = OutputStream::Stdout;
    std::uint64_t limit = 0;
};

std::expected<CapturedOutput, GroupRunFailure> run_in_process_group(const GroupRun& run);
// The same, the input moved to the writing thread instead of copied.
std::expected<CapturedOutput, GroupRunFailure> run_in_process_group(GroupRun&& run);

struct GroupStart {
    // Started as `GroupRun::command` is.
    ChildCommand command;
    std::uint64_t stdout_limit = 0;
    std::uint64_t stderr_limit = 0;
    // Counted from `finish`.
    Timeout timeout;
};

struct GroupShared;

class StartedGroup {
public:
    // Nothing starts when the deadline cannot be represented.
    static std::expected<StartedGroup, GroupRunFailure> start(GroupStart start);

    StartedGroup(StartedGroup&& other) noexcept;
    StartedGroup& operator=(StartedGroup&&) = delete;
    StartedGroup(const StartedGroup&) = delete;
    StartedGroup& operator=(const StartedGroup&) = delete;
    // A group never finished is killed and waited for.
    ~StartedGroup();

    // Writes `input` whole and closes it, then ends as `run_in_process_group`
    // does: whatever the child did before (exited, wrote past a limit) is
    // judged here, as if it had happened after the input.
    std::expected<CapturedOutput, GroupRunFailure> finish(GatheredInput input) &&;
    std::expected<CapturedOutput, GroupRunFailure> finish(std::string input) &&;

private:
    StartedGroup(ChildProcess child, FileDescriptor input, std::shared_ptr<GroupShared> shared, Timeout timeout);

    std::optional<ChildProcess> child_;
    std::optional<FileDescriptor> input_;
    std::shared_ptr<GroupShared> shared_;
    Timeout timeout_;
};

struct PlainRunFailure {
    enum class Stage {
        // The child could not be started.
        Launch,
        // Writing its input failed; the child was ended and waited for.
        Write,
        // Reading its outputs or waiting for it failed.
        Read,
    };

    Stage stage = Stage::Launch;
    std::string detail;
};

struct CompletionOptions {
    // Once the child has exited and its outputs have been quiet this long,
    // reading stops: a process it left behind may hold the pipes open.
    std::optional<std::chrono::milliseconds> idle_after_exit;
};

// With `input` absent the child's input is empty from the start.
std::expected<CapturedOutput, PlainRunFailure> run_to_completion(ChildCommand command,
                                                                 const std::optional<std::string>& input,
                                                                 CompletionOptions options = {});

}  // namespace quorv::platform
