#pragma once

// The envelopes of the host exchanges: the request to a custom-rule host,
// written as canonical compact JSON, and the three reply envelopes, read
// from a host's whole standard output. Reading errors end with " at line L
// column C".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cache_stats.hpp"
#include "model/check_result.hpp"
#include "model/rule_metadata.hpp"
#include "policy/policy_error.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"
#include "support/result.hpp"

namespace quorv::hosts {

// The program's own version: the one the companion package must have and
// every host reply must echo.
inline constexpr std::string_view kRuntimeVersion = "0.24.0";
inline constexpr std::uint32_t kRuleHostProtocol = 1;
inline constexpr std::uint32_t kCustomCheckProtocol = 1;
inline constexpr std::uint32_t kMetadataProtocol = 4;

// The payload is the JSON value of the host kind's payload record, or,
// when `write_payload` is set, written by it canonically into the request
// (a payload too large to build as a tree, whose largest parts it may
// splice in rather than copy).
struct CustomHostRequest {
    std::uint32_t protocol = kRuleHostProtocol;
    std::string runtime_version{kRuntimeVersion};
    support::json::Value payload;
    support::json::ValueWriter write_payload;
};

// Object keys sorted by their bytes at every depth, no white space.
std::expected<support::json::SplicedText, policy::PolicyError> encode_custom_host_request(
    const CustomHostRequest& request);

struct RawCustomHostResponse {
    std::uint32_t protocol = 0;
    std::string runtime_version;
    std::optional<std::string> error;
    std::optional<support::json::Value> payload;
    std::vector<std::string> messages;
};

struct HostedCheckResponse {
    std::uint32_t protocol = 0;
    std::string package_version;
    std::optional<std::string> error;
    std::vector<model::CheckResult> results;
    std::optional<model::CheckCacheStats> cache;
    std::vector<std::string> messages;
    bool show_cache_stats = false;
};

struct HostResponse {
    std::uint32_t protocol = 0;
    std::string package_version;
    std::vector<model::RuleMetadata> catalogue;
    std::vector<std::string> blocking;
    std::vector<std::string> warnings;
    std::vector<std::string> ignored;
};

// Unknown keys are refused.
support::Result<RawCustomHostResponse> deserialize_raw_host_response(std::string_view bytes);
// Unknown keys are skipped with their values.
support::Result<HostedCheckResponse> deserialize_hosted_check_response(std::string_view bytes);
support::Result<HostResponse> deserialize_host_response(std::string_view bytes);

}  // namespace quorv::hosts
