#pragma once
// The call tree as text: one line per function and per unresolved call, with
// branch glyphs, a location per line, markers for cycles and the depth
// limit and for a function whose calls are shown above, and ANSI colours
// when asked for.

#include <cstdint>
#include <filesystem>
#include <string>

#include "mapping/map_options.hpp"
#include "mapping/map_walks.hpp"
#include "support/piece_text.hpp"

namespace quorv::mapping {

struct RenderSettings {
    std::filesystem::path project_root;
    PathStyle paths = PathStyle::Relative;
    bool color = false;
};

// Ends with a line feed; never empty.
support::PieceText render_map_tree(const MapNode& root, const RenderSettings& settings);

// "  {path}:{line}", or nothing with the path style `none`.
std::string render_map_location(const std::filesystem::path& file, std::uint32_t line,
                                const std::filesystem::path& project_root, PathStyle paths);

}  // namespace quorv::mapping
