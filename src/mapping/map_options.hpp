#pragma once
// The options of `map`, read by a scanner of their own in argparse's
// wording: any unambiguous prefix of a long option, "--name=value" for every
// option, and the first problem met ends the scan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorv::mapping {

enum class MapDirection { Downstream, Upstream };
enum class PathStyle { Absolute, Relative, Compact, None };
enum class CacheSwitch { Unset, On, Off };

struct MapOptions {
    MapDirection direction = MapDirection::Downstream;
    std::int64_t depth = 3;
    std::vector<std::string> roots;
    std::optional<std::string> target;
    PathStyle paths = PathStyle::Relative;
    std::string color = "auto";
    CacheSwitch cache = CacheSwitch::Unset;
    bool cache_stats = false;
    std::string symbol;
};

struct MapHelpRequested {};

// "{usage}\nquorv map: error: {problem}".
struct MapUsageError {
    std::string text;
};

using MapArguments = std::variant<MapOptions, MapHelpRequested, MapUsageError>;

MapArguments parse_map_arguments(const std::vector<std::string>& arguments);

// The six usage lines, without a final line feed.
std::string_view map_usage_text();
// The whole help text, 1026 bytes.
std::string_view map_help_text();

}  // namespace quorv::mapping
