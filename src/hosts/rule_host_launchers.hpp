#pragma once

// The launchers of the web, Rust and repository custom-rule hosts: each
// checks the companion package, finds the interpreter, runs the host's
// one-line program through the rule-host exchange with the kind's limits
// and returns the decoded reply or one error text. The payload is the
// JSON value of the kind's payload record.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "configuration/configuration.hpp"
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

// A web or Rust custom-rule host started before its payload is written, so
// that the interpreter starts while the target is analysed. What failed at
// the start (no package, no interpreter, no process) is reported when the
// payload is handed over, in the words of a host started then.
class StartedRuleHost {
public:
    struct State;
    explicit StartedRuleHost(std::unique_ptr<State> state);
    StartedRuleHost(StartedRuleHost&&) noexcept;
    StartedRuleHost& operator=(StartedRuleHost&&) noexcept;
    // A host never handed its payload is ended and waited for.
    ~StartedRuleHost();

    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

StartedRuleHost start_web_custom_rule_host();
StartedRuleHost start_rust_custom_rule_host();
// The same, told the target's rule settings where they can be told
// (`announced_rule_settings`); the host reads the rest from the file.
StartedRuleHost start_web_custom_rule_host(const configuration::Configuration& configuration,
                                           const std::filesystem::path& configuration_directory);
StartedRuleHost start_rust_custom_rule_host(const configuration::Configuration& configuration,
                                            const std::filesystem::path& configuration_directory);
// The host started by the function of the same kind.
support::Result<WebCustomRuleResponse> run_web_custom_rule_host(StartedRuleHost host,
                                                                support::json::ValueWriter write_payload);
support::Result<RustCustomRuleResponse> run_rust_custom_rule_host(StartedRuleHost host,
                                                                  support::json::ValueWriter write_payload);

support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(support::json::Value payload);
support::Result<RepositoryCustomRuleResponse> run_repository_custom_rule_host(support::json::ValueWriter write_payload);

}  // namespace quorv::hosts
