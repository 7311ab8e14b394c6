/*
 * Starts the project's Python interpreter on a short inline program for each kind of custom-rule
 * host and returns the decoded payload or a message for the user. A HostKind constant holds what
 * differs between the kinds, and host_run turns it into a run after checking the installed
 * package. From there launch does start and exchange in one go, while start_host and run_started
 * split them so that the caller can prepare its payload in between. A failure to locate the host
 * is kept in the StartedRuleHost and comes out when it is run.
 */
#include "hosts/rule_host_launchers.hpp"

#include <string_view>

#include <fmt/format.h>

#include "hosts/announced_rule_settings.hpp"
#include "hosts/python_environment.hpp"
#include "hosts/rule_host_exchange.hpp"

namespace quorv::hosts {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The views refer to string literals and StartedRuleHost::State keeps a pointer to the kind, so a
// HostKind has to be a constant that lives as long as the program.
struct HostKind {
    std::string_view program;
    std::uint64_t stdout_limit;
    std::uint64_t seconds;
    // A format string with one "{}", which payload_of fills with the text of the error.
    std::string_view failure;
    std::string_view no_payload;
};

// The two literals join into one line of Python, and the "; " closing the first keeps the
// statements apart. SystemExit makes the protocol function's return value the exit code, which the
// exchange checks before it reads the reply.
constexpr HostKind kWeb{
    "from quorv.cli.main._web_custom_rule_host import run_web_custom_rule_protocol; "
    "raise SystemExit(run_web_custom_rule_protocol())",
    16 * kMiB, 30, "Web custom-rule host failed: {}", "Web custom-rule host returned no payload."};
constexpr HostKind kRust{
    "from quorv.cli.main._rust_custom_rule_host import run_rust_custom_rule_protocol; "
    "raise SystemExit(run_rust_custom_rule_protocol())",
    16 * kMiB, 30, "Rust custom-rule host failed: {}", "Rust custom-rule host returned no payload."};
// Repository runs get four times the output, 64 * 1048576 = 67108864 bytes, and twice the time of
// the other two.
constexpr HostKind kRepository{
    "from quorv.cli.main._repository_custom_rule_host import run_repository_custom_rule_protocol; "
    "raise SystemExit(run_repository_custom_rule_protocol())",
    64 * kMiB, 60, "Repository custom-rule host failed: {}", "Repository custom-rule host returned no payload."};

// The settings follow the program as its one argument (`sys.argv[1]`).
support::Result<CustomHostRun> host_run(const HostKind& kind, const std::optional<std::string>& settings = {}) {
    // The package is checked before the interpreter is looked for, so a missing or mismatched
    // installation is reported in its own words and no process starts. `request` is left for the
    // caller to fill.
    if (auto package = locate_python_package(); !package) return std::unexpected(package.error());
    auto interpreter = locate_python_interpreter();
    if (!interpreter) return std::unexpected(interpreter.error());
    CustomHostRun run;
    run.stdout_limit = kind.stdout_limit;
    run.stderr_limit = kMiB;
    run.program = std::move(*interpreter);
    run.args = {"-c", std::string(kind.program)};
    if (settings) run.args.push_back(*settings);
    run.timeout = {kind.seconds, 0};
    return run;
}

// Reduces a response to its payload: the reply's messages end here. fmt::runtime is needed because
// the format comes from `kind` and is not known at compile time.
template <class Response>
support::Result<Response> payload_of(const HostKind& kind, ExchangeResult<Response> response) {
    if (!response) return support::fail(fmt::format(fmt::runtime(kind.failure), response.error().display()));
    if (!response->payload) return support::fail(std::string(kind.no_payload));
    return std::move(*response->payload);
}

// The pointer type of `exchange` picks the overload that takes a whole run. A failure of host_run
// is returned as it is, without the "host failed" wording that payload_of adds.
template <class Response>
support::Result<Response> launch(const HostKind& kind, CustomHostRequest request,
                                 ExchangeResult<Response> (*exchange)(const CustomHostRun&)) {
    auto run = host_run(kind);
    if (!run) return std::unexpected(std::move(run.error()));
    run->request = std::move(request);
    return payload_of(kind, exchange(*run));
}

// Only the payload is set; protocol and runtime version keep the defaults of CustomHostRequest,
// which must pass the exchange's request check.
CustomHostRequest value_request(support::json::Value payload) {
    CustomHostRequest request;
    request.payload = std::move(payload);
    return request;
}

CustomHostRequest written_request(support::json::ValueWriter write_payload) {
    CustomHostRequest request;
    request.write_payload = std::move(write_payload);
    return request;
}

}  // namespace

// Defined here so that users of StartedRuleHost need not know the exchange types.
struct StartedRuleHost::State {
    const HostKind* kind;
    // The host, or why it could not be located.
    support::Result<StartedCustomHost> host;
};

// The moves and the destructor are defaulted at this point because unique_ptr needs the complete
// State to delete it.
StartedRuleHost::StartedRuleHost(std::unique_ptr<State> state) : state_(std::move(state)) {}
StartedRuleHost::StartedRuleHost(StartedRuleHost&&) noexcept = default;
StartedRuleHost& StartedRuleHost::operator=(StartedRuleHost&&) noexcept = default;
StartedRuleHost::~StartedRuleHost() = default;

namespace {

// Never reports a failure itself: the reason is stored in place of the host, and run_started
// returns it.
StartedRuleHost start_host(const HostKind& kind, const std::optional<std::string>& settings = {}) {
    auto run = host_run(kind, settings);
    if (!run) return StartedRuleHost(std::make_unique<StartedRuleHost::State>(&kind, std::unexpected(run.error())));
    return StartedRuleHost(std::make_unique<StartedRuleHost::State>(&kind, StartedCustomHost::start(*run)));
}

template <class Response>
support::Result<Response> run_started(StartedRuleHost host, support::json::ValueWriter write_payload,
                                      ExchangeResult<Response> (*exchange)(StartedCustomHost,
                                                                           const CustomHostRequest&)) {
    // `host` is a by-value parameter and owns the state, so the reference holds until the exchange
    // is over. The kind stored at the start words the failure.
    StartedRuleHost::State& state = host.state();
    if (!state.host) return std::unexpected(std::move(state.host.error()));
    return payload_of(*state.kind, exchange(std::move(*state.host), written_request(std::move(write_payload))));
}

}  // namespace

// No settings are passed, so the host's program sees no `sys.argv[1]`; the overloads with a
// configuration add it.
StartedRuleHost start_web_custom_rule_host() { return start_host(kWeb); }
StartedRuleHost start_rust_custom_rule_host() { return start_host(kRust); }

StartedRuleHost start_web_custom_rule_host(const configuration::Configuration& configuration,
                                           const std::filesystem::path& configuration_directory) {
    return start_host(kWeb, announced_rule_settings(configuration, configuration_directory));
}

StartedRuleHost start_rust_custom_rule_host(const configuration::Configuration& configuration,
                                            const std::filesystem::path& configuration_directory) {
    return start_host(kRust, announced_rule_settings(configuration, configuration_directory));
}

// `host` must come from start_web_custom_rule_host: its stored kind supplies the program and
// messages, while the exchange named here supplies the decoder.
support::Result<WebCustomRuleResponse> run_web_custom_rule_host(StartedRuleHost host,
                                                                support::json::ValueWriter write_payload) {
    return run_started(std::move(host), std::move(write_payload), exchange_web_custom_host_request);
}

support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(StartedRuleHost host,
                                                                  support::json::ValueWriter write_payload) {
    return run_started(std::move(host), std::move(write_payload), exchange_rust_custom_host_request);
}

support::Result<WebCustomRuleResponse> run_web_custom_rule_host(support::json::Value payload) {
    return launch(kWeb, value_request(std::move(payload)), exchange_web_custom_host_request);
}

support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(support::json::Value payload) {
    return launch(kRust, value_request(std::move(payload)), exchange_rust_custom_host_request);
}

// The host is started first and `write_payload` is handed over afterwards, so the interpreter can
// load while the payload is written.
support::Result<WebCustomRuleResponse> run_web_custom_rule_host(support::json::ValueWriter write_payload) {
    return run_web_custom_rule_host(start_web_custom_rule_host(), std::move(write_payload));
}

support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(support::json::ValueWriter write_payload) {
    return run_rust_custom_rule_host(start_rust_custom_rule_host(), std::move(write_payload));
}

// Repository hosts have no separate start; both overloads locate, start and finish the host within
// this call.
support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(support::json::Value payload) {
    return launch(kRepository, value_request(std::move(payload)), exchange_repository_custom_host_request);
}

support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(
    support::json::ValueWriter write_payload) {
    return launch(kRepository, written_request(std::move(write_payload)), exchange_repository_custom_host_request);
}

}  // namespace quorv::hosts
