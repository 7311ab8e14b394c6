#pragma once
// Which declarations and modules of a Python target no production entry
// reaches, and which configured roots name nothing. The entry of the
// dead-code analysis.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/dead_code/graph.hpp"
#include "support/glob.hpp"

namespace quorv::python {

// One configured root: (module patterns, symbol patterns).
using DeadCodeRootPatterns = std::pair<std::vector<std::string>, std::vector<std::string>>;

struct DeadCodeReport {
    // Unreached nodes other than locals, in creation order; an empty name
    // stands for a whole module.
    std::vector<GraphNode> unreachable;
    // Positions of the roots that matched no declaration, ascending.
    std::vector<std::size_t> stale_roots;
    friend bool operator==(const DeadCodeReport&, const DeadCodeReport&) = default;
};

struct Reachability {
    std::vector<std::size_t> unreachable;
    std::vector<std::size_t> stale_roots;
};

struct CompiledRoot {
    std::vector<support::Glob> modules;
    std::vector<support::Glob> symbols;
};

DeadCodeReport dead_code_analysis(std::span<const DeadCodeModule> modules,
                                  std::span<const DeclaredEntryPoint> entry_points,
                                  std::span<const DeadCodeRootPatterns> roots);

DeadCodeReport find_dead_code(std::span<const DeadCodeModule> modules, std::span<const DeclaredEntryPoint> entry_points,
                              std::span<const DeadCodeRootPatterns> roots);

Reachability mark_reachable(const ReferenceGraph& graph, std::span<const DeadCodeRootPatterns> roots);

std::vector<GraphNode> collect_unreachable(std::span<const std::size_t> unreachable, std::span<const GraphNode> nodes);

// No matchers at all when any pattern fails to compile.
std::vector<support::Glob> compile_root_patterns(std::span<const std::string> patterns);

bool root_matches_node(const CompiledRoot& root, const ReferenceGraph& graph, const GraphNode& node);

}  // namespace quorv::python
