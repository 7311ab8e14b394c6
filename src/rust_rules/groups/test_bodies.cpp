// Every test has one shape: a behaviour-describing name, no branching, a
// table of typed cases run in exactly one place, and assertions against the
// case's expected fields that carry the case's description.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/token_lexer.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

using rust::syntax::TokenStream;
using rust::syntax::TokenTree;
using rust::syntax::TokenTreeKind;

// A macro is matched by the last segment of its path, so `std::assert_eq!` counts as `assert_eq`.
// Macros outside this list add nothing to what check_test_function examines, and a test that
// relies on them alone is reported as having no assertion.
constexpr std::array<std::string_view, 6> assertion_macros{"assert",       "assert_eq",       "assert_ne",
                                                           "debug_assert", "debug_assert_eq", "debug_assert_ne"};

struct BranchConstruct {
    std::string_view text;
    std::uint64_t line = 0;
};

// The line of the keyword, not of a label written before it.
std::uint64_t keyword_line(const Node& construct, std::string_view keyword) {
    for (const Node& child : construct.children())
        if (!child.is_named() && child.kind() == keyword) return child.line();
    return construct.line();
}

// Collects branch constructs in the order the walk meets them; check_branch_free_tests turns each
// one into a finding. A `for` loop is not matched, because running the case table in place needs
// one.
class BranchVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<BranchConstruct> constructs;

    bool visit_node(const Node& node) override {
        if (node.is_kind("if_expression")) {
            constructs.push_back({"an if branch", keyword_line(node, "if")});
        } else if (node.is_kind("loop_expression")) {
            constructs.push_back({"a bare loop", keyword_line(node, "loop")});
        } else if (node.is_kind("match_expression")) {
            constructs.push_back({"a match expression", keyword_line(node, "match")});
        } else if (node.is_kind("while_expression")) {
            constructs.push_back({"a while loop", keyword_line(node, "while")});
        }
        return SyntaxVisitor::visit_node(node);
    }
};

std::string_view last_segment_text(const Node& path) {
    const std::vector<PathSegment> segments = path_segments(path);
    // The returned view outlives the local segment list, so it has to refer to the parsed source
    // and not to a segment object. An empty view stands for a path without segments and matches
    // none of the names it is compared with.
    return segments.empty() ? std::string_view{} : segments.back().text();
}

class TestBodyVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<CaseLoop> case_loops;
    // Holds one stream per recognised assertion that has a token tree. A stream may be empty: the
    // size of the vector tells whether the test asserts at all, the contents tell which fields it
    // mentions.
    std::vector<TokenStream> assertion_tokens;
    std::uint64_t run_cases_calls = 0;

    bool visit_node(const Node& node) override {
        if (node.is_kind("for_expression")) case_loops.push_back(case_loop_of(node));
        return SyntaxVisitor::visit_node(node);
    }
    bool visit_macro_invocation(const rust::syntax::MacroInvocation& invocation) override {
        const std::string_view name = last_segment_text(invocation.path);
        if (std::find(assertion_macros.begin(), assertion_macros.end(), name) == assertion_macros.end()) return true;
        if (!invocation.tokens) return true;
        // The token text should lex to one delimited group, such as `(a, b)`, whose inner stream
        // is kept. Any other result is stored as an empty stream, so the test still counts as
        // having an assertion but gets no credit for mentioning a field.
        auto lexed = rust::syntax::lex_token_trees(invocation.tokens.text());
        if (lexed && lexed->size() == 1 && lexed->front().kind == TokenTreeKind::Group)
            assertion_tokens.push_back(std::move(lexed->front().stream));
        else
            assertion_tokens.emplace_back();
        return true;
    }
    bool visit_call(const rust::syntax::Call& call) override {
        // Matching the last segment accepts both `run_cases(..)` and `_helpers::run_cases(..)`.
        // Calls are counted and not just flagged, because two calls mean two execution paths,
        // which check_test_function reports.
        if (is_path_node(call.callee) && last_segment_text(call.callee) == "run_cases") ++run_cases_calls;
        return true;
    }
};

enum class MemberMatch : bool { Prefix, Exact };

// `x.name`, `self.name` or `x.name()` anywhere in the stream, groups included.
bool tokens_reference_member(const TokenStream& tokens, std::string_view name, MemberMatch mode) {
    // An explicit stack of streams replaces recursion into groups. The pointers refer into
    // `tokens`, which must therefore stay unchanged during the scan.
    std::vector<const TokenStream*> pending{&tokens};
    while (!pending.empty()) {
        const TokenStream& stream = *pending.back();
        pending.pop_back();
        // Looks at three adjacent tokens at a time. Adding 2 to the index, instead of subtracting
        // 2 from the unsigned size, keeps streams of fewer than three tokens from wrapping to a
        // huge bound.
        for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
            const TokenTree& member = stream[i + 2];
            if (stream[i].kind != TokenTreeKind::Identifier || !stream[i + 1].is_punctuation('.') ||
                member.kind != TokenTreeKind::Identifier)
                continue;
            // For `test_case.expected_len`, Prefix with `expected_` matches, while Exact with
            // `expected_` would not.
            if (mode == MemberMatch::Prefix ? member.text.starts_with(name) : member.text == name) return true;
        }
        // Groups are pushed last to first, so the stack hands them back in source order.
        for (auto tree = stream.rbegin(); tree != stream.rend(); ++tree)
            if (tree->kind == TokenTreeKind::Group) pending.push_back(&tree->stream);
    }
    return false;
}

bool any_references(const std::vector<TokenStream>& streams, std::string_view name, MemberMatch mode) {
    return std::any_of(streams.begin(), streams.end(),
                       [&](const TokenStream& tokens) { return tokens_reference_member(tokens, name, mode); });
}

bool follows_naming_contract(std::string_view name) {
    return name.size() >= 6 && name.starts_with("given_") && name.find("_when_") != std::string_view::npos &&
           name.find("_then_") != std::string_view::npos;
}

// Findings are appended in a fixed order: name, branches, case table, assertions, execution paths.
// A function without a body still passes through all of these steps, and since there is nothing to
// walk it is reported for a missing binding, missing assertions and zero execution paths.
void check_test_function(const rust::RustSourceFile& file, const Item& function, Findings& findings) {
    const std::string& path = file.path;
    const std::uint64_t line = name_line(function);
    const std::string name(function.name().text());
    auto add = [&](std::uint64_t at, std::string message, std::string_view code, std::string_view remediation) {
        findings.push_back(rust::new_rust_finding(at, std::move(message), code, path, remediation));
    };
    if (!follows_naming_contract(name))
        add(line, fmt::format("test name {} does not follow the naming contract", name), "RST302",
            "use given_<state>_when_<action>_then_<outcome>");
    const Node body = function.node().field("body");
    Findings branches = check_branch_free_tests(file, body);
    support::append_moved(findings, std::move(branches));
    TestBodyVisitor visitor;
    if (body) rust::syntax::walk(body, visitor);
    Findings cases = check_test_case_parametrization(file, function);
    support::append_moved(findings, std::move(cases));
    if (visitor.assertion_tokens.empty()) {
        add(line, "test contains no assertion against an expected_ field", "RST404",
            "assert the observed behavior against test_case.expected_*");
    } else {
        // One reference in one assertion is enough for the whole test. `assert_eq!(got,
        // test_case.expected_len, "{}", test_case.description)` satisfies this check and the
        // description check below.
        if (!any_references(visitor.assertion_tokens, "expected_", MemberMatch::Prefix))
            add(line, "assertions never reference an expected_ field", "RST404",
                "assert against test_case.expected_* outcomes");
        if (!any_references(visitor.assertion_tokens, "description", MemberMatch::Exact)) {
            add(line, "assertion messages never include the case description", "RST407",
                "add \"{}\", test_case.description to each assertion");
            add(line, "case identity does not come from test_case.description", "RST414",
                "include test_case.description in assertion failure messages");
        }
    }
    // Loops over something other than test_cases do not count. One loop over test_cases plus one
    // run_cases call gives 2 and is reported, as is a total of 0.
    const std::uint64_t executors =
        static_cast<std::uint64_t>(std::count_if(visitor.case_loops.begin(), visitor.case_loops.end(),
                                                 [](const CaseLoop& loop) { return loop.iterates_test_cases; })) +
        visitor.run_cases_calls;
    if (executors != 1)
        add(line, fmt::format("test executes its cases through {} paths", executors), "RST420",
            "use exactly one for test_case loop or one _helpers::run_cases call");
}

}  // namespace

Findings check_branch_free_tests(const rust::RustSourceFile& file, const Node& body) {
    Findings findings;
    if (!body) return findings;
    BranchVisitor visitor;
    rust::syntax::walk(body, visitor);
    for (const BranchConstruct& construct : visitor.constructs)
        findings.push_back(
            rust::new_rust_finding(construct.line, fmt::format("test code contains {}", construct.text), "RST104",
                                   file.path, "keep tests and their helpers branch-free; split variants into cases"));
    return findings;
}

// In a helpers file each function is checked for branches alone, since helpers have no case table
// of their own. In a test module the full set of checks applies, but just to functions recognised
// as tests.
Findings check_test_bodies(const FileGroupInput& input) {
    Findings findings;
    if (!input.file.syntax_tree) return findings;
    const bool helpers = input.kind == RustFileKind::test_helpers_file;
    if (!helpers && input.kind != RustFileKind::test_module) return findings;
    for (const Item& item : rust::syntax::items_of(input.file.syntax_tree->root())) {
        if (item.kind() != ItemKind::Function) continue;
        if (helpers) {
            Findings branches = check_branch_free_tests(input.file, item.node().field("body"));
            support::append_moved(findings, std::move(branches));
        } else if (is_test_function(item)) {
            check_test_function(input.file, item, findings);
        }
    }
    return findings;
}

}  // namespace quorv::rust_rules
