#pragma once

// The options of `init`: messages begin with "quorv init: error: "; only the
// unrecognized-arguments message is preceded by the usage line.

#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

struct InitOptions {
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
    std::vector<std::string> exclude_targets;
    std::optional<std::string> name;
    // "sveltekit" when present.
    std::optional<std::string> preset;
    bool yes = false;
    bool help = false;
    std::optional<bool> skills;
};

// The one-line usage of `init`.
std::string init_usage_line();

// The help text: the usage line, an empty line and the option list, every
// line ended by a line feed.
std::string init_usage_text();

// A help flag does not stop the parse: later invalid options still fail.
support::Result<InitOptions> parse_init_options(const std::vector<std::string>& arguments);

}  // namespace quorv::reporting
