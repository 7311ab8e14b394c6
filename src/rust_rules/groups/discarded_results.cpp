// Main orchestrators do not throw away what a `#[must_use]` function of the
// workspace returns.

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "rust/syntax/use_tree.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/crate_layout.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"
#include "support/parallel.hpp"

namespace quorv::rust_rules {
namespace {

using Segments = std::vector<std::string>;

// One call statement whose value is dropped. The callee is a resolved path, and calls to functions
// of every sort are recorded; the comparison with the `#[must_use]` set comes later.
struct DiscardedCall {
    std::string path;
    Segments callee;
    std::uint64_t line = 0;
};

// Builds each key as the file's module path plus the function name, the same form that
// check_statement gives to callees. The two forms must stay alike, or the set lookup finds
// nothing.
std::vector<Segments> collect_must_use_functions(const CrateLayout& layout) {
    std::vector<Segments> paths;
    for (const rust::RustSourceFile* file : layout.files) {
        if (!file->syntax_tree) continue;
        const Segments module_path = file_module_parts(layout.identity, *file);
        for (const Item& item : rust::syntax::items_of(file->syntax_tree->root())) {
            if (item.kind() != ItemKind::Function || !has_attribute_named(item, "must_use")) continue;
            Segments path = module_path;
            path.push_back(item.name_text());
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// Walks one file and links local names to full paths. The `use` declarations fill imports_, and
// call statements then look names up in it. The map serves the whole file, so a later import of
// the same name replaces the earlier one.
class DiscardedResultVisitor final : public rust::syntax::SyntaxVisitor {
public:
    DiscardedResultVisitor(const CrateLayout& layout, const rust::RustSourceFile& file,
                           std::vector<DiscardedCall>& calls)
        : layout_(layout), file_(file), module_path_(file_module_parts(layout.identity, file)), calls_(calls) {}

    // A `use` declaration is read in full here, so the walk need not enter it. Other nodes go on
    // to the base class, which keeps the walk going into blocks nested in a statement.
    bool visit_node(const Node& node) override {
        if (node.is_kind("use_declaration")) {
            record_imports(node);
            return false;
        }
        if (node.is_kind("expression_statement")) check_statement(node);
        return SyntaxVisitor::visit_node(node);
    }

private:
    void record_imports(const Node& use) {
        const Node argument = use.field("argument");
        if (!argument) return;
        std::vector<std::pair<std::string, Segments>> pairs;
        local_names(rust::syntax::use_tree_from_node(argument), {}, pairs);
        // The path is resolved before it is stored, so that it can equal a path from
        // collect_must_use_functions. The key stays the name by which this file calls the
        // function.
        for (auto& [name, path] : pairs) imports_[name] = resolve_path_prefix(std::move(path), layout_);
    }

    // The prefix is passed by value, so each branch extends its own copy and siblings do not
    // affect each other. `use crate::a::{b, c as d};` gives b with {crate, a, b} and d with
    // {crate, a, c}.
    static void local_names(const rust::syntax::UseTree& tree, Segments prefix,
                            std::vector<std::pair<std::string, Segments>>& out) {
        using rust::syntax::UseTreeKind;
        switch (tree.kind) {
            case UseTreeKind::Path:
                prefix.push_back(tree.ident);
                for (const rust::syntax::UseTree& rest : tree.trees) local_names(rest, prefix, out);
                return;
            case UseTreeKind::Name:
                prefix.push_back(tree.ident);
                out.emplace_back(tree.ident, std::move(prefix));
                return;
            // The alias becomes the local name, but the path keeps the original one, since that is
            // how the function is declared.
            case UseTreeKind::Rename:
                prefix.push_back(tree.ident);
                out.emplace_back(tree.alias, std::move(prefix));
                return;
            // A group adds no segment of its own; its members continue from the same prefix.
            case UseTreeKind::Group:
                for (const rust::syntax::UseTree& member : tree.trees) local_names(member, prefix, out);
                return;
            // Other kinds of tree name no single item, so they add nothing to the map.
            default: return;
        }
    }

    // `f(x);` and `a::b::f(x);`: a call statement with a path callee, ended by a semicolon.
    void check_statement(const Node& statement) {
        const std::vector<Node> children = statement.children();
        // Without the closing semicolon the call may be the value of its block, and then its
        // result is not dropped.
        if (children.empty() || !children.back().is(";")) return;
        const std::vector<Node> inner = statement.syntax_children();
        // Only a bare call counts. `let _ = f();` is not an expression statement, and in `f()?;`
        // the first inner node is the `?` expression, so neither is recorded.
        if (inner.empty() || !inner.front().is_kind("call_expression")) return;
        const Node call = inner.front();
        // Finding the target of a method call would need the type of its receiver, which the
        // syntax does not give.
        if (rust::syntax::method_call_of(call)) return;
        const Node callee = call.field("function");
        if (!is_path_node(callee)) return;
        Segments segments;
        for (const PathSegment& segment : path_segments(callee)) segments.emplace_back(segment.text());
        if (segments.empty()) return;
        Segments resolved;
        // A single name is either imported or taken to be declared in this module. In module {k,
        // d, main, run}, the call `g();` without an import becomes {k, d, main, run, g}.
        if (segments.size() == 1) {
            if (const auto import = imports_.find(segments.front()); import != imports_.end()) {
                resolved = import->second;
            } else {
                resolved = module_path_;
                resolved.push_back(segments.front());
            }
        } else {
            resolved = resolve_path_prefix(std::move(segments), layout_);
        }
        calls_.push_back({file_.path, std::move(resolved), call.line()});
    }

    // The layout, the file and the calls list are held by reference and must outlive the visitor;
    // results are written straight into the caller's list.
    const CrateLayout& layout_;
    const rust::RustSourceFile& file_;
    Segments module_path_;
    std::map<std::string, Segments> imports_;
    std::vector<DiscardedCall>& calls_;
};

// Used only for the message text; comparisons work on the segment lists.
std::string joined(const Segments& segments) {
    std::string out;
    for (const std::string& segment : segments) out += (out.empty() ? "" : "::") + segment;
    return out;
}

}  // namespace

Findings check_discarded_results(const WorkspaceGroupInput& input) {
    const std::vector<CrateLayout> layouts = collect_crate_layouts(input.crates);
    // Crates and files are read on the workers; everything joins in file order.
    std::set<Segments> must_use;
    // The set must be complete over all crates before any call is compared, as an orchestrator may
    // call a function of another crate.
    for (std::vector<Segments>& paths : support::ordered_parallel_map(
             std::span(layouts), [](const CrateLayout& layout) { return collect_must_use_functions(layout); }))
        for (Segments& path : paths) must_use.insert(std::move(path));
    // Only files under main/ are walked. The tree is checked here because the workers use it
    // without a further test.
    std::vector<std::pair<const CrateLayout*, const rust::RustSourceFile*>> orchestrators;
    for (const CrateLayout& layout : layouts)
        for (const rust::RustSourceFile* file : layout.files)
            if (path_has_directory_named(*file, "main") && file_name_of(file->path) != "mod.rs" && file->syntax_tree)
                orchestrators.emplace_back(&layout, file);
    const std::vector<std::vector<DiscardedCall>> per_file =
        support::ordered_parallel_map(std::span(orchestrators), [](const auto& at) {
            // Each worker has its own list and visitor, so imports from one file cannot affect the
            // names in another.
            std::vector<DiscardedCall> calls;
            DiscardedResultVisitor visitor(*at.first, *at.second, calls);
            rust::syntax::walk(at.second->syntax_tree->root(), visitor);
            return calls;
        });
    // Findings follow file order and, within a file, the order of the walk.
    Findings findings;
    for (const std::vector<DiscardedCall>& calls : per_file)
        for (const DiscardedCall& call : calls)
            if (must_use.contains(call.callee))
                findings.push_back(rust::new_rust_finding(
                    call.line, "main orchestrator discards the meaningful result of " + joined(call.callee), "RSS101",
                    call.path, "assign, return, or explicitly discard the result with let _ = call(...) "));
    return findings;
}

}  // namespace quorv::rust_rules
