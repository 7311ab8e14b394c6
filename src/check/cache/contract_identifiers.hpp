#pragma once

// The fixed texts that tie cached results to this program; each analyzer's
// own contracts stand in its descriptor row (model/analyzer.hpp).

#include <string_view>

namespace quorv::check::cache {

inline constexpr std::string_view check_cache_schema_tag = "quorv-native-check-v6";
inline constexpr std::string_view check_cache_program_version = "0.24.0";

}  // namespace quorv::check::cache
