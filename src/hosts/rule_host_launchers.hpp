#pragma once

// The launchers of the web, Rust and repository custom-rule hosts: each
// checks the companion package, finds the interpreter, runs the host's
// one-line program through the rule-host exchange with the kind's limits
// and returns the decoded reply or one error text. The payload is the
// JSON value of the kind's payload record.

#include "hosts/reply_records.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"
#include "support/result.hpp"

namespace quorv::hosts {

support::Result<WebCustomRuleResponse> run_web_custom_rule_host(support::json::Value payload);
support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(support::json::Value payload);
// The same with the payload written straight into the request.
support::Result<WebCustomRuleResponse> run_web_custom_rule_host(support::json::ValueWriter write_payload);
support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(support::json::ValueWriter write_payload);
support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(support::json::Value payload);
support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(support::json::ValueWriter write_payload);

}  // namespace quorv::hosts
