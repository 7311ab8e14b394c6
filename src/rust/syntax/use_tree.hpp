#pragma once

// The tree of a `use` item in the shape the rules read: a path segment
// leading on, a name, a name with an alias, a glob or a group.

#include <cstdint>
#include <string>
#include <vector>

#include "rust/syntax/syntax_tree.hpp"

namespace quorv::rust::syntax {

enum class UseTreeKind : std::uint8_t { Path, Name, Rename, Glob, Group };

struct UseTree {
    UseTreeKind kind = UseTreeKind::Group;
    // Path: the segment; Name and Rename: the name before any `as`. Raw
    // identifiers keep their "r#".
    std::string ident;
    std::string alias;
    // Path: exactly one, the rest of the tree. Group: its trees in order.
    std::vector<UseTree> trees;
    SourcePosition start;
};

// The tree that the argument node of a `use` declaration spells.
UseTree use_tree_from_node(const Node& argument);

// Every path the tree names, depth-first in source order, each appended to
// `out` after `prefix`: `self` names the prefix itself, an alias is never
// part of a path, a glob names its prefix, an empty group names nothing.
void flatten_use_tree(const UseTree& tree, const std::vector<std::string>& prefix,
                      std::vector<std::vector<std::string>>& out);

}  // namespace quorv::rust::syntax
