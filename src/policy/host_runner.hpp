#pragma once

// One run of a custom-rule host: the program starts in a process group of
// its own, gets the request and one line feed on its standard input, and
// has its two outputs captured under byte limits and the run under a
// deadline. The whole group is ended and waited for before the result is
// returned, on every path.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_run.hpp"
#include "policy/policy_error.hpp"

namespace quorv::policy {

struct HostProcessRun {
    std::uint64_t stdout_limit = 0;
    std::uint64_t stderr_limit = 0;
    std::filesystem::path program;
    std::vector<std::string> args;
    std::string request;
    platform::Timeout timeout;
};

struct HostOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::int32_t exit_code = 0;
};

// A non-zero exit code is a result, not an error.
std::expected<HostOutput, PolicyError> run_custom_host(HostProcessRun run);

// The host of `run_custom_host` started before its request is known (the
// `request` of `run` is not read); the deadline counts from `finish`. A
// start that failed is kept and reported by `finish`, as the run would
// have reported it.
class StartedHost {
public:
    static StartedHost start(const HostProcessRun& run);

    // Writes the request and one line feed; then as `run_custom_host`.
    std::expected<HostOutput, PolicyError> finish(platform::GatheredInput request) &&;
    std::expected<HostOutput, PolicyError> finish(std::string request) &&;

private:
    StartedHost(std::expected<platform::StartedGroup, platform::GroupRunFailure> group, platform::Timeout timeout)
        : group_(std::move(group)), timeout_(timeout) {}

    std::expected<platform::StartedGroup, platform::GroupRunFailure> group_;
    platform::Timeout timeout_;
};

// The same run for a host whose command, environment and input the caller
// sets whole (the input is written as given, with no line feed added).
std::expected<HostOutput, PolicyError> run_host_group(platform::GroupRun run);

// The exit code in decimal, or "0x" and eight lower-case hex digits when
// its highest bit is set.
std::string exit_code_text(std::int32_t code);

}  // namespace quorv::policy
