#pragma once

#include <string_view>

namespace quorv::reporting {

// ANSI sequences shared by the check report and the rule card.
inline constexpr std::string_view kOrange = "\x1b[1;38;5;208m";
inline constexpr std::string_view kGreen = "\x1b[1;32m";
inline constexpr std::string_view kDim = "\x1b[2m";
inline constexpr std::string_view kReset = "\x1b[0m";

}  // namespace quorv::reporting
