// A test runs a local, inline table of typed cases: `let test_cases = [...]`
// of `*TestCase` structs owned by the sibling test_types module, each bound
// as `test_case` by the loop that runs them.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/use_tree.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Describes one element of the test_cases array. When named_struct is false the element was some
// other expression, path_segments stays empty and the line alone is meaningful.
struct CaseConstructor {
    std::vector<std::string> path_segments;
    std::uint64_t line = 0;
    bool named_struct = false;
};

// The name an identifier pattern binds: `x`, `mut x`, `ref x`, `x @ ..`.
Node pattern_identifier(const Node& pattern) {
    Node node = pattern;
    // Peels one wrapper per round until something else is reached. `ref mut x` loses `ref`, then
    // `mut`, and ends at `x`. A wrapper without a usable child leaves an empty node, which ends
    // the loop.
    while (node.is_kind("mut_pattern") || node.is_kind("ref_pattern") || node.is_kind("captured_pattern")) {
        Node inner;
        for (const Node& child : node.syntax_children())
            if (!child.is_kind("mutable_specifier")) {
                inner = child;
                break;
            }
        node = inner;
    }
    // Destructuring patterns such as `(i, test_case)` are not unwrapped and give an empty node, so
    // callers must be ready for a pattern without a name.
    return node.is_kind("identifier") ? node : Node{};
}

// Finds the bare single identifier `name` used as a path, not as a field,
// a longer path's segment or a macro's name.
class IdentifierUseVisitor final : public rust::syntax::SyntaxVisitor {
public:
    explicit IdentifierUseVisitor(std::string_view name) : name_(name) {}

    bool found = false;

    bool visit_node(const Node& node) override {
        if (node.is_kind("identifier") && node.text() == name_) {
            const Node parent = node.parent();
            if (!parent.is_kind("scoped_identifier") && !parent.is_kind("macro_invocation")) found = true;
        }
        // Once the name is found the visitor returns false without asking the base class. `found`
        // is not reset, so each search needs a fresh visitor.
        return !found && SyntaxVisitor::visit_node(node);
    }

private:
    // This is a view, so the text passed to the constructor must outlive the visitor; case_loop_of
    // passes a string literal.
    std::string_view name_;
};

CaseConstructor expr_path_and_line(const Node& element) {
    CaseConstructor constructor;
    constructor.line = element.line();
    // A tuple, a call or a plain variable returns here with its line set, which lets the caller
    // report it as RST412. `test_types::ParseTestCase { .. }` goes on and yields the segments
    // `test_types` and `ParseTestCase`.
    if (!element.is_kind("struct_expression")) return constructor;
    constructor.named_struct = true;
    for (const PathSegment& segment : path_segments(element.field("name")))
        constructor.path_segments.emplace_back(segment.text());
    return constructor;
}

// Gathers in one walk what check_test_case_parametrization needs. The fields about the binding
// describe the last `let test_cases` with a value that was visited, whereas case_loops accumulates
// over the whole body.
class TestCaseVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::optional<std::uint64_t> binding_line;
    // Unset means that no array literal was seen, which differs from a literal with zero elements.
    std::optional<std::size_t> array_len;
    bool inline_array = false;
    std::vector<CaseConstructor> constructors;
    std::vector<CaseLoop> case_loops;

    bool visit_let(const Node& let) override {
        const Node name = pattern_identifier(let.field("pattern"));
        if (!name || name.text() != "test_cases") return true;
        // Recorded before the value is looked at, so a `let test_cases;` without a value still
        // counts as a binding.
        binding_line = let.line();
        Node value = let.field("value");
        if (!value) return true;
        while (value.is_kind("reference_expression")) value = value.field("value");
        // Drops the elements of an earlier binding of the same name, so that shadowing does not
        // mix two tables.
        constructors.clear();
        // A `length` field marks the repeat form `[case; 3]`, which does not spell out its cases
        // and is handled like any other non-inline value. References were stripped before, so
        // `&[a, b]` is inline with length 2.
        if (value.is_kind("array_expression") && !value.field("length")) {
            inline_array = true;
            for (const Node& element : value.syntax_children())
                if (!element.is_kind("attribute_item")) constructors.push_back(expr_path_and_line(element));
            array_len = constructors.size();
        } else {
            inline_array = false;
            array_len.reset();
        }
        return true;
    }
    bool visit_node(const Node& node) override {
        if (node.is_kind("for_expression")) case_loops.push_back(case_loop_of(node));
        return SyntaxVisitor::visit_node(node);
    }
};

// Names a top-level `use` brings in from a test_types module.
std::set<std::string> imported_case_types(const std::vector<Item>& items) {
    std::set<std::string> names;
    for (const Item& item : items) {
        if (item.kind() != ItemKind::Use) continue;
        std::vector<std::vector<std::string>> paths;
        rust::syntax::flatten_use_tree(item.use_tree(), {}, paths);
        // For `use crate::area::test_types::ParseTestCase` the name `ParseTestCase` is inserted. A
        // path that ends in `test_types` imports the module itself and is skipped, because
        // constructors then name the module in their own path.
        for (const std::vector<std::string>& path : paths)
            if (!path.empty() && path.back() != "test_types" &&
                std::find(path.begin(), path.end(), "test_types") != path.end())
                names.insert(path.back());
    }
    return names;
}

}  // namespace

// Shared with the visitor in test_bodies.cpp, so both checks agree on what a case loop is. The
// value is searched as a whole: `&test_cases` and `test_cases.iter()` both qualify, while
// `other::test_cases` does not. The binding stays empty for a destructuring pattern.
CaseLoop case_loop_of(const Node& loop) {
    CaseLoop record;
    if (const Node name = pattern_identifier(loop.field("pattern"))) record.binding = std::string(name.text());
    IdentifierUseVisitor uses("test_cases");
    if (const Node value = loop.field("value")) rust::syntax::walk(value, uses);
    record.iterates_test_cases = uses.found;
    // The `for` token gives the line, so a label on an earlier line does not shift the finding;
    // the start of the expression is the fallback.
    for (const Node& child : loop.children())
        if (child.is("for")) {
            record.line = child.line();
            break;
        }
    if (record.line == 0) record.line = loop.line();
    return record;
}

Findings check_test_case_parametrization(const rust::RustSourceFile& file, const Item& function) {
    Findings findings;
    TestCaseVisitor visitor;
    if (const Node body = function.node().field("body")) rust::syntax::walk(body, visitor);
    auto add = [&](std::uint64_t line, std::string message, std::string_view code, std::string_view remediation) {
        findings.push_back(rust::new_rust_finding(line, std::move(message), code, file.path, remediation));
    };
    if (!visitor.binding_line) {
        const std::uint64_t line = name_line(function);
        add(line, "test declares no test_cases binding", "RST401",
            "declare let test_cases = [ ... ]; of test_types structs first");
        add(line, "test has no local test_cases parametrization binding", "RST405",
            "declare a local test_cases array before executing the cases");
    }
    // An unset array_len does not equal 0, so a value that is no array literal is left to RST408
    // below. array_len is set after binding_line in visit_let, so the dereference has a value.
    if (visitor.array_len == 0u)
        add(*visitor.binding_line, "test_cases must be a visible non-empty array literal", "RST411",
            "inline at least one test_types case in the array");
    for (const CaseLoop& loop : visitor.case_loops) {
        if (!loop.iterates_test_cases || loop.binding == "test_case") continue;
        add(loop.line, fmt::format("case loop binds {}", loop.binding), "RST402", "name the loop variable test_case");
        add(loop.line, fmt::format("case executor binds {} instead of test_case", loop.binding), "RST406",
            "bind each test_cases item as test_case");
    }
    if (visitor.binding_line && !visitor.inline_array)
        add(*visitor.binding_line, "test_cases values are not an inline array literal", "RST408",
            "construct the visible test case values inline in the test function");
    if (visitor.constructors.empty()) return findings;
    // Imports are gathered after the early return, so tests without constructors skip that work.
    // Without a syntax tree the set is empty and a case must name `test_types` in its path.
    const std::set<std::string> imported = file.syntax_tree
                                               ? imported_case_types(rust::syntax::items_of(file.syntax_tree->root()))
                                               : std::set<std::string>{};
    for (const CaseConstructor& constructor : visitor.constructors) {
        if (!constructor.named_struct) {
            add(constructor.line, "test case is not a named struct literal", "RST412",
                "construct a typed local test-case struct instead of a tuple or map");
            continue;
        }
        const std::vector<std::string>& segments = constructor.path_segments;
        // The two checks from here on are independent. `test_types::Parse { .. }` fails this one
        // alone, an unimported `Parse { .. }` fails both, and `ParseTestCase { .. }` passes both
        // once it is imported from test_types.
        if (segments.empty() || !segments.back().ends_with("TestCase"))
            add(constructor.line, "test case constructor does not name a TestCase type", "RST403",
                "construct a *TestCase struct declared in local test_types.rs");
        const bool through_module = std::find(segments.begin(), segments.end(), "test_types") != segments.end();
        // Testing for emptiness first keeps back() from being called on an empty list.
        if (!through_module && (segments.empty() || !imported.contains(segments.back())))
            add(constructor.line, "test case constructor is not owned by local test_types", "RST413",
                "construct the case through the sibling test_types module");
    }
    return findings;
}

}  // namespace quorv::rust_rules
