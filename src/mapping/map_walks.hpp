#pragma once
// The call trees: downstream (what a function calls, to a depth) and
// upstream (who calls it). A branch stops where a function recurs on its own
// path under the same qualifier (a cycle) and at the depth limit, and a
// function met again after its calls were listed refers to them instead of
// repeating them: without that a graph where each function calls both of
// the next doubles its tree with every level. Nodes point at definitions of
// the index, which outlives the tree.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapping/call_resolution.hpp"
#include "mapping/index_model.hpp"

namespace quorv::mapping {

struct MapNode;

struct UnresolvedCall {
    std::string spelling;
    UnresolvedReason reason = UnresolvedReason::DynamicAttribute;
    std::uint32_t line = 1;
};

// A child node, or an unresolved call (downstream trees only).
struct MapChild {
    std::unique_ptr<MapNode> node;
    UnresolvedCall call;
};

struct MapNode {
    const FunctionDefinition* function = nullptr;
    std::vector<MapChild> children;
    // The bare name of the class a method was reached through, when it is not
    // the method's own class.
    std::optional<std::string> qualifier;
    bool cycle = false;
    bool depth_limit = false;
    // The function, under the same qualifier, was expanded earlier in the
    // tree at least as far as it would be here; its calls are not repeated.
    bool shown_above = false;
};

MapNode build_downstream_map(const FunctionDefinition& function, const ProjectIndex& index, std::int64_t depth);
MapNode build_upstream_map(const FunctionDefinition& function, const ProjectIndex& index, std::int64_t depth);

}  // namespace quorv::mapping
