#pragma once

// The arguments of `target add NAME --preset sveltekit --path PATH`.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

inline constexpr std::string_view kTargetUsage = "usage: quorv target add NAME --preset sveltekit --path PATH";

struct TargetAddArguments {
    std::string name;
    // As given; the parser has checked that it is portable and relative.
    std::string path;
};

// True when "-h" or "--help" is any of the arguments; no value is skipped.
bool target_help_requested(const std::vector<std::string>& arguments);

// The arguments after the word `target`, beginning with "add".
support::Result<TargetAddArguments> parse_target_add_arguments(const std::vector<std::string>& arguments);

// No "\", no root or drive prefix, and every component "." or a normal
// name; the empty text passes.
bool is_portable_relative_path(std::string_view path);

}  // namespace quorv::reporting
