#pragma once
// The calls of one function as edges of the call map: resolved to an indexed
// function (with the class self stands for inside it), unresolved with a
// reason, or left out (built-ins, classes, local variables, unknown names).
// A small static inference: parameters take their class from annotations,
// locals from the assignments before a call, self from the qualifier, self's
// attributes from the class's typed attributes, call results from return
// annotations; a protocol receiver dispatches to its single implementation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/class_lookup.hpp"
#include "mapping/index_model.hpp"

namespace quorv::mapping {

enum class UnresolvedReason : std::uint8_t {
    ParameterCall,
    ParameterMethod,
    SelfMethod,
    ProtocolDispatch,
    DynamicAttribute,
};

// "parameter call", "parameter method", "self method", "protocol dispatch",
// "dynamic attribute".
std::string_view unresolved_reason_text(UnresolvedReason reason);

struct MapEdge {
    // Resolved: the called function and the class self denotes inside it.
    const FunctionDefinition* target = nullptr;
    std::optional<std::string> qualifier;
    // Unresolved.
    std::string spelling;
    UnresolvedReason reason = UnresolvedReason::DynamicAttribute;
    std::uint32_t line = 1;

    bool resolved() const { return target != nullptr; }
};

// `qualifier` is the class key self and cls denote inside the function.
std::vector<MapEdge> resolve_call_targets(const FunctionDefinition& function,
                                          const std::optional<std::string>& qualifier, const ProjectIndex& index,
                                          MethodCache& cache);

}  // namespace quorv::mapping
