/*
 * Carries one request to a custom-rule host and turns what comes back into a typed response or a
 * PolicyError. Both ways in, a whole run or a host started earlier, meet in exchange_started,
 * which checks and encodes the request, hands it to the process and passes the output to
 * judge_reply. The host kinds differ only in the payload decoder given along. A host that failed
 * to start keeps its error until the exchange, where a wrong request is reported ahead of it.
 */
#include "hosts/rule_host_exchange.hpp"

#include <fmt/format.h>

#include "policy/host_runner.hpp"
#include "support/unicode.hpp"

namespace quorv::hosts {

namespace {

using policy::PolicyError;

template <class Payload>
using DecodePayload = support::Result<Payload> (*)(const support::json::Value&);

// The request handed to the writer whole, its pieces never joined.
platform::GatheredInput gathered(support::json::SplicedText request) {
    // The views point into the text, so it is first moved to its final place on the heap and the
    // views are taken afterwards. The shared pointer travels with them and keeps the text alive
    // while it is written.
    auto owned = std::make_shared<const support::json::SplicedText>(std::move(request));
    std::vector<std::string_view> views = owned->views();
    return platform::GatheredInput{std::move(owned), std::move(views)};
}

bool is_blank(std::string_view text) { return support::unicode::trim_white_space(text).empty(); }

std::unexpected<PolicyError> invalid_response(std::string detail) {
    return std::unexpected(PolicyError(PolicyError::InvalidHostResponse{std::move(detail)}));
}

// Runs before a start in `exchange` and again in exchange_started, since a host started early has
// not had its request checked. A version of white space alone counts as empty.
std::optional<PolicyError> request_error(const CustomHostRequest& request) {
    if (request.protocol != kRuleHostProtocol)
        return PolicyError(PolicyError::IncompatibleProtocol{request.protocol, kRuleHostProtocol});
    if (is_blank(request.runtime_version))
        return PolicyError(PolicyError::Message{"custom host runtime version must be non-empty"});
    return std::nullopt;
}

template <class Payload>
ExchangeResult<Payload> judge_reply(const CustomHostRequest& request, policy::HostOutput output,
                                    DecodePayload<Payload> decode) {
    std::string diagnostic = host_diagnostic(output.stderr_bytes);
    // A non-zero exit code settles the matter: standard output is not parsed, even if it holds a
    // well-formed reply. A host that wrote nothing to standard error still gets a message naming
    // the code.
    if (output.exit_code != 0) {
        if (diagnostic.empty())
            diagnostic = "process exited with exit code: " + policy::exit_code_text(output.exit_code);
        return std::unexpected(PolicyError(PolicyError::HostFailed{std::move(diagnostic)}));
    }

    auto reply = deserialize_raw_host_response(output.stdout_bytes);
    if (!reply) return invalid_response(reply.error());
    // In both mismatch errors the host's value comes first and the expected one second. Versions
    // must match exactly as text.
    if (reply->protocol != request.protocol)
        return std::unexpected(PolicyError(PolicyError::IncompatibleProtocol{reply->protocol, request.protocol}));
    if (is_blank(reply->runtime_version)) return invalid_response("runtime_version must be non-empty");
    if (reply->runtime_version != request.runtime_version)
        return std::unexpected(
            PolicyError(PolicyError::RuntimeVersionMismatch{reply->runtime_version, request.runtime_version}));

    // Only a non-blank error without a payload is the host's own failure. Both together, neither,
    // or an error of " " break the envelope's rule and give an invalid response.
    if (reply->error && !reply->payload && !is_blank(*reply->error))
        return std::unexpected(PolicyError(PolicyError::HostFailed{*reply->error}));
    if (reply->error || !reply->payload)
        return invalid_response("response must contain exactly one non-empty error or payload");
    auto payload = decode(*reply->payload);
    if (!payload) return invalid_response(payload.error());

    CustomHostResponse<Payload> response;
    response.protocol = reply->protocol;
    response.runtime_version = std::move(reply->runtime_version);
    response.payload = std::move(*payload);
    response.messages = std::move(reply->messages);
    // Standard error of a successful host is not a failure; it is kept as the last message.
    if (!diagnostic.empty()) response.messages.push_back(std::move(diagnostic));
    return response;
}

template <class Payload>
ExchangeResult<Payload> exchange(const CustomHostRun& run, DecodePayload<Payload> decode) {
    // A wrong request starts no host.
    if (auto error = request_error(run.request)) return std::unexpected(std::move(*error));
    return exchange_started(StartedCustomHost::start(run), run.request, decode);
}

}  // namespace

// A zero limit or a failed start is not returned here but stored in the object, and
// exchange_started reports it.
StartedCustomHost StartedCustomHost::start(const CustomHostRun& run) {
    if (run.stdout_limit == 0 || run.stderr_limit == 0)
        return StartedCustomHost(
            std::unexpected(PolicyError(PolicyError::Message{"custom host output limits must be greater than zero"})));
    return StartedCustomHost(
        policy::StartedHost::start({run.stdout_limit, run.stderr_limit, run.program, run.args, {}, run.timeout}));
}

// The template is defined in this file, so other files reach it through the exchange functions
// below, which instantiate it.
template <class Payload>
ExchangeResult<Payload> exchange_started(StartedCustomHost host, const CustomHostRequest& request,
                                         DecodePayload<Payload> decode) {
    if (auto error = request_error(request)) return std::unexpected(std::move(*error));
    if (!host.host_) return std::unexpected(std::move(host.host_.error()));
    auto encoded = encode_custom_host_request(request);
    if (!encoded) return std::unexpected(encoded.error());
    // Finishing consumes the host, so a started host serves one exchange.
    auto output = std::move(*host.host_).finish(gathered(std::move(*encoded)));
    if (!output) return std::unexpected(output.error());
    return judge_reply(request, std::move(*output), decode);
}

std::string host_diagnostic(std::string_view bytes) {
    const std::string decoded = support::unicode::decode_utf8_lossy(bytes);
    // The trimmed text is copied into a string of its own, independent of the local `decoded`.
    return std::string(support::unicode::trim_white_space(decoded));
}

// Web and Rust share the payload type, so the decoder passed here is what makes this the web
// exchange.
ExchangeResult<WebCustomRuleResponse> exchange_web_custom_host_request(const CustomHostRun& run) {
    return exchange<WebCustomRuleResponse>(run, deserialize_web_rule_response_value);
}

ExchangeResult<RustCustomRuleResponse> exchange_rust_custom_host_request(const CustomHostRun& run) {
    return exchange<RustCustomRuleResponse>(run, deserialize_rust_rule_response_value);
}

ExchangeResult<WebCustomRuleResponse> exchange_web_custom_host_request(StartedCustomHost host,
                                                                       const CustomHostRequest& request) {
    return exchange_started<WebCustomRuleResponse>(std::move(host), request, deserialize_web_rule_response_value);
}

ExchangeResult<RustCustomRuleResponse> exchange_rust_custom_host_request(StartedCustomHost host,
                                                                         const CustomHostRequest& request) {
    return exchange_started<RustCustomRuleResponse>(std::move(host), request, deserialize_rust_rule_response_value);
}

ExchangeResult<RepositoryCustomRuleResponse> exchange_repository_custom_host_request(const CustomHostRun& run) {
    return exchange<RepositoryCustomRuleResponse>(run, deserialize_repository_rule_response_value);
}

}  // namespace quorv::hosts
