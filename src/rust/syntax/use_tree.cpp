/*
 * Turns the argument node of a `use` declaration into a UseTree, then lists the paths such a tree
 * names. Conversion flattens the path before the final name, alias, star or group into segments,
 * then wraps that ending in one Path node per segment. Groups send each child back through the
 * conversion, so nesting in the source becomes nesting in the tree. Flattening walks the finished
 * tree without the syntax nodes, carrying the segments met so far as a prefix.
 */
#include "rust/syntax/use_tree.hpp"

namespace quorv::rust::syntax {
namespace {

struct Segment {
    std::string text;
    SourcePosition start;
};

// Recurses into `path` before adding `name`, so segments come out in source order: `a::b::c` gives
// a, b, c. A null path adds nothing, and a node of another kind becomes one segment with its whole
// text.
void collect_segments(const Node& path, std::vector<Segment>& out, int depth = 0) {
    if (path.is_null() || depth > 256) return;
    if (path.is_kind("scoped_identifier")) {
        collect_segments(path.field("path"), out, depth + 1);
        Node name = path.field("name");
        if (name) out.push_back({std::string(name.text()), name.start()});
        return;
    }
    out.push_back({std::string(path.text()), path.start()});
}

// Wraps from the last segment outwards: for a, b and tail c, b takes c first, then a takes b. With
// no segments the tail comes back unchanged.
UseTree leading(std::vector<Segment> segments, UseTree tail) {
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        UseTree path;
        path.kind = UseTreeKind::Path;
        path.ident = std::move(segment->text);
        path.start = segment->start;
        path.trees.push_back(std::move(tail));
        tail = std::move(path);
    }
    return tail;
}

UseTree convert(const Node& node, int depth);

UseTree group_of(const Node& list, int depth) {
    UseTree group;
    group.kind = UseTreeKind::Group;
    group.start = list.start();
    for (const Node& child : list.syntax_children()) group.trees.push_back(convert(child, depth + 1));
    return group;
}

UseTree convert(const Node& node, int depth) {
    const std::string_view kind = node.kind();
    // Depth grows by one per nested group. Past the limit an empty group stands in, which flattens
    // to no path.
    if (depth > 256) return UseTree{UseTreeKind::Group, {}, {}, {}, node.start()};
    if (kind == "scoped_identifier") {
        std::vector<Segment> segments;
        collect_segments(node.field("path"), segments);
        Node name = node.field("name");
        UseTree tail{UseTreeKind::Name, std::string(name.text()), {}, {}, name.start()};
        return leading(std::move(segments), std::move(tail));
    }
    if (kind == "use_as_clause") {
        std::vector<Segment> segments;
        collect_segments(node.field("path"), segments);
        UseTree tail{UseTreeKind::Rename, {}, std::string(node.field("alias").text()), {}, node.start()};
        // In `a::b as c` the last segment, b, becomes the renamed identifier and must leave the
        // list, or it would appear again as a Path above the Rename.
        if (!segments.empty()) {
            tail.ident = std::move(segments.back().text);
            tail.start = segments.back().start;
            segments.pop_back();
        }
        return leading(std::move(segments), std::move(tail));
    }
    if (kind == "use_wildcard") {
        std::vector<Segment> segments;
        for (const Node& child : node.syntax_children()) collect_segments(child, segments);
        Node star = node.children().empty() ? node : node.children().back();
        return leading(std::move(segments), UseTree{UseTreeKind::Glob, {}, {}, {}, star.start()});
    }
    if (kind == "scoped_use_list") {
        std::vector<Segment> segments;
        collect_segments(node.field("path"), segments);
        return leading(std::move(segments), group_of(node.field("list"), depth));
    }
    if (kind == "use_list") return group_of(node, depth);
    return UseTree{UseTreeKind::Name, std::string(node.text()), {}, {}, node.start()};
}

}  // namespace

UseTree use_tree_from_node(const Node& argument) { return convert(argument, 0); }

void flatten_use_tree(const UseTree& tree, const std::vector<std::string>& prefix,
                      std::vector<std::vector<std::string>>& out) {
    switch (tree.kind) {
        case UseTreeKind::Path: {
            // A copy, so sibling branches still start from the unextended prefix.
            std::vector<std::string> extended = prefix;
            extended.push_back(tree.ident);
            for (const UseTree& rest : tree.trees) flatten_use_tree(rest, extended, out);
            return;
        }
        case UseTreeKind::Name: {
            std::vector<std::string> path = prefix;
            // `a::{self, b}` therefore yields a and a::b.
            if (tree.ident != "self") path.push_back(tree.ident);
            out.push_back(std::move(path));
            return;
        }
        case UseTreeKind::Rename: {
            std::vector<std::string> path = prefix;
            path.push_back(tree.ident);
            out.push_back(std::move(path));
            return;
        }
        case UseTreeKind::Glob: out.push_back(prefix); return;
        case UseTreeKind::Group:
            for (const UseTree& item : tree.trees) flatten_use_tree(item, prefix, out);
            return;
    }
}

}  // namespace quorv::rust::syntax
