/*
 * Turns a node into its kind name plus the source text under its range, and gathers a node's
 * children into a new vector. Tests chain the two: children_of yields nodes, and labels passes
 * them through node_label. The source argument must be the text the nodes were parsed from,
 * because ranges are offsets into it.
 */
#pragma once
// Labels syntax nodes as "Kind text" so tests can compare child lists and
// breadth-first listings as plain strings.

#include <string>
#include <string_view>
#include <vector>

#include "python/navigation/children.hpp"
#include "python/navigation/syntax_node_ref.hpp"

namespace quorv::python::testing {

inline std::string_view kind_label(SyntaxKind kind) {
    // Indexed by the enumerator's value, so the entries must stay in the order of SyntaxKind.
    static constexpr std::string_view kLabels[] = {
        "Module",    "Statement", "ElifElseChain", "Expression",    "CallGenerator", "Parameters", "NoParameters",
        "Parameter", "Keyword",   "Comprehension", "ExceptHandler", "MatchCase",     "WithItem",   "Alias",
        "Pattern",   "TypeParam", "Interpolation", "LiteralText",   "FormatSpec"};
    return kLabels[static_cast<std::size_t>(kind)];
}

inline std::string node_label(SyntaxNodeRef node, std::string_view source) {
    std::string label(kind_label(node.kind()));
    syntax::TextRange range{};
    if (node.kind() == SyntaxKind::LiteralText) {
        range = node.literal_range();
    } else if (node.kind() == SyntaxKind::ElifElseChain) {
        // A chain has no range of its own here, so it needs at least one clause.
        range = {node.clauses().front()->start(), node.clauses().back()->end()};
    } else if (node.node() != nullptr) {
        range = node.node()->range;
    } else {
        return label;
    }
    // An empty range gives the bare kind without a trailing space.
    if (range.end <= range.start) return label;
    return label + " " + std::string(source.substr(range.start, range.end - range.start));
}

inline std::vector<std::string> labels(const std::vector<SyntaxNodeRef>& nodes, std::string_view source) {
    std::vector<std::string> out;
    for (SyntaxNodeRef node : nodes) out.push_back(node_label(node, source));
    return out;
}

inline std::vector<SyntaxNodeRef> children_of(SyntaxNodeRef node) {
    std::vector<SyntaxNodeRef> children;
    syntax_children(children, node);
    return children;
}

}  // namespace quorv::python::testing
