/*
 * Runs the custom check in a Python child process and turns its standard output into a typed
 * response. The package and interpreter are located first, then the command is built and run as a
 * process group under a deadline. The outcome is judged in a fixed order: run failure, exit code,
 * JSON form, protocol, version. Standard error serves both outcomes, as the detail of a failure or
 * as one more message of a successful reply.
 */
#include "hosts/custom_check_host.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "hosts/python_environment.hpp"
#include "hosts/rule_host_exchange.hpp"
#include "platform/process_run.hpp"
#include "policy/host_runner.hpp"

namespace quorv::hosts {

namespace json = support::json;

namespace {

constexpr std::uint64_t kCustomCheckSeconds = 300;

// The internal variable lets the tests of the deadline wait seconds, not
// minutes.
std::uint64_t custom_check_timeout_seconds() {
    // The whole text must be a positive decimal number: "45" gives 45 seconds, while "45s", "-1",
    // "0", an empty text or a number too large for 64 bits gives the default of 300.
    const char* text = std::getenv("QUORV_INTERNAL_CUSTOM_CHECK_TIMEOUT");
    if (text == nullptr) return kCustomCheckSeconds;
    std::uint64_t seconds = 0;
    const std::string_view value(text);
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Parsing stops without an error at the first character that is no digit, so the end position
    // has to be compared too; otherwise "45s" would count as 45.
    if (error != std::errc() || end != value.data() + value.size() || seconds == 0) return kCustomCheckSeconds;
    return seconds;
}

}  // namespace

// An error result means that no usable reply was obtained. A reply that carries its own `error`
// text is still returned as a value, so the caller has to look at that field.
support::Result<HostedCheckResponse> run_custom_check_host(const std::vector<std::string>& arguments,
                                                           const std::vector<std::string>& target_names,
                                                           const std::string& announced_rules) {
    // Only the presence of the package matters here; its location is dropped. Its error is
    // reported before an interpreter is even looked for.
    if (auto package = locate_python_package(); !package) return std::unexpected(package.error());
    auto interpreter = locate_python_interpreter();
    if (!interpreter) return std::unexpected(interpreter.error());

    platform::ChildCommand command;
    command.program = std::move(*interpreter);
    command.arguments = {"-c",
                         "import sys; from quorv.cli.main.custom_check_host import _run_custom_check_protocol; "
                         "raise SystemExit(_run_custom_check_protocol(argv=tuple(sys.argv[1:])))"};
    // These must follow the program text: Python puts "-c" into sys.argv[0] and whatever comes
    // after the program into sys.argv[1:], which is the slice the host reads as its arguments.
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.environment = {{"PYTHONDONTWRITEBYTECODE", "1"}, {"QUORV_INTERNAL_CUSTOM_CHECK_RULES", announced_rules}};
    if (!target_names.empty()) {
        json::Array names;
        for (const std::string& name : target_names) names.emplace_back(name);
        command.environment.emplace_back("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS",
                                         json::write_compact(json::Value(std::move(names))));
    }

    // The host runs the whole check of its targets, so it gets longer than
    // the rule hosts; its group holds the native check it starts and
    // whatever a custom rule leaves behind.
    platform::GroupRun run;
    run.command = std::move(command);
    // The reply is one JSON document, and a document cut short would not parse, so the capture
    // gets the largest limit the type can hold.
    run.stdout_limit = std::numeric_limits<std::uint64_t>::max();
    run.stderr_limit = std::numeric_limits<std::uint64_t>::max();
    run.timeout = {custom_check_timeout_seconds(), 0};
    auto output = policy::run_host_group(std::move(run));
    if (!output) {
        // A host that never started gets its own wording; every other kind of failure of the run
        // falls through to the general message.
        if (const auto* launch = output.error().get_if<policy::PolicyError::LaunchFailed>())
            return support::fail(fmt::format("Could not launch Quorv's custom-check host: {}", launch->detail));
        return support::fail(fmt::format("Quorv's custom-check host failed: {}", output.error().display()));
    }
    const std::string diagnostic = host_diagnostic(output->stderr_bytes);
    // With a nonzero exit code standard output is not read at all, even if it holds a complete
    // reply.
    if (output->exit_code != 0) {
        if (diagnostic.empty()) return support::fail("Quorv's custom-check host failed without a diagnostic.");
        return support::fail(fmt::format("Quorv's custom-check host failed: {}", diagnostic));
    }
    auto reply = deserialize_hosted_check_response(output->stdout_bytes);
    if (!reply) return support::fail(fmt::format("Invalid custom-check host response: {}", reply.error()));
    // Unknown keys do not stop the reading, so a reply of another protocol that merely adds fields
    // gets as far as this check and is reported as a protocol mismatch, not as malformed JSON.
    if (reply->protocol != kCustomCheckProtocol)
        return support::fail(
            fmt::format("Incompatible custom-check protocol {}; expected {}.", reply->protocol, kCustomCheckProtocol));
    // The versions are compared as plain text, so even a difference in the last number is refused.
    if (reply->package_version != kRuntimeVersion)
        return support::fail(fmt::format("Custom-check host version {} does not match native quorv {}.",
                                         reply->package_version, kRuntimeVersion));
    // The host succeeded, so what it wrote to standard error is no failure; it is kept as the last
    // message, after those of the reply.
    if (!diagnostic.empty()) reply->messages.push_back(diagnostic);
    return std::move(*reply);
}

}  // namespace quorv::hosts
