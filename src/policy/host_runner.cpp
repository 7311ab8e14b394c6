/*
 * Runs a custom-rule host through the platform's process-group code and translates the outcome for
 * policy callers: captured output becomes a `HostOutput`, a `GroupRunFailure` becomes a
 * `PolicyError`. `run_custom_host` is `start` followed at once by `finish`, which a caller may
 * also do apart. The timeout is kept beside the run because the error text for an expired deadline
 * needs it.
 */
#include "policy/host_runner.hpp"

#include <fmt/format.h>

namespace quorv::policy {

namespace {

PolicyError policy_error_of(const platform::GroupRunFailure& failure, const platform::Timeout& timeout) {
    using Kind = platform::GroupRunFailure::Kind;
    switch (failure.kind) {
        // `Message` is displayed as it stands, whereas `HostFailed` gets "custom host failed: "
        // put before its detail.
        case Kind::TimeoutTooLarge: return PolicyError::Message{"custom host timeout is too large"};
        case Kind::Launch:
        case Kind::Io: return PolicyError::LaunchFailed{failure.detail};
        case Kind::CaptureLimit:
            return PolicyError::CaptureLimitExceeded{failure.limit, failure.stream == platform::OutputStream::Stdout
                                                                        ? CaptureStream::Stdout
                                                                        : CaptureStream::Stderr};
        // Reports the configured limit, not the time that passed.
        case Kind::Timeout: return PolicyError::ExecutionTimeout{timeout.milliseconds()};
        case Kind::WorkerStopped: return PolicyError::HostFailed{"custom host I/O worker stopped without a result"};
        case Kind::CleanupDeadline: return PolicyError::HostFailed{"could not establish custom host cleanup deadline"};
        case Kind::TerminateFailed:
            return PolicyError::HostFailed{"could not terminate custom host process group: " + failure.detail};
        case Kind::ReapFailed:
            return PolicyError::HostFailed{"could not reap custom host process group: " + failure.detail};
        case Kind::NotTerminated:
            // The 2000ms here and in the next case is fixed text, not a value read from `failure`.
            return PolicyError::HostFailed{"custom host process group did not terminate within 2000ms"};
        case Kind::OutputHeldOpen:
            return PolicyError::HostFailed{
                "custom host process group ended, but a process outside it held its output open past 2000ms"};
    }
    // Reached only for a kind that no case above names, since each of them returns.
    return PolicyError::HostFailed{failure.detail};
}

std::expected<HostOutput, PolicyError> host_output_of(
    std::expected<platform::CapturedOutput, platform::GroupRunFailure> output, const platform::Timeout& timeout) {
    if (!output) return std::unexpected(policy_error_of(output.error(), timeout));
    return HostOutput{std::move(output->stdout_bytes), std::move(output->stderr_bytes), output->exit_code};
}

}  // namespace

std::expected<HostOutput, PolicyError> run_host_group(platform::GroupRun run) {
    // Copied before `run` is moved from, as the translation of a failure still needs it
    // afterwards.
    const platform::Timeout timeout = run.timeout;
    return host_output_of(platform::run_in_process_group(std::move(run)), timeout);
}

StartedHost StartedHost::start(const HostProcessRun& run) {
    platform::GroupStart start;
    start.command.program = run.program;
    start.command.arguments = run.args;
    start.stdout_limit = run.stdout_limit;
    start.stderr_limit = run.stderr_limit;
    start.timeout = run.timeout;
    return StartedHost(platform::StartedGroup::start(std::move(start)), run.timeout);
}

std::expected<HostOutput, PolicyError> StartedHost::finish(platform::GatheredInput request) && {
    // Must come before `*group_` is used: after a failed start there is no group in it.
    if (!group_) return std::unexpected(policy_error_of(group_.error(), timeout_));
    // The line feed goes in as one more piece at the end, so the request's own text need not be
    // rebuilt; a literal lives as long as the process.
    request.views.emplace_back("\n");
    return host_output_of(std::move(*group_).finish(std::move(request)), timeout_);
}

std::expected<HostOutput, PolicyError> StartedHost::finish(std::string request) && {
    // A request may hold a whole target's facts: moved, not copied.
    return std::move(*this).finish(platform::GatheredInput::of(std::move(request)));
}

std::expected<HostOutput, PolicyError> run_custom_host(HostProcessRun run) {
    // Taken out before the start, which gets `run` with its request already moved away; `start`
    // reads only the other fields.
    std::string request = std::move(run.request);
    return StartedHost::start(run).finish(std::move(request));
}

std::string exit_code_text(std::int32_t code) {
    // The conversion keeps the bit pattern, so the sign bit can be tested and printed: 3 gives
    // "3", -1 gives "0xffffffff".
    const auto bits = static_cast<std::uint32_t>(code);
    if (bits & 0x80000000u) return fmt::format("0x{:08x}", bits);
    return fmt::format("{}", bits);
}

}  // namespace quorv::policy
