#pragma once
// One `map` command: roots and modules, the index (through the map cache
// when it is on), the symbol, the walk and the rendered tree. Standard error
// carries only the cache's warning and statistics line.

#include "mapping/map_options.hpp"
#include "model/command_outcome.hpp"

namespace quorv::mapping {

model::CommandResult run_map_command(const MapOptions& options);

}  // namespace quorv::mapping
