#pragma once

// The options of `check`. Their messages are bare: no usage line and no
// command prefix.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

inline constexpr std::string_view kCheckUsage =
    "usage: quorv check [-h] [--color {auto,always,never}] [--no-color] [--warn] [--cache | --no-cache] "
    "[--cache-stats] [--jobs JOBS] [--target TARGET] [paths ...]";

struct CheckOptions {
    std::string color = "auto";
    std::vector<std::string> paths;
    std::optional<std::string> target;
    bool warn = false;
    bool cache_stats = false;
    std::optional<bool> cache;
};

struct TargetPrescan {
    std::optional<std::string> target;
    bool help = false;
};

struct RepositoryCheckOptions {
    bool use_color = false;
    bool warn = false;
    bool cache_stats = false;
};

support::Result<TargetPrescan> prescan_target_argument(const std::vector<std::string>& arguments);

// True when "-h" or "--help" stands anywhere except as the value of
// "--jobs", "--color" or "--target".
bool check_help_requested(const std::vector<std::string>& arguments);

support::Result<CheckOptions> parse_check_options(const std::vector<std::string>& arguments);
support::Result<RepositoryCheckOptions> parse_check_options_with_color(const std::vector<std::string>& arguments);

// NO_COLOR (any value) wins; "always" colours; "auto" colours a console.
bool should_use_color(std::string_view color);

}  // namespace quorv::reporting
