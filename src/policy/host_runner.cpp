#include "policy/host_runner.hpp"

#include <fmt/format.h>

namespace quorv::policy {

namespace {

PolicyError policy_error_of(const platform::GroupRunFailure& failure, const platform::Timeout& timeout) {
    using Kind = platform::GroupRunFailure::Kind;
    switch (failure.kind) {
        case Kind::TimeoutTooLarge: return PolicyError::Message{"custom host timeout is too large"};
        case Kind::Launch:
        case Kind::Io: return PolicyError::LaunchFailed{failure.detail};
        case Kind::CaptureLimit:
            return PolicyError::CaptureLimitExceeded{failure.limit, failure.stream == platform::OutputStream::Stdout
                                                                        ? CaptureStream::Stdout
                                                                        : CaptureStream::Stderr};
        case Kind::Timeout: return PolicyError::ExecutionTimeout{timeout.milliseconds()};
        case Kind::WorkerStopped: return PolicyError::HostFailed{"custom host I/O worker stopped without a result"};
        case Kind::CleanupDeadline: return PolicyError::HostFailed{"could not establish custom host cleanup deadline"};
        case Kind::TerminateFailed:
            return PolicyError::HostFailed{"could not terminate custom host process group: " + failure.detail};
        case Kind::ReapFailed:
            return PolicyError::HostFailed{"could not reap custom host process group: " + failure.detail};
        case Kind::NotTerminated:
            return PolicyError::HostFailed{"custom host process group did not terminate within 2000ms"};
        case Kind::OutputHeldOpen:
            return PolicyError::HostFailed{
                "custom host process group ended, but a process outside it held its output open past 2000ms"};
    }
    return PolicyError::HostFailed{failure.detail};
}

}  // namespace

std::expected<HostOutput, PolicyError> run_host_group(platform::GroupRun run) {
    const platform::Timeout timeout = run.timeout;
    auto output = platform::run_in_process_group(std::move(run));
    if (!output) return std::unexpected(policy_error_of(output.error(), timeout));
    return HostOutput{std::move(output->stdout_bytes), std::move(output->stderr_bytes), output->exit_code};
}

std::expected<HostOutput, PolicyError> run_custom_host(HostProcessRun run) {
    platform::GroupRun group_run;
    group_run.command.program = run.program;
    group_run.command.arguments = run.args;
    // A request may hold a whole target's facts: moved, not copied.
    group_run.input = std::move(run.request);
    group_run.input += '\n';
    group_run.stdout_limit = run.stdout_limit;
    group_run.stderr_limit = run.stderr_limit;
    group_run.timeout = run.timeout;
    return run_host_group(std::move(group_run));
}

std::string exit_code_text(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if (bits & 0x80000000u) return fmt::format("0x{:08x}", bits);
    return fmt::format("{}", bits);
}

}  // namespace quorv::policy
