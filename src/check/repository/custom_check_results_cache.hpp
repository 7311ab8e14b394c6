#pragma once

// The results of the custom-check host, cached like the rest of a check:
// its targets' sources, their custom rule files and the check's settings
// make the identity, so a run that changed none of them replays the stored
// results without starting the host at all.

#include <string>
#include <vector>

#include "hosts/host_envelopes.hpp"
#include "reporting/check_report.hpp"
#include "support/result.hpp"

namespace quorv::check {

// What a run read of its targets' sources before its report: their texts,
// and whether the bytecode clean-up after the check would remove nothing
// below them.
struct ReadSources {
    reporting::HeldTexts texts;
    bool bytecode_free = true;
};

// The host's reply for `target_names` (all targets when empty), replayed
// when stored and stored when every result allows it; a run with the cache
// off, or one whose targets do not prepare, goes straight to the host,
// which reports their problems itself.
// `announced_rules` as `hosts::run_custom_check_host` takes them. `read`,
// when given, receives what a run that prepared its targets read of them.
support::Result<hosts::HostedCheckResponse> run_cached_custom_check_host(const std::vector<std::string>& arguments,
                                                                         const std::vector<std::string>& target_names,
                                                                         const std::string& announced_rules,
                                                                         std::optional<ReadSources>* read = nullptr);

}  // namespace quorv::check
