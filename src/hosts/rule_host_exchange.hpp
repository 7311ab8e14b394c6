#pragma once

// One exchange with a web, Rust or repository custom-rule host: the request
// is checked and encoded, the host runs once through the process runner,
// and its exit code and reply envelope are checked before the payload is
// decoded into the host kind's reply record. No host starts when the
// request itself is wrong.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/host_envelopes.hpp"
#include "hosts/reply_records.hpp"
#include "platform/process_run.hpp"
#include "policy/host_runner.hpp"
#include "policy/policy_error.hpp"

namespace quorv::hosts {

struct CustomHostRun {
    std::uint64_t stdout_limit = 0;
    std::uint64_t stderr_limit = 0;
    std::filesystem::path program;
    std::vector<std::string> args;
    CustomHostRequest request;
    platform::Timeout timeout;
};

template <class Payload>
struct CustomHostResponse {
    std::uint32_t protocol = 0;
    std::string runtime_version;
    // Always absent on success; kept for the envelope's shape.
    std::optional<std::string> error;
    std::optional<Payload> payload;
    // The reply's messages, then the host's trimmed standard error when
    // that is not empty.
    std::vector<std::string> messages;
};

template <class Payload>
using ExchangeResult = std::expected<CustomHostResponse<Payload>, policy::PolicyError>;

ExchangeResult<WebCustomRuleResponse> exchange_web_custom_host_request(const CustomHostRun& run);
ExchangeResult<RustCustomRuleResponse> exchange_rust_custom_host_request(const CustomHostRun& run);
ExchangeResult<RepositoryCustomRuleResponse> exchange_repository_custom_host_request(const CustomHostRun& run);

// A host started before its request is ready, so that its interpreter
// starts while the caller still computes the request. The exchange with it
// judges the request, the run and the reply as the one above does, and in
// the same order; only the deadline counts from the request's handing over.
class StartedCustomHost {
public:
    // `run.request` is not read; no host starts when a limit is zero.
    static StartedCustomHost start(const CustomHostRun& run);

    template <class Payload>
    friend ExchangeResult<Payload> exchange_started(StartedCustomHost host, const CustomHostRequest& request,
                                                    support::Result<Payload> (*decode)(const support::json::Value&));

private:
    explicit StartedCustomHost(std::expected<policy::StartedHost, policy::PolicyError> host) : host_(std::move(host)) {}

    std::expected<policy::StartedHost, policy::PolicyError> host_;
};

template <class Payload>
ExchangeResult<Payload> exchange_started(StartedCustomHost host, const CustomHostRequest& request,
                                         support::Result<Payload> (*decode)(const support::json::Value&));

ExchangeResult<WebCustomRuleResponse> exchange_web_custom_host_request(StartedCustomHost host,
                                                                       const CustomHostRequest& request);
ExchangeResult<RustCustomRuleResponse> exchange_rust_custom_host_request(StartedCustomHost host,
                                                                         const CustomHostRequest& request);

// Decoded as UTF-8 with every invalid sequence replaced by U+FFFD, then
// trimmed of white space at both ends.
std::string host_diagnostic(std::string_view bytes);

}  // namespace quorv::hosts
