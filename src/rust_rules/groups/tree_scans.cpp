/*
 * Runs syntax tree checks so that many of them share one walk over a file. A group's scan function
 * makes a TreeScan, the walk feeds that scan's visitors, and its findings are read once the walk
 * is over. Groups without a scan are run directly while the findings are gathered, which keeps the
 * output in list order.
 */
#include <iterator>
#include <memory>
#include <vector>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {

Findings run_alone(TreeScanMaker make, const FileGroupInput& input) {
    if (!input.file.syntax_tree) return {};
    const std::unique_ptr<TreeScan> scan = make(input);
    rust::syntax::walk_all(input.file.syntax_tree->root(), scan->visitors());
    return scan->findings();
}

void run_tree_groups(std::span<const std::span<const FileGroup>> lists, const FileGroupInput& input, Findings& out) {
    std::vector<const FileGroup*> groups;
    for (std::span<const FileGroup> list : lists)
        for (const FileGroup& group : list) groups.push_back(&group);
    // The groups are independent of one another, so their visitors may see
    // the tree side by side; their findings still join in group order.
    std::vector<std::unique_ptr<TreeScan>> scans(groups.size());
    std::vector<rust::syntax::SyntaxVisitor*> visitors;
    // Slots stay index-aligned with groups; a group without a scan leaves its slot null, which the
    // gathering loop tests.
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (groups[index]->scan == nullptr) continue;
        scans[index] = groups[index]->scan(input);
        for (rust::syntax::SyntaxVisitor* visitor : scans[index]->visitors()) visitors.push_back(visitor);
    }
    // The tree is dereferenced unchecked, so lists holding scan groups may be passed only for a
    // parsed file.
    if (!visitors.empty()) rust::syntax::walk_all(input.file.syntax_tree->root(), visitors);
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (groups[index]->run == nullptr) continue;
        Findings found = scans[index] ? scans[index]->findings() : groups[index]->run(input);
        support::append_moved(out, std::move(found));
    }
}

}  // namespace quorv::rust_rules
