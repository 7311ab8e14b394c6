/*
 * Runs children and collects their output by two routes. In the group route two detached readers
 * start with the child, a detached writer joins them in finish, and the calling thread polls for
 * the exit; they meet only in one mutex-guarded state that each thread co-owns. Every way out of
 * finish passes through end_group, and a failed clean-up replaces the result the run would have
 * had. After a normal exit collect picks the outputs or the failure to report. The plain route
 * does all its I/O on the calling thread with poll.
 */
#include "platform/process_run.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

namespace quorv::platform {

std::uint64_t Timeout::milliseconds() const {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t sub = nanoseconds / 1'000'000;
    // Tested by division before multiplying, so the sum below cannot wrap. For 1 s and 2'500'000
    // ns, sub is 2 and the result 1002.
    if (seconds > (kMax - sub) / 1000) return kMax;
    return seconds * 1000 + sub;
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A pipe holds up to 1 MiB of a host's reply: read in large steps.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr auto kPollInterval = 10ms;
// How often the exit is looked for just after a child closed its outputs,
// which it does as it exits.
constexpr auto kExitPollInterval = 1ms;
constexpr auto kCleanupTime = 2000ms;

using Outcome = std::expected<std::string, GroupRunFailure>;

// Leaves `stream` and `limit` at their defaults; read_capped fills them in for a broken limit.
GroupRunFailure failure(GroupRunFailure::Kind kind, std::string detail = {}) {
    GroupRunFailure made;
    made.kind = kind;
    made.detail = std::move(detail);
    return made;
}

// Gives nothing when now plus the timeout would pass the clock's last time point. The clock's
// ticks are taken to be nanoseconds.
std::optional<Clock::time_point> deadline_after(const Timeout& timeout) {
    using Nanos = Clock::duration;
    const Clock::time_point now = Clock::now();
    const std::int64_t room = (Clock::time_point::max() - now).count();
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    // Compared as unsigned seconds before the cast, so a huge value cannot turn negative. It also
    // keeps `whole` within `room`, so the subtraction below stays at zero or above.
    if (timeout.seconds > static_cast<std::uint64_t>(room / kPerSecond)) return std::nullopt;
    const std::int64_t whole = static_cast<std::int64_t>(timeout.seconds) * kPerSecond;
    if (static_cast<std::int64_t>(timeout.nanoseconds) > room - whole) return std::nullopt;
    return now + Nanos(whole + timeout.nanoseconds);
}

// The views not yet written, from `next` (less what of it is written), at
// most as many as one gathering write takes.
std::vector<iovec> gather_batch(std::span<std::string_view> views, std::size_t next) {
    std::vector<iovec> batch;
    // Empty views are left out and do not count towards IOV_MAX; write_all steps over them again
    // when it counts off what was written.
    for (std::size_t i = next; i < views.size() && batch.size() < IOV_MAX; ++i)
        if (!views[i].empty()) batch.push_back({const_cast<char*>(views[i].data()), views[i].size()});
    return batch;
}

// Writes every view in turn, many in one call, repeating partial and
// interrupted writes; `views` are consumed as they are written.
std::expected<void, std::string> write_all(int fd, std::span<std::string_view> views) {
    std::size_t next = 0;
    while (true) {
        while (next < views.size() && views[next].empty()) ++next;
        // An input that is empty, or has only empty views, ends here without a write.
        if (next == views.size()) return {};
        const std::vector<iovec> batch = gather_batch(views, next);
        const ssize_t written = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(OsError{errno}.text());
        }
        // The batch holds at least one byte here, so a write of 0 is no progress; it is reported
        // rather than retried without end.
        if (written == 0) return std::unexpected(std::string("failed to write whole buffer"));
        // `next` moves on only past views that are used up. With views of 3, 0 and 5 bytes and a
        // write of 4, the first takes 3, the second 0, and the third loses 1 byte and stays the
        // next one to write.
        for (auto left = static_cast<std::size_t>(written); left > 0; ++next) {
            const std::size_t taken = std::min(left, views[next].size());
            views[next].remove_prefix(taken);
            left -= taken;
            if (!views[next].empty()) break;
        }
    }
}

}  // namespace

// What the I/O threads, the reaper and the polling caller share. The
// threads are never joined: each holds the state until its blocking call
// returns, which may be after the run when the group outlives its clean-up.
struct GroupShared {
    // Guards all the fields below.
    std::mutex mutex;
    std::condition_variable changed;
    // Writer, standard output, standard error: set once, by their thread.
    std::array<std::optional<Outcome>, 3> results;
    // The first broken limit, kept apart from `results` so that the polling loop can end the run
    // while the child is still going.
    std::optional<GroupRunFailure> early_failure;
    // Set once the wait for the whole group is over, with its error if it failed.
    std::optional<ProcessResult<std::int32_t>> reaped;

    // Stores a thread's result and wakes the waiters. Only a broken limit becomes an early
    // failure; other failures wait in `results` until the run ends.
    void finish(std::size_t slot, Outcome outcome) {
        {
            std::lock_guard lock(mutex);
            if (!outcome && outcome.error().kind == GroupRunFailure::Kind::CaptureLimit && !early_failure)
                early_failure = outcome.error();
            // Moves the outcome away, so the copy for `early_failure` has to be made before it.
            results[slot] = std::move(outcome);
        }
        changed.notify_all();
    }

    // Asks only whether each thread has reported, not whether it succeeded.
    bool all_done() const { return results[0] && results[1] && results[2]; }
    bool outputs_done() const { return results[1] && results[2]; }
};

namespace {

using Shared = GroupShared;

constexpr std::size_t kWriterSlot = 0;

// The slots follow the order of `results`: 1 for standard output, 2 for standard error.
std::size_t slot_of(OutputStream stream) { return stream == OutputStream::Stdout ? 1 : 2; }

// Sets a result for a thread body that ended without one.
template <class Body>
void run_worker(const std::shared_ptr<Shared>& shared, std::size_t slot, Body&& body) {
    try {
        shared->finish(slot, body());
    } catch (...) {
        // An exception leaving a thread's body would end the whole process, and an empty slot
        // would keep all_done false until the clean-up time ran out.
        shared->finish(slot, std::unexpected(failure(GroupRunFailure::Kind::WorkerStopped)));
    }
}

Outcome write_input(FileDescriptor input, GatheredInput& gathered) {
    auto written = write_all(input.get(), std::span(gathered.views));
    // Closed before the result is reported, on failure too, so the child's reading side meets the
    // end of its input.
    input.close();
    if (!written) return std::unexpected(failure(GroupRunFailure::Kind::Io, written.error()));
    // The writer has nothing to hand over; the empty string only stands for success.
    return std::string();
}

Outcome read_capped(FileDescriptor pipe, OutputStream stream, std::uint64_t limit) {
    std::string collected;
    char buffer[kReadChunk];
    while (true) {
        const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(failure(GroupRunFailure::Kind::Io, OsError{errno}.text()));
        }
        if (count == 0) return collected;
        // The collected size never exceeds the limit, so the subtraction cannot wrap. With a limit
        // of 10 and 8 bytes held, 2 more are taken and 3 break it; a limit of 0 allows only an
        // empty output.
        if (static_cast<std::uint64_t>(count) > limit - collected.size()) {
            GroupRunFailure broken = failure(GroupRunFailure::Kind::CaptureLimit);
            broken.stream = stream;
            broken.limit = limit;
            return std::unexpected(broken);
        }
        collected.append(buffer, static_cast<std::size_t>(count));
    }
}

// Kills the group and waits, at most 2000 ms, until the reaper has seen
// every member gone and the three I/O threads have finished.
std::optional<GroupRunFailure> end_group(ChildProcess child, const std::shared_ptr<Shared>& shared) {
    // Taken before the kill, so the time the kill needs counts against the 2000 ms.
    const Clock::time_point cleanup_deadline = Clock::now() + kCleanupTime;
    if (auto killed = child.terminate(); !killed) {
        const OsError error = killed.error();
        auto exited = child.poll_exit();
        // A kill that found no target is no failure when the child itself has already exited.
        // Other errors, or a child still running, give up on the group.
        const bool gone = (error.not_found() || error.invalid_input()) && exited && exited->has_value();
        if (!gone) {
            // Done on a detached thread so that the caller does not wait for it.
            std::thread([held = std::move(child)]() mutable { held.release(); }).detach();
            return failure(GroupRunFailure::Kind::TerminateFailed, error.text());
        }
    }
    try {
        // The wait for the group has no time limit of its own, so it runs on a detached thread
        // that owns the child, and the caller bounds only its own waiting below.
        std::thread([shared, held = std::move(child)]() mutable {
            auto reaped = held.wait_group_exit();
            held.release();
            {
                std::lock_guard lock(shared->mutex);
                // Published after the release, so whoever sees `reaped` set knows the child has
                // been let go.
                shared->reaped = std::move(reaped);
            }
            shared->changed.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        return failure(GroupRunFailure::Kind::ReapFailed, OsError{error.code().value()}.text());
    }

    std::unique_lock lock(shared->mutex);
    // Needs the writer as well as the readers: all three results must be in before collect may
    // judge them.
    if (!shared->changed.wait_until(lock, cleanup_deadline,
                                    [&] { return shared->all_done() && shared->reaped.has_value(); })) {
        // Say which of the two did not happen: a group that ended while
        // something outside it still holds the pipes is not a group that
        // did not terminate.
        if (shared->reaped && *shared->reaped) return failure(GroupRunFailure::Kind::OutputHeldOpen);
        return failure(GroupRunFailure::Kind::NotTerminated);
    }
    // Everything arrived in time, but the wait for the group may itself have failed.
    if (!*shared->reaped) return failure(GroupRunFailure::Kind::ReapFailed, shared->reaped->error().text());
    return std::nullopt;
}

std::expected<CapturedOutput, GroupRunFailure> collect(const std::shared_ptr<Shared>& shared, std::int32_t code,
                                                       Clock::time_point deadline) {
    std::unique_lock lock(shared->mutex);
    // end_group has already seen all three results, so this returns at once after a normal
    // clean-up, even when the deadline has passed: the condition is tested before any waiting.
    shared->changed.wait_until(lock, deadline, [&] { return shared->all_done(); });
    auto& results = shared->results;
    // The order decides which failure is reported: standard output's before standard error's, and
    // the writer's last.
    for (std::size_t slot : {std::size_t{1}, std::size_t{2}, kWriterSlot}) {
        if (!results[slot]) return std::unexpected(failure(GroupRunFailure::Kind::Timeout));
        if (slot != kWriterSlot && !*results[slot]) return std::unexpected(results[slot]->error());
    }
    // A failed write matters only when the child claims success.
    if (code == 0 && !*results[kWriterSlot]) return std::unexpected(results[kWriterSlot]->error());
    return CapturedOutput{std::move(*results[1]).value(), std::move(*results[2]).value(), code};
}

}  // namespace

std::expected<CapturedOutput, GroupRunFailure> run_in_process_group(const GroupRun& run) {
    // Copies the input too, which leaves the caller's `run` usable again.
    GroupRun copy = run;
    return run_in_process_group(std::move(copy));
}

std::expected<CapturedOutput, GroupRunFailure> run_in_process_group(GroupRun&& run) {
    // Both stages follow directly on each other, so the deadline counts from just after the start.
    auto started = StartedGroup::start({std::move(run.command), run.stdout_limit, run.stderr_limit, run.timeout});
    if (!started) return std::unexpected(started.error());
    return std::move(*started).finish(std::move(run.input));
}

StartedGroup::StartedGroup(ChildProcess child, FileDescriptor input, std::shared_ptr<GroupShared> shared,
                           Timeout timeout)
    : child_(std::move(child)), input_(std::move(input)), shared_(std::move(shared)), timeout_(timeout) {}

StartedGroup::StartedGroup(StartedGroup&& other) noexcept
    : child_(std::move(other.child_)),
      input_(std::move(other.input_)),
      shared_(std::move(other.shared_)),
      timeout_(other.timeout_) {
    // A moved-from optional still counts as holding a value. Without these resets the destructor
    // of `other` would act on an emptied child and descriptor.
    other.child_.reset();
    other.input_.reset();
}

StartedGroup::~StartedGroup() {
    // The input first: a child blocked reading it sees its end.
    input_.reset();
    // finish empties both members on each of its paths, so after it there is nothing left to end
    // here.
    child_.reset();
}

std::expected<StartedGroup, GroupRunFailure> StartedGroup::start(GroupStart start) {
    // Only tests that the deadline can be represented. finish computes it anew from a later time
    // and so has to test again.
    if (!deadline_after(start.timeout)) return std::unexpected(failure(GroupRunFailure::Kind::TimeoutTooLarge));

    ChildCommand& command = start.command;
    command.own_process_group = true;
    // The take_stdin below is dereferenced and relies on this pipe.
    command.input = ChildInput::Pipe;
    auto spawned = ChildProcess::spawn(command);
    if (!spawned) return std::unexpected(failure(GroupRunFailure::Kind::Launch, spawned.error().text()));
    ChildProcess child = std::move(*spawned);
    FileDescriptor input = std::move(*child.take_stdin());

    auto shared = std::make_shared<Shared>();
    try {
        // The readers run before any input is written, so a child that prints early does not stall
        // on a full pipe.
        for (auto [stream, limit] : {std::pair{OutputStream::Stdout, start.stdout_limit},
                                     std::pair{OutputStream::Stderr, start.stderr_limit}}) {
            auto pipe = stream == OutputStream::Stdout ? child.take_stdout() : child.take_stderr();
            // The thread owns its pipe and a share of the state, because it may outlive this
            // object.
            std::thread([shared, pipe = std::move(*pipe), stream, limit]() mutable {
                run_worker(shared, slot_of(stream), [&] { return read_capped(std::move(pipe), stream, limit); });
            }).detach();
        }
    } catch (const std::system_error& error) {
        // The child is dropped here, which ends its group and waits.
        return std::unexpected(failure(GroupRunFailure::Kind::Launch, OsError{error.code().value()}.text()));
    }
    return StartedGroup(std::move(child), std::move(input), std::move(shared), start.timeout);
}

GatheredInput GatheredInput::of(std::string text) {
    // The text gets a fixed place on the heap. A short string keeps its bytes inside the string
    // object, so a view into it would dangle as soon as the object moved.
    auto owned = std::make_shared<const std::string>(std::move(text));
    std::vector<std::string_view> views{*owned};
    return GatheredInput{std::move(owned), std::move(views)};
}

std::expected<CapturedOutput, GroupRunFailure> StartedGroup::finish(std::string input) && {
    return std::move(*this).finish(GatheredInput::of(std::move(input)));
}

std::expected<CapturedOutput, GroupRunFailure> StartedGroup::finish(GatheredInput input) && {
    // Taken out of the object, so that each path below can pass the child on to end_group and the
    // destructor has none to end.
    ChildProcess child = std::move(*child_);
    child_.reset();
    std::shared_ptr<Shared> shared = std::move(shared_);
    // The timeout starts counting here, not when the child was started.
    const std::optional<Clock::time_point> deadline = deadline_after(timeout_);
    if (!deadline) {
        input_.reset();
        if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
        return std::unexpected(failure(GroupRunFailure::Kind::TimeoutTooLarge));
    }
    try {
        // The writer may outlive the run (a child that never reads), so it
        // owns the input; a request can be megabytes, so it is moved.
        std::thread([shared, pipe = std::move(*input_), input = std::move(input)]() mutable {
            run_worker(shared, kWriterSlot, [&] { return write_input(std::move(pipe), input); });
        }).detach();
        // Moving the descriptor out left the optional engaged, so it is emptied by hand.
        input_.reset();
    } catch (const std::system_error& error) {
        input_.reset();
        const std::string text = OsError{error.code().value()}.text();
        if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
        return std::unexpected(failure(GroupRunFailure::Kind::Launch, text));
    }

    // When both outputs were first seen to have ended; the polling is quicker for a short while
    // after that.
    std::optional<Clock::time_point> outputs_ended;
    while (true) {
        std::optional<GroupRunFailure> early;
        bool ended = false;
        {
            std::lock_guard lock(shared->mutex);
            // A snapshot, so that the lock is not held during poll_exit and the I/O threads can
            // report meanwhile.
            early = shared->early_failure;
            ended = shared->outputs_done();
        }
        if (ended && !outputs_ended) outputs_ended = Clock::now();
        // Looked at before the exit, so a child that broke a limit fails even if it has exited
        // with 0. A limit broken after the snapshot is still found by collect.
        if (early) {
            if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
            return std::unexpected(*early);
        }

        // Asked before the deadline is tested, so a child found to have exited is judged by its
        // result even if the time ran out in the same round.
        auto exited = child.poll_exit();
        if (!exited) {
            const std::string text = exited.error().text();
            if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
            return std::unexpected(failure(GroupRunFailure::Kind::Io, text));
        }
        if (*exited) {
            // Ending the group first stops whatever the child left running
            // from holding the output pipes open.
            if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
            return collect(shared, **exited, *deadline);
        }

        const Clock::time_point now = Clock::now();
        if (now >= *deadline) {
            if (auto cleanup = end_group(std::move(child), shared)) return std::unexpected(*cleanup);
            return std::unexpected(failure(GroupRunFailure::Kind::Timeout));
        }
        // For example, 4 ms after the outputs ended the next look comes in 1 ms, and 12 ms after
        // it in 10 ms again. A child that closes its outputs and works on thus costs only a few
        // quick rounds.
        const auto interval = outputs_ended && now - *outputs_ended < kPollInterval ? kExitPollInterval : kPollInterval;
        std::unique_lock lock(shared->mutex);
        // Outputs that had ended before this round must not satisfy the condition, or each wait
        // would return at once and the loop would spin.
        shared->changed.wait_until(lock, std::min(now + interval, *deadline), [&] {
            return shared->early_failure.has_value() || (!ended && shared->outputs_done());
        });
    }
}

namespace {

// Returned as std::unexpected, which converts to the result type at each return.
std::unexpected<PlainRunFailure> plain_failure(PlainRunFailure::Stage stage, std::string detail) {
    return std::unexpected(PlainRunFailure{stage, std::move(detail)});
}

// Kills the child and waits for it, for the paths that give up on it.
void abandon(ChildProcess& child) {
    (void)child.terminate();
    (void)child.wait_exit();
}

}  // namespace

std::expected<CapturedOutput, PlainRunFailure> run_to_completion(ChildCommand command,
                                                                 const std::optional<std::string>& input,
                                                                 CompletionOptions options) {
    command.own_process_group = false;
    command.input = input ? ChildInput::Pipe : ChildInput::Empty;
    auto spawned = ChildProcess::spawn(command);
    if (!spawned) return plain_failure(PlainRunFailure::Stage::Launch, spawned.error().text());
    ChildProcess child = std::move(*spawned);

    std::optional<FileDescriptor> in = child.take_stdin();
    std::array<std::optional<FileDescriptor>, 2> outputs{child.take_stdout(), child.take_stderr()};
    std::array<std::string, 2> captured;
    // Only views the caller's string, which outlives the call, and shrinks from the front as bytes
    // are written.
    std::string_view pending = input ? std::string_view(*input) : std::string_view();
    // poll promises room for some bytes, not for all. A blocking write of a large input could
    // stall while the child itself is stalled on an output nobody drains.
    if (in && ::fcntl(in->get(), F_SETFL, ::fcntl(in->get(), F_GETFL) | O_NONBLOCK) != 0) {
        const std::string text = OsError{errno}.text();
        abandon(child);
        return plain_failure(PlainRunFailure::Stage::Write, text);
    }
    // Closed at once, because a write of no bytes returns 0 and would be taken for a failure
    // below.
    if (in && pending.empty()) in.reset();

    char buffer[kReadChunk];
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_output = Clock::now();
    bool exited = false;
    // Runs until all pipes are closed, not until the child exits. Without `idle_after_exit`, a
    // process that inherited an output keeps the loop waiting.
    while (in || outputs[0] || outputs[1]) {
        if (options.idle_after_exit) {
            if (!exited) {
                auto polled = child.poll_exit();
                // A failed poll counts as not exited yet; the wait_exit at the end reports lasting
                // trouble.
                exited = polled && polled->has_value();
                // The quiet time counts from the exit at the earliest: what
                // the child wrote just before it may still be in the pipes.
                if (exited) last_output = Clock::now();
            }
            if (exited && !in && Clock::now() - last_output >= *options.idle_after_exit) break;
        }
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        // Maps each poll entry to its pipe: -1 the input, 0 standard output, 1 standard error.
        // When only standard error is left, count is 1 and which[0] is 1.
        std::array<int, 3> which{};
        if (in) {
            fds[count] = pollfd{in->get(), POLLOUT, 0};
            which[count++] = -1;
        }
        for (int i = 0; i < 2; ++i) {
            if (!outputs[i]) continue;
            fds[count] = pollfd{outputs[i]->get(), POLLIN, 0};
            which[count++] = i;
        }
        // The quiet time can only be checked between polls, so poll wakes every 50 ms for it;
        // otherwise it sleeps until a pipe is ready.
        const int wait_ms = options.idle_after_exit ? 50 : -1;
        if (::poll(fds.data(), count, wait_ms) < 0) {
            if (errno == EINTR) continue;
            const std::string text = OsError{errno}.text();
            abandon(child);
            return plain_failure(PlainRunFailure::Stage::Read, text);
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Tests for any event, not just those asked for: a hang-up or error must also reach
            // the read or write below, which then shows the end or the errno.
            if (fds[i].revents == 0) continue;
            if (which[i] < 0) {
                const ssize_t written = ::write(in->get(), pending.data(), pending.size());
                // The pipe had no room after all or a signal came in; the next round polls again.
                if (written < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (written <= 0) {
                    const std::string text =
                        written < 0 ? OsError{errno}.text() : std::string("failed to write whole buffer");
                    abandon(child);
                    return plain_failure(PlainRunFailure::Stage::Write, text);
                }
                pending.remove_prefix(static_cast<std::size_t>(written));
                // Closing the pipe is what tells the child that its input is complete.
                if (pending.empty()) in.reset();
                continue;
            }
            auto& output = outputs[which[i]];
            const ssize_t read = ::read(output->get(), buffer, sizeof buffer);
            if (read < 0 && errno == EINTR) continue;
            if (read < 0) {
                const std::string text = OsError{errno}.text();
                abandon(child);
                return plain_failure(PlainRunFailure::Stage::Read, text);
            }
            if (read == 0) {
                // A read of 0 means no process holds the writing end any more.
                output.reset();
            } else {
                captured[which[i]].append(buffer, static_cast<std::size_t>(read));
                // Every piece of output starts the quiet time anew.
                last_output = Clock::now();
            }
        }
    }
    // A child may close its outputs and keep running, so its exit is still waited for here.
    auto code = child.wait_exit();
    if (!code) return plain_failure(PlainRunFailure::Stage::Read, code.error().text());
    // A nonzero exit code is not a failure of the run; the caller finds it in the result.
    return CapturedOutput{std::move(captured[0]), std::move(captured[1]), *code};
}

}  // namespace quorv::platform
