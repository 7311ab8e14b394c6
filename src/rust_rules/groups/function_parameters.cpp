// A function's data flow shows in its signature: mutated `&mut` parameters
// come back in the return type, helpers take no `&mut` inputs at all, and
// long positional parameter lists become a named struct.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Checks function signatures against their bodies: which `&mut` parameters are mutated, how many
// mutable references come back, how many parameters there are, and how static items are used. The
// visitor passes functions to one check, which appends to a findings list shared through
// ParameterContext. ParameterScan owns that list, the context and the visitor, and sorts and
// deduplicates the list once the walk is over.
bool is_mutable_reference(const Node& type) {
    return type.is_kind("reference_type") && type.first_named_child_of_kind("mutable_specifier");
}

// `name: &mut T` and `mut name: &'a mut T`; destructured patterns and `self` are not.
std::vector<std::string> mutable_reference_parameters(const Node& parameters) {
    std::vector<std::string> names;
    for (const Node& parameter : parameters.syntax_children()) {
        if (!parameter.is_kind("parameter")) continue;
        const Node pattern = parameter.field("pattern");
        if (pattern.is_kind("identifier") && is_mutable_reference(parameter.field("type")))
            names.emplace_back(pattern.text());
    }
    // std::unique removes only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The "&mut" references a return type hands back; lifetimes between `&`
// and `mut` do not hide one.
std::size_t returned_mutable_references(const Node& return_type) {
    // Searches the whole type with an explicit stack, so nested references count too: `(&mut A,
    // Option<&mut B>)` gives 2. A null return type leaves the stack empty and gives 0. The order
    // of visits does not matter for a count.
    std::size_t count = 0;
    std::vector<Node> stack;
    if (return_type) stack.push_back(return_type);
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        if (is_mutable_reference(node)) ++count;
        for (const Node& child : node.named_children()) stack.push_back(child);
    }
    return count;
}

// Leaves out a typed receiver: `self: Box<Self>` is a parameter node, but its pattern is `self`.
std::size_t typed_parameter_count(const Node& parameters) {
    std::size_t count = 0;
    for (const Node& parameter : parameters.syntax_children())
        if (parameter.is_kind("parameter") && !parameter.field("pattern").is_kind("self")) ++count;
    return count;
}

struct ParameterContext {
    const FileGroupInput& input;
    std::vector<std::string> statics;
    // A reference, so the check can append findings even though it receives the context as const.
    Findings& findings;
};

void check_mutable_reference_params(const ParameterContext& context, const Node& function) {
    const std::string& path = context.input.file.path;
    const Node parameters = function.field("parameters");
    const Node body = function.field("body");
    const std::uint64_t line = function.field("name").line();
    // Only parameters that the body actually mutates count. An `&mut` parameter that is merely
    // read raises neither of the two findings below.
    const std::size_t mutated = collect_mutated_params(body, mutable_reference_parameters(parameters)).size();
    // Applies whatever the return type is, so one helper function can get this finding and the
    // next one together.
    if (mutated > 0 && path_has_directory_named(context.input.file, "_helpers"))
        context.findings.push_back(
            rust::new_rust_finding(line, "helper function accepts mutable-reference parameters", "RSS102", path,
                                   "return a new or updated value so helper dataflow remains visible"));
    // Compares numbers, not names: two mutated parameters and one returned `&mut` give 2 > 1 and a
    // finding, while two returned references satisfy the rule.
    if (mutated > returned_mutable_references(function.field("return_type")))
        context.findings.push_back(
            rust::new_rust_finding(line, "mutable-reference parameters are not all returned", "RSS110", path,
                                   "return every mutable reference or avoid mutating through parameters"));
    // Four parameters are accepted and the fifth triggers the finding.
    if (const std::size_t count = typed_parameter_count(parameters); count > 4)
        context.findings.push_back(
            rust::new_rust_finding(line, fmt::format("function uses {} positional parameters", count), "RSS120", path,
                                   "group cohesive inputs into one named parameter struct"));
    check_static_state(context.input.file, context.statics, context.input.tooling_crate, body, context.findings);
}

// Free functions and impl methods outside function bodies; trait methods are not checked.
class ParameterVisitor final : public rust::syntax::SyntaxVisitor {
public:
    explicit ParameterVisitor(const ParameterContext& context) : context_(context) {}

    bool visit_function(const Node& function) override {
        check_mutable_reference_params(context_, function);
        // Ends the descent here, so a function nested in this body is not checked on its own.
        return false;
    }
    bool visit_node(const Node& node) override {
        if (node.is_kind("trait_item")) return false;
        // Passes other nodes on to the base class, so that visit_function is still reached.
        return SyntaxVisitor::visit_node(node);
    }

private:
    const ParameterContext& context_;
};

class ParameterScan final : public TreeScan {
public:
    // The members are built in the order of their declaration: the findings, then the context that
    // refers to them, then the visitor that refers to the context. The file must have a syntax
    // tree, as its root is read here for the static items.
    explicit ParameterScan(const FileGroupInput& input)
        : context_{input, static_item_names(rust::syntax::items_of(input.file.syntax_tree->root())), findings_},
          visitor_(context_) {}

    std::vector<rust::syntax::SyntaxVisitor*> visitors() override { return {&visitor_}; }
    Findings findings() override {
        // Sorting comes before deduplication, and the list is then moved out, so call this once,
        // after the walk.
        rust::sort_findings(findings_);
        rust::dedup_findings(findings_);
        return std::move(findings_);
    }

private:
    // Must stay the first member, since the context binds a reference to it. These inner
    // references also mean that a copied scan would still point into the old one.
    Findings findings_;
    const ParameterContext context_;
    ParameterVisitor visitor_;
};

}  // namespace

std::unique_ptr<TreeScan> scan_function_parameters(const FileGroupInput& input) {
    return std::make_unique<ParameterScan>(input);
}

Findings check_function_parameters(const FileGroupInput& input) { return run_alone(scan_function_parameters, input); }

}  // namespace quorv::rust_rules
