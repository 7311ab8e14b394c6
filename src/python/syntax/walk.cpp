/*
 * Lists the children of a node through visit_children and turns node kinds into their names.
 */
#include "python/syntax/walk.hpp"

#include "python/syntax/node_children.hpp"

namespace quorv::python::syntax {

void append_children(const Node& node, std::vector<const Node*>& list) {
    visit_children(node, [&](const Node* child) { list.push_back(child); });
}

std::string_view node_kind_name(NodeKind kind) {
    // Entries follow the order of QUORV_NODE_KINDS, so the enum must number its kinds in that
    // order; a value past the end gives "?".
    static constexpr std::string_view names[] = {
#define QUORV_NODE_KIND_NAME(Name_) #Name_,
        QUORV_NODE_KINDS(QUORV_NODE_KIND_NAME)
#undef QUORV_NODE_KIND_NAME
    };
    auto index = static_cast<std::size_t>(kind);
    return index < std::size(names) ? names[index] : std::string_view("?");
}

}  // namespace quorv::python::syntax
