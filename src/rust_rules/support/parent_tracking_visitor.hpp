#pragma once

// A visitor that hands each node its parent. The tree finds a node's parent
// by walking down from the root again, which costs the depth of the node on
// every call; the walk already holds the parent on its way down.

#include <vector>

#include "rust/syntax/syntax_tree.hpp"
#include "rust/syntax/visitor.hpp"

namespace quorv::rust_rules {

class ParentTrackingVisitor : public rust::syntax::SyntaxVisitor {
public:
    bool visit_node(const rust::syntax::Node& node) final {
        const rust::syntax::Node parent =
            ancestors_.empty() || ancestors_.back().is_null() ? node.parent() : ancestors_.back();
        ancestors_.push_back(node);
        return visit_with_parent(node, parent);
    }

    void leave_node(const rust::syntax::Node& /*node*/) final { ancestors_.pop_back(); }

protected:
    virtual bool visit_with_parent(const rust::syntax::Node& node, const rust::syntax::Node& parent) = 0;

    // A walk begun inside a visit: its root's parent is looked up.
    void walk_below(const rust::syntax::Node& root) {
        ancestors_.emplace_back();
        rust::syntax::walk(root, *this);
        ancestors_.pop_back();
    }

private:
    // The visited nodes from the walk's root down to the one being visited.
    std::vector<rust::syntax::Node> ancestors_;
};

}  // namespace quorv::rust_rules
