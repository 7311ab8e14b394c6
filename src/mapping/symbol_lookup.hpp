#pragma once
// The function a `map` symbol names: "path::function", a full function key,
// "Class.method" or a bare name, tried in this order.

#include <string_view>
#include <vector>

#include "mapping/index_model.hpp"
#include "support/result.hpp"

namespace quorv::mapping {

// The one function the symbol denotes, or the message telling how to name it.
support::Result<const FunctionDefinition*> resolve_map_symbol(const ProjectIndex& index, std::string_view symbol);

// Matching definitions in ascending key order.
std::vector<const FunctionDefinition*> find_functions_by_path(const TextMap<FunctionDefinition>& functions,
                                                              std::string_view function_part,
                                                              std::string_view path_part);
std::vector<const FunctionDefinition*> find_functions_by_display_name(const TextMap<FunctionDefinition>& functions,
                                                                      std::string_view symbol);
std::vector<const FunctionDefinition*> find_functions_by_bare_name(const TextMap<FunctionDefinition>& functions,
                                                                   std::string_view symbol);

}  // namespace quorv::mapping
