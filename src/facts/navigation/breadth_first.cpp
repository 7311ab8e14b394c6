#include "facts/navigation/breadth_first.hpp"

#include "facts/navigation/children.hpp"

namespace quorv::facts {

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

}  // namespace quorv::facts
