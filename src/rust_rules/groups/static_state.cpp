// State stays explicit: a function does not write file-level statics, and an
// iterator adapter's closure holds no second adapter with a closure of its own.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Calls are matched by method name alone, without the receiver's type, so any method called `take`
// or `set` counts as a mutation. `lock` and `borrow_mut` are listed because they open the way to a
// write.
constexpr std::array<std::string_view, 34> mutating_method_names{
    "append",      "borrow_mut",    "clear",     "drain",      "entry",    "extend",    "fetch_add",
    "fetch_and",   "fetch_max",     "fetch_min", "fetch_nand", "fetch_or", "fetch_sub", "fetch_update",
    "fetch_xor",   "get_mut",       "insert",    "lock",       "pop",      "push",      "push_str",
    "remove",      "reserve",       "replace",   "retain",     "set",      "sort",      "sort_by",
    "sort_by_key", "sort_unstable", "store",     "swap",       "take",     "write"};

// Only closures passed directly to these methods count towards nesting; a closure given to
// `sort_by_key`, for example, does not.
constexpr std::array<std::string_view, 20> iterator_closure_methods{
    "all",   "any",      "filter",     "filter_map", "find",      "find_map",    "flat_map",
    "fold",  "for_each", "inspect",    "map",        "map_while", "partition",   "position",
    "rfind", "scan",     "skip_while", "take_while", "try_fold",  "try_for_each"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// `x = 1` and `x += 1` are different node kinds in the syntax tree, so both have to be tested.
bool is_assignment(const Node& node) {
    return node.is_kind("assignment_expression") || node.is_kind("compound_assignment_expr");
}

// The binary search needs the names in sorted order; with an unsorted list it could miss a name
// without any error. An expression without a root never matches.
bool contains(const std::vector<std::string>& sorted, const std::optional<std::string>& name) {
    return name && std::binary_search(sorted.begin(), sorted.end(), *name);
}

// Gathers the parameters that a body assigns to, passes as a call argument or uses as the receiver
// of a mutating method. The result is a set, so a parameter touched many times appears once.
class MutationCallVisitor final : public rust::syntax::SyntaxVisitor {
public:
    explicit MutationCallVisitor(const std::vector<std::string>& parameters) : parameters_(parameters) {}

    std::set<std::string> mutated;

    bool visit_node(const Node& node) override {
        if (is_assignment(node)) mark(node.field("left"));
        return SyntaxVisitor::visit_node(node);
    }
    bool visit_call(const rust::syntax::Call& call) override {
        // Being passed on is enough, whatever the callee does: `save(&order.id)` marks `order`.
        // This covers plain calls only; for a method call the receiver is looked at and the
        // arguments are not.
        for (const Node& argument : call.arguments.syntax_children())
            if (!argument.is_kind("attribute_item")) mark(argument);
        return true;
    }
    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        if (one_of(mutating_method_names, call.name.text())) mark(call.receiver);
        return true;
    }

private:
    void mark(const Node& expression) {
        std::optional<std::string> root = expr_root_ident(expression);
        // contains() is false for an empty optional, so the root is only dereferenced and moved
        // when it holds a name.
        if (contains(parameters_, root)) mutated.insert(std::move(*root));
    }

    // Held by reference, so the caller's list has to outlive the visitor.
    const std::vector<std::string>& parameters_;
};

class StaticStateVisitor final : public rust::syntax::SyntaxVisitor {
public:
    StaticStateVisitor(const rust::RustSourceFile& file, const std::vector<std::string>& statics, bool tooling_crate,
                       Findings& findings)
        : file_(file), statics_(statics), tooling_crate_(tooling_crate), findings_(findings) {}

    bool visit_node(const Node& node) override {
        if (is_assignment(node) && contains(statics_, expr_root_ident(node.field("left"))))
            report_static(node.line(), "function assigns to static state");
        return SyntaxVisitor::visit_node(node);
    }

    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        const std::string_view method = call.name.text();
        // A chain is reported at the call whose receiver is rooted in the static. In
        // `CACHE.lock().unwrap().insert(k, v)` the receiver of `insert` is itself a call and has
        // no root, so only `CACHE.lock()` gives a finding.
        if (one_of(mutating_method_names, method) && contains(statics_, expr_root_ident(call.receiver)))
            report_static(call.call.line(), "function mutates static interior state");
        if (one_of(iterator_closure_methods, method))
            for (const Node& argument : call.arguments.syntax_children())
                if (argument.is_kind("closure_expression")) adapter_closures_.insert(span_of(argument));
        return true;
    }

    // The walk reaches an adapter's closures after its receiver, in argument
    // order, so the depth counts the adapter closures being walked.
    bool visit_closure(const Node& closure) override {
        // Any other closure neither counts nor resets the depth, so an adapter closure inside it
        // is still nested if an outer adapter closure is open.
        if (!adapter_closures_.contains(span_of(closure))) return true;
        // In `rows.iter().map(|r| r.iter().map(|c| c + 1))` the inner closure is met at depth 1
        // and reported. In `a.iter().map(f1).filter(f2)`, with closures for f1 and f2, the first
        // is left before the second is entered, so nothing is reported.
        if (depth_ > 0)
            findings_.push_back(rust::new_rust_finding(closure.line(), "nested iterator closure hides control flow",
                                                       tooling_crate_ ? "RSH006" : "RSS131", file_.path,
                                                       "extract the nested iterator transformation into a named "
                                                       "function"));
        ++depth_;
        return true;
    }
    void leave_node(const Node& node) override {
        // The test has to mirror the one in visit_closure, so that each increment is undone
        // exactly once; an extra decrement at zero would wrap the unsigned depth.
        if (node.is_kind("closure_expression") && adapter_closures_.contains(span_of(node))) --depth_;
    }

private:
    // The byte range serves as the closure's identity, so the same closure is recognised when it
    // is recorded, entered and left.
    static std::pair<std::uint32_t, std::uint32_t> span_of(const Node& node) {
        return {node.start_byte(), node.end_byte()};
    }

    void report_static(std::uint64_t line, std::string_view message) {
        findings_.push_back(rust::new_rust_finding(line, std::string(message), "RSS130", file_.path,
                                                   "pass state explicitly and return the updated value"));
    }

    const rust::RustSourceFile& file_;
    const std::vector<std::string>& statics_;
    bool tooling_crate_;
    Findings& findings_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> adapter_closures_;
    std::uint64_t depth_ = 0;
};

}  // namespace

std::optional<std::string> expr_root_ident(const Node& expression) {
    Node node = expression;
    // Peels one layer per turn until a name or another kind of node is left: `(&mut
    // state.items)[0].name` goes through the field, index, parentheses, reference and inner field
    // down to `state`.
    while (node) {
        if (node.is_kind("field_expression") || node.is_kind("reference_expression")) {
            node = node.field("value");
        } else if (node.is_kind("index_expression") || node.is_kind("parenthesized_expression") ||
                   node.is_kind("unary_expression")) {
            // The first child is the operand, so `a[i]` leads to `a` and not to `i`. A node
            // without children gives an empty node, which ends the loop.
            const std::vector<Node> inner = node.syntax_children();
            node = inner.empty() ? Node{} : inner.front();
        } else {
            break;
        }
    }
    // Whatever else is left, such as a call or a literal, has no root variable, so `make().count =
    // 1` is tied to no name.
    if (!node.is_kind("identifier") && !node.is_kind("scoped_identifier") && !node.is_kind("self") &&
        !node.is_kind("crate") && !node.is_kind("super"))
        return std::nullopt;
    const std::vector<PathSegment> segments = path_segments(node);
    if (segments.empty()) return std::nullopt;
    // Only the first segment is returned: `config::LIMIT` gives `config`, so a static written
    // through a module path does not match by its own name.
    return std::string(segments.front().text());
}

std::set<std::string> collect_mutated_params(const Node& body, const std::vector<std::string>& parameters) {
    MutationCallVisitor visitor(parameters);
    // Without parameters nothing could be marked, so the walk is saved and the empty set is
    // returned.
    if (body && !parameters.empty()) rust::syntax::walk(body, visitor);
    // The set is a member of a local object, which is not moved implicitly on return; the explicit
    // move avoids a copy.
    return std::move(visitor.mutated);
}

void check_static_state(const rust::RustSourceFile& file, const std::vector<std::string>& statics, bool tooling_crate,
                        const Node& body, Findings& findings) {
    if (!body) return;
    // The visitor appends straight to the caller's findings, in the order of the walk, and keeps
    // what is already there.
    StaticStateVisitor visitor(file, statics, tooling_crate, findings);
    rust::syntax::walk(body, visitor);
}

}  // namespace quorv::rust_rules
