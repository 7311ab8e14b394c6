// Functions stay narrow and short; functions of entry modules stay short
// orchestrations of named phases, with few callees and few locals.

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rust/syntax/token_lexer.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Measures functions by parameters, statements, locals and distinct callees, then compares the
// numbers with the limits of the policy. A visitor finds the functions and starts a separate
// counting walk over each body it measures. The resulting shapes are kept until shape_findings
// turns them into findings, with three of the limits applied only in entry modules. ShapeScan also
// carries the parameter scan, so one outer walk can serve both.
struct FunctionShape {
    std::uint64_t parameters = 0;
    std::uint64_t statements = 0;
    std::uint64_t locals = 0;
    std::uint64_t distinct_callees = 0;
    std::uint64_t line = 0;
};

// A method of an `impl` or `trait` block, as opposed to a free `fn` item.
bool is_associated_function(const Node& function) {
    // The grandparent has to be tested because an inline `mod` also keeps its items in a
    // declaration list, and its functions are free ones.
    const Node list = function.parent();
    return list.is_kind("declaration_list") &&
           (list.parent().is_kind("impl_item") || list.parent().is_kind("trait_item"));
}

bool is_trait_method(const Node& function) {
    const Node list = function.parent();
    return list.is_kind("declaration_list") && list.parent().is_kind("trait_item");
}

// A final expression without a semicolon counts as a statement. A block holding an attribute, `let
// y = 1;`, a stray `;` and a final `y` therefore counts 2.
bool is_block_statement(const Node& child) {
    return !(child.is_kind("attribute_item") || child.is_kind("inner_attribute_item") || child.is_kind("label") ||
             child.is_kind("empty_statement"));
}

// The callee as tokens without blanks, so spacing and comments do not split one callee in two.
std::string callee_text(const Node& callee) {
    std::optional<std::string> rendered = rust::syntax::render_token_text(callee.text());
    // If the text cannot be lexed, the raw text stands in, so the callee is still counted.
    return rendered ? std::move(*rendered) : std::string(callee.text());
}

class StatementCounter final : public rust::syntax::SyntaxVisitor {
public:
    FunctionShape shape;
    std::set<std::string> callees;

    // Adds up the blocks at all depths. For `let x = 1; if c { a(); b(); }` the outer block gives
    // 2 statements and the inner one 2 more, so the total is 4 with 1 local.
    bool visit_node(const Node& node) override {
        if (node.is_kind("block")) {
            for (const Node& child : node.syntax_children()) {
                if (!is_block_statement(child)) continue;
                ++shape.statements;
                if (child.is_kind("let_declaration")) ++shape.locals;
            }
        }
        // Without this call to the base class, the hooks below for calls, closures and functions
        // would not be reached.
        return SyntaxVisitor::visit_node(node);
    }

    // Closures and nested free functions are not part of the body's shape.
    bool visit_closure(const Node& /*closure*/) override { return false; }
    // Methods of an `impl` written inside the body do count towards it, while a nested free
    // function is left out.
    bool visit_function(const Node& function) override { return is_associated_function(function); }

    bool visit_call(const rust::syntax::Call& call) override {
        // A path callee is kept in full, so `a::run` and `b::run` are two callees.
        callees.insert(callee_text(call.callee));
        return true;
    }
    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        // A method is kept by name alone, so `x.len()` and `y.len()` are one callee, whatever the
        // receivers are.
        callees.insert(std::string(call.name.text()));
        return true;
    }
};

// The walk starts at the body and not at the function node, because visit_function would stop at
// once on a free function. Without a body, the statements, locals and callees stay at zero.
FunctionShape measure_function(const Node& function) {
    StatementCounter counter;
    for (const Node& parameter : function.field("parameters").syntax_children())
        if (parameter.is_kind("parameter") && !parameter.field("pattern").is_kind("self")) ++counter.shape.parameters;
    if (const Node body = function.field("body")) rust::syntax::walk(body, counter);
    // Read after the walk, when the set of callees is complete.
    counter.shape.distinct_callees = counter.callees.size();
    counter.shape.line = function.field("name").line();
    return counter.shape;
}

// Every free function and impl method at any depth, outer before inner.
class FunctionShapeVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<FunctionShape> shapes;

    bool visit_function(const Node& function) override {
        if (!is_trait_method(function)) shapes.push_back(measure_function(function));
        // Goes on into the body, so a nested function gets a shape of its own.
        return true;
    }
};

// Needs both the plain module kind and a directory named `main` in the path.
bool is_entry_module(const FileGroupInput& input) {
    return input.kind == RustFileKind::plain_module && path_has_directory_named(input.file, "main");
}

}  // namespace

namespace {

Findings shape_findings(const FileGroupInput& input, const std::vector<FunctionShape>& shapes) {
    Findings findings;
    const rust::RustRulePolicy& policy = input.policy;
    const bool entry = is_entry_module(input);
    for (const FunctionShape& shape : shapes) {
        auto report = [&](std::string_view code, std::string_view phrase, std::string_view remediation) {
            findings.push_back(rust::new_rust_finding(shape.line, "function " + std::string(phrase), code,
                                                      input.file.path, remediation));
        };
        // The limits are inclusive: with a maximum of 5, a function with 5 parameters passes and
        // one with 6 is reported.
        if (shape.parameters > policy.max_arguments)
            report("RSS010", "declares too many parameters", "group cohesive inputs into a typed model");
        if (shape.statements > policy.max_global_statements)
            report("RSS011", "exceeds the global statement budget",
                   "split the function at a meaningful phase boundary");
        // The limits above hold for all measured functions, those below only for entry modules. A
        // function there can exceed both statement limits and then gets a finding for each.
        if (!entry) continue;
        if (shape.statements > policy.max_entry_statements)
            report("RSS001", "exceeds the entry statement budget",
                   "extract cohesive phases into helpers returning explicit results");
        if (shape.distinct_callees > policy.max_distinct_calls)
            report("RSS002", "coordinates too many distinct callees", "group related work into named phase helpers");
        if (shape.locals > policy.max_locals)
            report("RSS003", "juggles too many local variables", "let each extracted phase own its intermediates");
    }
    return findings;
}

// The shapes, then the parameters' data flow.
class ShapeScan final : public TreeScan {
public:
    // Builds the parameter scan from the same input, which both keep by reference, so it must
    // outlive this object.
    explicit ShapeScan(const FileGroupInput& input) : input_(input), parameters_(scan_function_parameters(input)) {}

    // Returns its own visitor together with those of the inner scan. All of them must take part in
    // the walk, or the findings of one half would be missing.
    std::vector<rust::syntax::SyntaxVisitor*> visitors() override {
        std::vector<rust::syntax::SyntaxVisitor*> all{&visitor_};
        for (rust::syntax::SyntaxVisitor* visitor : parameters_->visitors()) all.push_back(visitor);
        return all;
    }
    // Call once after the walk, because the inner scan gives its findings away by move. The shape
    // findings come first and the two groups are not sorted together.
    Findings findings() override {
        Findings findings = shape_findings(input_, visitor_.shapes);
        Findings parameters = parameters_->findings();
        support::append_moved(findings, std::move(parameters));
        return findings;
    }

private:
    const FileGroupInput& input_;
    FunctionShapeVisitor visitor_;
    std::unique_ptr<TreeScan> parameters_;
};

}  // namespace

std::unique_ptr<TreeScan> scan_function_shape(const FileGroupInput& input) {
    return std::make_unique<ShapeScan>(input);
}

Findings check_function_shape(const FileGroupInput& input) { return run_alone(scan_function_shape, input); }

}  // namespace quorv::rust_rules
