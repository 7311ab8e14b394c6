#include "python/navigation/breadth_first.hpp"

#include "python/navigation/children.hpp"
#include "python/syntax/arena.hpp"

namespace quorv::python {

// Breadth-first order is the order nodes are queued in, so the result list
// doubles as the queue.
std::vector<SyntaxNodeRef> breadth_first_nodes(SyntaxNodeRef start) {
    std::vector<SyntaxNodeRef> nodes{start};
    for (std::size_t next = 0; next < nodes.size(); ++next) syntax_children(nodes, nodes[next]);
    return nodes;
}

NodeTree module_node_tree(syntax::NodeList<syntax::Stmt> body) {
    NodeTree tree;
    tree.nodes.push_back(SyntaxNodeRef::module_node(body));
    tree.parents.push_back(std::nullopt);
    for (std::size_t next = 0; next < tree.nodes.size(); ++next) {
        syntax_children(tree.nodes, tree.nodes[next]);
        tree.parents.resize(tree.nodes.size(), next);
    }
    return tree;
}

namespace {

struct LastModuleTree {
    const void* body = nullptr;
    std::size_t size = 0;
    std::uint64_t freed_arenas = 0;
    std::shared_ptr<const NodeTree> tree;
};

}  // namespace

std::shared_ptr<const NodeTree> shared_module_tree(syntax::NodeList<syntax::Stmt> body) {
    thread_local LastModuleTree last;
    // Keyed by where the tree lies, valid while no arena has been freed
    // since: no other tree can then have come to lie there.
    const std::uint64_t freed = syntax::freed_arenas.load(std::memory_order_acquire);
    if (last.tree && last.body == body.data() && last.size == body.size() && last.freed_arenas == freed)
        return last.tree;
    auto tree = std::make_shared<const NodeTree>(module_node_tree(body));
    if (!body.empty()) last = {body.data(), body.size(), freed, tree};
    return tree;
}

}  // namespace quorv::python
