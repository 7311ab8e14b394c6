#include "mapping/map_walks.hpp"

#include <map>
#include <set>
#include <utility>

#include "mapping/class_lookup.hpp"

namespace quorv::mapping {

namespace {

// (function key, qualifier class key); an absent qualifier sorts first.
using Reading = std::pair<std::string, std::optional<std::string>>;
using Path = std::set<Reading>;

std::optional<std::string> root_qualifier(const FunctionDefinition& function) {
    if (!function.owning_class) return std::nullopt;
    return join_dotted_name(function.module_name, *function.owning_class);
}

std::optional<std::string> shown_qualifier(const FunctionDefinition& function,
                                           const std::optional<std::string>& qualifier, const ProjectIndex& index) {
    if (!function.owning_class || !qualifier) return std::nullopt;
    const ClassDefinition* definition = find_class_by_key(index, *qualifier);
    if (definition == nullptr || definition->name == *function.owning_class) return std::nullopt;
    return definition->name;
}

MapNode new_node(const FunctionDefinition& function, const std::optional<std::string>& qualifier,
                 const ProjectIndex& index) {
    MapNode node;
    node.function = &function;
    node.qualifier = shown_qualifier(function, qualifier, index);
    return node;
}

// Depth first, children in order, with an explicit stack: a path can be as
// long as the project has functions. A frame holds a node whose children are
// being built; `items` are its edges (downstream) or callers (upstream).
template <class Item>
struct Frame {
    MapNode* node;
    std::vector<Item> items;
    std::size_t next = 0;
    std::int64_t depth = 0;
    Reading reading;
    // The depth limit cut a branch below this node.
    bool truncated = false;
};

// How far a reading's calls were listed when it was expanded.
struct Expansion {
    std::int64_t depth = 0;
    bool complete = false;
    bool has_items = false;
};

// A later node may refer to an earlier expansion that shows at least what
// its own would.
bool covers(const Expansion& earlier, std::int64_t depth) {
    return earlier.has_items && (earlier.complete || earlier.depth >= depth);
}

// Expands `root` read under `qualifier` with `depth` levels below it.
// `items_of(function, reading, root)` lists a node's items; `child_of(item)`
// gives the function and qualifier of a child node, or nothing for an
// unresolved call, which `leaf_of(item)` turns into a child.
template <class Item, class ItemsOf, class ChildOf, class LeafOf>
void expand(MapNode& root, const std::optional<std::string>& qualifier, std::int64_t depth, const ProjectIndex& index,
            ItemsOf&& items_of, ChildOf&& child_of, LeafOf&& leaf_of) {
    Path path;
    std::map<Reading, Expansion> expanded;
    std::vector<Frame<Item>> stack;
    auto mark_truncated = [&] {
        if (!stack.empty()) stack.back().truncated = true;
    };
    // Fills a fresh node: marks a cycle, an earlier expansion or the depth
    // limit, or opens a frame.
    auto open = [&](MapNode& node, const std::optional<std::string>& read_as, std::int64_t levels, bool is_root) {
        Reading reading{function_key(*node.function), read_as};
        if (path.contains(reading)) {
            node.cycle = true;
            return;
        }
        if (auto earlier = expanded.find(reading);
            levels > 0 && earlier != expanded.end() && covers(earlier->second, levels)) {
            node.shown_above = true;
            if (!earlier->second.complete) mark_truncated();
            return;
        }
        std::vector<Item> items = items_of(*node.function, reading, is_root);
        if (levels <= 0) {
            node.depth_limit = !items.empty();
            if (node.depth_limit) mark_truncated();
            return;
        }
        path.insert(reading);
        stack.push_back(Frame<Item>{&node, std::move(items), 0, levels, std::move(reading)});
    };
    open(root, qualifier, depth, true);
    while (!stack.empty()) {
        Frame<Item>& frame = stack.back();
        if (frame.next == frame.items.size()) {
            path.erase(frame.reading);
            // Expanded only when no earlier record covered it: this one is wider.
            expanded.insert_or_assign(frame.reading, Expansion{frame.depth, !frame.truncated, !frame.items.empty()});
            bool truncated = frame.truncated;
            stack.pop_back();
            if (truncated) mark_truncated();
            continue;
        }
        const Item& item = frame.items[frame.next++];
        MapNode* parent = frame.node;
        std::int64_t levels = frame.depth - 1;
        auto child = child_of(item);
        if (!child) {
            if (auto leaf = leaf_of(item)) parent->children.push_back(MapChild{nullptr, std::move(*leaf)});
            continue;
        }
        auto node = std::make_unique<MapNode>(new_node(*child->first, child->second, index));
        MapNode& built = *node;
        parent->children.push_back(MapChild{std::move(node), {}});
        // `frame` may move when a frame is pushed; nothing below reads it.
        open(built, child->second, levels, false);
    }
}

using CallerTable = std::map<Reading, std::set<Reading>>;

// Every class key with the classes that have it as an ancestor, itself included.
TextMap<TextSet> descendant_table(const ProjectIndex& index) {
    TextMap<TextSet> table = seed_class_cover(index.classes);
    for (const auto& [key, definition] : index.classes) {
        for (const std::string& ancestor : collect_class_ancestors(key, index)) table[ancestor].insert(key);
    }
    return table;
}

// A method is read once under every class that reaches it unchanged.
std::set<Reading> target_readings(const ProjectIndex& index, const TextMap<TextSet>& descendants, MethodCache& cache) {
    std::set<Reading> readings;
    for (const auto& [key, function] : index.functions) {
        if (!function.owning_class) {
            readings.emplace(key, std::nullopt);
            continue;
        }
        auto cover = descendants.find(join_dotted_name(function.module_name, *function.owning_class));
        if (cover == descendants.end()) continue;
        for (const std::string& descendant : cover->second) {
            const ClassDefinition* definition = find_class_by_key(index, descendant);
            if (definition == nullptr) continue;
            LookupStack stack;
            const FunctionDefinition* found = find_method(*definition, function.name, index, cache, stack, false);
            if (found != nullptr && function_key(*found) == key) readings.emplace(key, descendant);
        }
    }
    return readings;
}

CallerTable caller_table(const ProjectIndex& index, MethodCache& cache) {
    CallerTable callers;
    for (const Reading& reading : target_readings(index, descendant_table(index), cache)) {
        const FunctionDefinition* function = find_function_by_key(index, reading.first);
        for (const MapEdge& edge : resolve_call_targets(*function, reading.second, index, cache)) {
            if (!edge.resolved()) continue;
            callers[Reading{function_key(*edge.target), edge.qualifier}].insert(reading);
        }
    }
    return callers;
}

// The root gathers the callers of every reading of its function.
std::vector<Reading> callers_of(const CallerTable& table, const Reading& reading, bool all_qualifiers) {
    if (!all_qualifiers) {
        auto found = table.find(reading);
        if (found == table.end()) return {};
        return {found->second.begin(), found->second.end()};
    }
    std::set<Reading> callers;
    for (auto entry = table.lower_bound(Reading{reading.first, std::nullopt});
         entry != table.end() && entry->first.first == reading.first; ++entry) {
        callers.insert(entry->second.begin(), entry->second.end());
    }
    return {callers.begin(), callers.end()};
}

}  // namespace

MapNode build_downstream_map(const FunctionDefinition& function, const ProjectIndex& index, std::int64_t depth) {
    MethodCache cache;
    std::optional<std::string> qualifier = root_qualifier(function);
    MapNode root = new_node(function, qualifier, index);
    expand<MapEdge>(
        root, qualifier, depth, index,
        [&](const FunctionDefinition& node_function, const Reading& reading, bool) {
            return resolve_call_targets(node_function, reading.second, index, cache);
        },
        [](const MapEdge& edge) -> std::optional<std::pair<const FunctionDefinition*, std::optional<std::string>>> {
            if (!edge.resolved()) return std::nullopt;
            return std::pair{edge.target, edge.qualifier};
        },
        [](const MapEdge& edge) -> std::optional<UnresolvedCall> {
            return UnresolvedCall{edge.spelling, edge.reason, edge.line};
        });
    return root;
}

MapNode build_upstream_map(const FunctionDefinition& function, const ProjectIndex& index, std::int64_t depth) {
    MethodCache cache;
    CallerTable callers = caller_table(index, cache);
    std::optional<std::string> qualifier = root_qualifier(function);
    MapNode root = new_node(function, qualifier, index);
    expand<Reading>(
        root, qualifier, depth, index,
        [&](const FunctionDefinition&, const Reading& reading, bool is_root) {
            // A caller no longer indexed gives no child.
            std::vector<Reading> found;
            for (Reading& caller : callers_of(callers, reading, is_root)) {
                if (index.functions.contains(caller.first)) found.push_back(std::move(caller));
            }
            return found;
        },
        [&](const Reading& caller) -> std::optional<std::pair<const FunctionDefinition*, std::optional<std::string>>> {
            return std::pair{find_function_by_key(index, caller.first), caller.second};
        },
        [](const Reading&) -> std::optional<UnresolvedCall> { return std::nullopt; });
    return root;
}

}  // namespace quorv::mapping
