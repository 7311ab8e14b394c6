#pragma once

// The arguments of `rule`: messages begin with "quorv rule: error: " and
// carry no usage line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

struct RuleArguments {
    std::string color = "auto";
    std::string code;
    std::optional<std::string> target;
};

// "usage: quorv rule [-h] [--color {auto,always,never}] [--target TARGET] code"
std::string rule_usage_line();

// True when "-h" or "--help" stands anywhere except as the value of
// "--color" or "--target".
bool rule_help_requested(const std::vector<std::string>& arguments);

support::Result<RuleArguments> parse_rule_arguments(const std::vector<std::string>& arguments);

}  // namespace quorv::reporting
