#pragma once

// What the web, Rust and repository custom-rule hosts return as the payload
// of their reply, read from the payload's JSON value. Every record rejects
// unknown keys and may also come as an array of its fields in order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cache_stats.hpp"
#include "model/finding.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::hosts {

struct RustCustomDependency {
    std::string requester;
    std::string kind;
    std::string query;
    std::string answer;

    friend bool operator==(const RustCustomDependency&, const RustCustomDependency&) = default;
};

struct RepositoryCustomDependency {
    std::string requester;
    std::string target;
    std::string kind;
    std::string query;
    std::string answer;

    friend bool operator==(const RepositoryCustomDependency&, const RepositoryCustomDependency&) = default;
};

// The reply of the web and of the Rust host; the two have one form.
struct TargetCustomRuleResponse {
    std::vector<model::Finding> findings;
    std::vector<std::string> blocking_codes;
    std::vector<std::string> warning_codes;
    std::vector<RustCustomDependency> dependencies;
    bool cacheable = false;

    friend bool operator==(const TargetCustomRuleResponse&, const TargetCustomRuleResponse&) = default;
};

using WebCustomRuleResponse = TargetCustomRuleResponse;
using RustCustomRuleResponse = TargetCustomRuleResponse;

struct RepositoryCustomRuleResponse {
    std::vector<model::Finding> findings;
    std::vector<std::string> blocking_codes;
    std::vector<std::string> warning_codes;
    std::vector<RepositoryCustomDependency> dependencies;
    bool cacheable = false;
    std::uint64_t applied_exceptions = 0;
    std::optional<model::CheckCacheStats> cache;

    friend bool operator==(const RepositoryCustomRuleResponse&, const RepositoryCustomRuleResponse&) = default;
};

support::Result<RustCustomDependency> deserialize_rust_dependency_value(const support::json::Value& value);
support::Result<RepositoryCustomDependency> deserialize_repository_dependency_value(const support::json::Value& value);
support::Result<WebCustomRuleResponse> deserialize_web_rule_response_value(const support::json::Value& value);
support::Result<RustCustomRuleResponse> deserialize_rust_rule_response_value(const support::json::Value& value);
support::Result<RepositoryCustomRuleResponse> deserialize_repository_rule_response_value(
    const support::json::Value& value);

}  // namespace quorv::hosts
