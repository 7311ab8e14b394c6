/*
 * Builds the reference graph of a set of Python modules, marks what the entries and configured
 * roots reach, and reports the rest. Control runs from dead_code_analysis through find_dead_code
 * to mark_reachable, which seeds a worklist with the entry nodes and the declarations each root's
 * globs match, then follows edges until nothing new turns up. Nodes are handled as indices into
 * graph.nodes until collect_unreachable turns the unreached ones into copied GraphNode values.
 */
#include "python/dead_code/reachability.hpp"

#include <algorithm>
#include <unordered_set>

namespace quorv::python {
namespace {

bool any_matches(const std::vector<support::Glob>& globs, std::string_view text) {
    return std::ranges::any_of(globs, [&](const support::Glob& glob) { return glob.matches(text); });
}

// Roots name module-level declarations only: not the module itself, not a
// local definition.
bool nameable_by_roots(const GraphNode& node) { return !node.name.empty() && node.kind != "local"; }

// The declarations a root names, as `root_matches_node` decides; module
// names are matched once per module.
std::vector<std::size_t> nodes_named_by(const CompiledRoot& root, const ReferenceGraph& graph) {
    std::vector<std::size_t> matched;
    if (root.modules.empty() || root.symbols.empty()) return matched;
    // Empty until a module's first nameable declaration asks, so a module without one is not
    // matched at all.
    std::vector<std::optional<bool>> module_matches(graph.modules.size());
    for (std::size_t index = 0; index < graph.nodes.size(); ++index) {
        const GraphNode& node = graph.nodes[index];
        if (!nameable_by_roots(node)) continue;
        std::optional<bool>& module_match = module_matches[node.module];
        if (!module_match) module_match = any_matches(root.modules, graph.modules[node.module]);
        if (*module_match && any_matches(root.symbols, node.name)) matched.push_back(index);
    }
    return matched;
}

std::vector<std::vector<std::size_t>> adjacency_of(const ReferenceGraph& graph) {
    std::vector<std::vector<std::size_t>> adjacency(graph.nodes.size());
    for (const auto& [from, to] : graph.edges) adjacency[from].push_back(to);
    return adjacency;
}

}  // namespace

std::vector<support::Glob> compile_root_patterns(std::span<const std::string> patterns) {
    std::vector<support::Glob> globs;
    for (const std::string& pattern : patterns) {
        auto glob = support::Glob::compile(pattern, support::GlobOptions{.literal_separator = false});
        // Dropping the patterns already compiled leaves this side of the root empty, so
        // nodes_named_by matches nothing and mark_reachable lists the root as stale instead of
        // applying half of it.
        if (!glob) return {};
        globs.push_back(std::move(*glob));
    }
    return globs;
}

bool root_matches_node(const CompiledRoot& root, const ReferenceGraph& graph, const GraphNode& node) {
    if (!nameable_by_roots(node)) return false;
    return any_matches(root.modules, graph.modules[node.module]) && any_matches(root.symbols, node.name);
}

Reachability mark_reachable(const ReferenceGraph& graph, std::span<const DeadCodeRootPatterns> roots) {
    Reachability result;
    std::vector<std::size_t> work;
    for (const GraphEntry& entry : graph.entries) {
        if (entry.node) work.push_back(*entry.node);
    }
    for (std::size_t index = 0; index < roots.size(); ++index) {
        const CompiledRoot root{compile_root_patterns(roots[index].first), compile_root_patterns(roots[index].second)};
        std::vector<std::size_t> matched = nodes_named_by(root, graph);
        if (matched.empty()) result.stale_roots.push_back(index);
        work.insert(work.end(), matched.begin(), matched.end());
    }
    const std::vector<std::vector<std::size_t>> adjacency = adjacency_of(graph);
    std::vector<bool> reached(graph.nodes.size(), false);
    while (!work.empty()) {
        const std::size_t node = work.back();
        work.pop_back();
        // A node can be queued several times, by two roots or by two referrers. Checking on pop
        // expands it once, which also ends cycles: with edges 0 to 1 and 1 to 0, the second 0 is
        // dropped here.
        if (reached[node]) continue;
        reached[node] = true;
        work.insert(work.end(), adjacency[node].begin(), adjacency[node].end());
    }
    // Locals still carry edges during the walk above; they are only left out of the report.
    // Counting upward keeps the result in node order.
    for (std::size_t index = 0; index < graph.nodes.size(); ++index) {
        if (!reached[index] && graph.nodes[index].kind != "local") result.unreachable.push_back(index);
    }
    return result;
}

// Each index must be below nodes.size(). The result holds copies because find_dead_code passes the
// nodes of a graph that is destroyed when it returns.
std::vector<GraphNode> collect_unreachable(std::span<const std::size_t> unreachable, std::span<const GraphNode> nodes) {
    std::vector<GraphNode> copies;
    copies.reserve(unreachable.size());
    for (std::size_t index : unreachable) copies.push_back(nodes[index]);
    return copies;
}

DeadCodeReport find_dead_code(std::span<const DeadCodeModule> modules, std::span<const DeclaredEntryPoint> entry_points,
                              std::span<const DeadCodeRootPatterns> roots) {
    const ReferenceGraph graph = build_reference_graph(modules, entry_points);
    Reachability reachability = mark_reachable(graph, roots);
    return DeadCodeReport{collect_unreachable(reachability.unreachable, graph.nodes),
                          std::move(reachability.stale_roots)};
}

DeadCodeReport dead_code_analysis(std::span<const DeadCodeModule> modules,
                                  std::span<const DeclaredEntryPoint> entry_points,
                                  std::span<const DeadCodeRootPatterns> roots) {
    return find_dead_code(modules, entry_points, roots);
}

}  // namespace quorv::python
