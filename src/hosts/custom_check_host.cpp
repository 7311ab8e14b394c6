#include "hosts/custom_check_host.hpp"

#include <fmt/format.h>

#include "hosts/python_environment.hpp"
#include "hosts/rule_host_exchange.hpp"
#include "platform/process_run.hpp"

namespace quorv::hosts {

namespace json = support::json;

support::Result<HostedCheckResponse> run_custom_check_host(const std::vector<std::string>& arguments,
                                                           const std::vector<std::string>& target_names) {
    if (auto package = locate_python_package(); !package) return std::unexpected(package.error());
    auto interpreter = locate_python_interpreter();
    if (!interpreter) return std::unexpected(interpreter.error());

    platform::ChildCommand command;
    command.program = std::move(*interpreter);
    command.arguments = {"-c",
                         "import sys; from quorv.cli.main.custom_check_host import _run_custom_check_protocol; "
                         "raise SystemExit(_run_custom_check_protocol(argv=tuple(sys.argv[1:])))"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.environment = {{"PYTHONDONTWRITEBYTECODE", "1"}};
    if (!target_names.empty()) {
        json::Array names;
        for (const std::string& name : target_names) names.emplace_back(name);
        command.environment.emplace_back("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS",
                                         json::write_compact(json::Value(std::move(names))));
    }

    // No deadline for the host itself, but a process it leaves behind holding
    // its output must not keep the check waiting after the host has exited.
    using namespace std::chrono_literals;
    auto output = platform::run_to_completion(std::move(command), std::nullopt, {.idle_after_exit = 1000ms});
    if (!output)
        return support::fail(fmt::format("Could not launch Quorv's custom-check host: {}", output.error().detail));
    const std::string diagnostic = host_diagnostic(output->stderr_bytes);
    if (output->exit_code != 0) {
        if (diagnostic.empty()) return support::fail("Quorv's custom-check host failed without a diagnostic.");
        return support::fail(fmt::format("Quorv's custom-check host failed: {}", diagnostic));
    }
    auto reply = deserialize_hosted_check_response(output->stdout_bytes);
    if (!reply) return support::fail(fmt::format("Invalid custom-check host response: {}", reply.error()));
    if (reply->protocol != kCustomCheckProtocol)
        return support::fail(
            fmt::format("Incompatible custom-check protocol {}; expected {}.", reply->protocol, kCustomCheckProtocol));
    if (reply->package_version != kRuntimeVersion)
        return support::fail(fmt::format("Custom-check host version {} does not match native quorv {}.",
                                         reply->package_version, kRuntimeVersion));
    if (!diagnostic.empty()) reply->messages.push_back(diagnostic);
    return std::move(*reply);
}

}  // namespace quorv::hosts
