/*
 * Gathers facts about tests and JSON reads during the walk over one syntax tree. One visitor
 * recognises calls such as `it.each(rows)(title, callback)`, records how the rows, the case type
 * and the callback are written, and looks the case type up among the collected models. The other
 * traces values from `.json()` calls through variable names to the type assertions and `parse`
 * calls that receive them, and picks up test titles on the way. Both append to the same
 * WebModuleFacts. The model look-up and the list of JSON reads are made in leave_program, so the
 * walk has to run to its end.
 */
#pragma once
// Included by the extraction alone (see facts_context.hpp).
// The test-case visitor (parameterized tests) and the JSON and test-title
// visitor (test titles, reads of .json() bodies).

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/facts/callee_names.hpp"
#include "web/facts/facts_context.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

using namespace syntax;

namespace {

// Parentheses, `as`, `satisfies` and non-null assertions removed.
Node strip_case_wrappers(Node n) {
    // Wrappers nest in any order, so one is peeled per turn until something else is reached: `([a]
    // as Row[])!` loses the non-null assertion, the parentheses and the `as`, and gives the array.
    for (;;) {
        if (n.is(NodeKind::ParenthesizedExpression) || n.is(NodeKind::AsExpression) ||
            n.is(NodeKind::SatisfiesExpression) || n.is(NodeKind::NonNullExpression)) {
            n = wrapped_expression(n);
            continue;
        }
        return n;
    }
}

// Reduces the written type of a case list to the name of one element, to be compared with model
// names. "readonly Row[]" loses the 9 characters of "readonly ", then "[]", and gives "Row". Other
// forms, such as `Array<Row>`, are kept as written.
std::string normalised_case_type(std::string_view text) {
    auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) {
            t.remove_prefix(1);
        }
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) {
            t.remove_suffix(1);
        }
        return t;
    };
    text = trim(text);
    if (text.starts_with("readonly ")) text.remove_prefix(9);
    while (text.ends_with("[]")) text.remove_suffix(2);
    // Trimmed a second time because removing the brackets can bare a space: "Row []" has become
    // "Row ".
    return std::string(trim(text));
}

struct CallbackFlags {
    bool calls_expect = false;
    bool reads_expected = false;
    bool branches = false;
    bool mutates_case = false;
};

// One callback body, without entering nested function expressions.
CallbackFlags scan_callback(Node body, const std::optional<std::string>& parameter) {
    // Nodes lie in one array with each parent before its descendants, so the body is the index
    // range up to its `subtree_end`, and a subtree is skipped by jumping to its own end.
    CallbackFlags flags;
    const std::vector<NodeRecord>& records = body.tree()->nodes;
    std::uint32_t end = records[body.index()].subtree_end;
    for (std::uint32_t i = body.index(); i < end;) {
        if (records[i].kind == NodeKind::Token) {  // most records; none sets a flag
            ++i;
            continue;
        }
        Node n(body.tree(), i);
        // The body itself is exempt: in `row => () => check(row)` it is a function expression, and
        // without the index test the whole scan would be skipped.
        if (i != body.index() && is_function_expression(n)) {
            i = records[i].subtree_end;
            continue;
        }
        switch (n.kind()) {
            case NodeKind::CallExpression:
                if (std::optional<CallView> call = fact_call(n); call && dotted_callee_name(call->callee) == "expect")
                    flags.calls_expect = true;
                break;
            case NodeKind::MemberExpression:
                // The object has to be the parameter itself: for `row`, `row.expectedTotal`
                // counts, while `row.input.expected` does not, its object being `row.input`.
                // Without a named parameter this flag and `mutates_case` stay false.
                if (parameter && dotted_callee_name(n.child(Field::object)) == *parameter &&
                    n.child(Field::property).text().starts_with("expected")) {
                    flags.reads_expected = true;
                }
                break;
            case NodeKind::IfStatement:
            case NodeKind::SwitchStatement:
            case NodeKind::TernaryExpression: flags.branches = true; break;
            case NodeKind::AssignmentExpression:
            case NodeKind::AugmentedAssignmentExpression:
            case NodeKind::UpdateExpression: {
                // An update such as `row.count++` keeps its target in another field than the two
                // assignment kinds do.
                Node target = n.child(n.is(NodeKind::UpdateExpression) ? Field::argument : Field::left);
                // The dot is part of the compared prefix, so with a parameter `row` an assignment
                // to `rows.total` is not taken for a change of the case.
                if (parameter && target.text().starts_with(*parameter + ".")) flags.mutates_case = true;
                break;
            }
            default: break;
        }
        ++i;
    }
    return flags;
}

class TestCaseVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    TestCaseVisitor(const FactsContext& context, WebModuleFacts& facts)
        : context_(context), facts_(facts), first_case_(facts.test_cases.size()) {}

    // A case type may be a model declared further down: the models are
    // complete once the walk, which finds the nested ones, is over.
    void leave_program(Node) override {
        for (std::size_t k = first_case_; k < facts_.test_cases.size(); ++k) read_case_model(facts_.test_cases[k]);
    }

    // In `it.each(rows)("adds", fn)` the callee of the outer call is itself a call, and that inner
    // one bears the name. Visiting `it.each(rows)` alone records nothing, as its callee is no
    // call, so each test gives one fact. Children are walked whatever the outcome.
    Walk visit_call_expression(Node outer) override {
        const FactCall* outer_call = context_.calls.find(outer);
        if (!outer_call) return Walk::Children;
        const FactCall* inner_call = context_.calls.find(outer_call->view.callee);
        if (!inner_call) return Walk::Children;
        if (inner_call->name != "it.each" && inner_call->name != "test.each") return Walk::Children;
        facts_.test_cases.push_back(build(outer_call->view, inner_call->view));
        return Walk::Children;
    }

private:
    WebTestCaseFact build(const CallView& outer, const CallView& inner) {
        WebTestCaseFact fact;
        fact.location = context_.location(outer.node);
        std::vector<Node> inner_arguments = argument_list(inner);
        // A leading spread hides which expression is the case list, so it is treated like a
        // missing argument: the node stays empty and no inline cases are recorded.
        Node first =
            inner_arguments.empty() || inner_arguments[0].is(NodeKind::SpreadElement) ? Node() : inner_arguments[0];
        Node cases = strip_case_wrappers(first);
        // An explicit type argument wins over `satisfies`. The latter is looked for on `first`,
        // not on `cases`, because stripping the wrappers has already removed it there.
        if (inner.type_arguments) {
            Node type = inner.type_arguments.first_named_child();
            if (type) fact.case_type_name = normalised_case_type(type.text());
        } else if (first.is(NodeKind::SatisfiesExpression)) {
            Node type;
            for (Node c : first.children()) {
                if (c.is_named() && !c.is_comment()) type = c;  // the type comes last
            }
            fact.case_type_name = normalised_case_type(type.text());
        }
        fact.has_case_type = fact.case_type_name.has_value();
        std::vector<Node> outer_arguments = argument_list(outer);
        // Only a function written in place as the second argument is examined; for a function
        // passed by name the callback fields are left untouched.
        if (outer_arguments.size() >= 2 && is_function_expression(outer_arguments[1])) {
            std::optional<FunctionView> callback = function_view(outer_arguments[1]);
            std::vector<ParameterView> parameters = parameters_of(*callback);
            // A destructured parameter, as in `({ input, expected }) => ...`, has no single name,
            // so `callback_parameter` stays unset and the scan cannot tell reads or changes of the
            // case.
            if (!parameters.empty() && parameters[0].pattern.is(NodeKind::Identifier)) {
                fact.callback_parameter = std::string(parameters[0].pattern.text());
            }
            if (callback->body) {
                CallbackFlags flags = scan_callback(callback->body, fact.callback_parameter);
                fact.body_calls_expect = flags.calls_expect;
                fact.body_reads_expected = flags.reads_expected;
                fact.body_branches = flags.branches;
                fact.body_mutates_case = flags.mutates_case;
            }
        }
        fact.title_uses_description =
            !outer_arguments.empty() && outer_arguments[0].text().find("$description") != std::string_view::npos;
        if (cases.is(NodeKind::Array)) {
            fact.has_inline_cases = true;
            // Starts true and is cleared by the first element that is no object. An empty array
            // therefore keeps it true, with `cases_nonempty` false: the two have to be read
            // together.
            fact.cases_all_objects = true;
            std::uint32_t count = 0;
            Node previous_token;
            for (Node element : cases.children()) {
                if (element.is_token(",") && (previous_token.is_token(",") || previous_token.is_token("["))) {
                    fact.cases_all_objects = false;  // a hole
                }
                if (!element.is_comment()) previous_token = element;
                if (!element.is_named() || element.is_comment()) continue;
                ++count;
                // Elements are unwrapped as well, so `{ input: 1 } as Row` is an object. A spread
                // element adds to the count but is not one.
                if (!strip_case_wrappers(element).is(NodeKind::Object)) fact.cases_all_objects = false;
            }
            fact.cases_nonempty = count > 0;
        }
        return fact;
    }

    // The first model with the name decides; later ones of the same name are not looked at. A
    // model without properties is never reported as read-only.
    void read_case_model(WebTestCaseFact& fact) const {
        if (!fact.case_type_name) return;
        for (const WebModelFact& model : facts_.models) {
            if (model.name != *fact.case_type_name) continue;
            fact.case_model_found = true;
            fact.case_model_readonly = !model.property_names.empty() && model.readonly_properties;
            for (const std::string& p : model.property_names) {
                if (p == "description") fact.case_model_has_description = true;
                if (p.starts_with("expected")) fact.case_model_has_expected = true;
            }
            break;
        }
    }

    const FactsContext& context_;
    WebModuleFacts& facts_;
    std::size_t first_case_;  // the cases before it are not this walk's
};

// JSON sources: the .json() calls a value may come from, by call start.
struct JsonSource {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // Only the start is compared, so a set keeps one source per offset, the first one inserted.
    friend bool operator<(const JsonSource& a, const JsonSource& b) { return a.start < b.start; }
};
using JsonSources = std::set<JsonSource>;

// What is known of the `.json()` call starting at the key in `reads_`. The flags only ever go from
// false to true, since one body may be used in several places.
struct JsonRead {
    std::uint32_t end = 0;
    bool asserted = false;
    bool decoded = false;
};

// For `const body = await res.json(); use(body as User);` the declarator stores the call under
// `body`, and the visit of the call creates its read. The assertion then finds `body` in the
// scopes and marks that same read as asserted. Names become known in walk order, so a use met
// before its declarator finds no source.
class JsonAndTitleVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    JsonAndTitleVisitor(const FactsContext& context, WebModuleFacts& facts)
        : context_(context), facts_(facts), json_words_(json_words(context.text())) {
        // The module's own scope, made even when no sources are possible. It is never popped, so
        // `scopes_.back()` is valid outside functions too.
        scopes_.emplace_back();
    }

    // Scopes follow functions, not blocks. Every kind entered here needs its matching leave hook
    // below, or the stack no longer fits the function being walked.
    Walk visit_function_declaration(Node) override { return push_scope(); }
    Walk visit_generator_function_declaration(Node) override { return push_scope(); }
    Walk visit_function_expression(Node) override { return push_scope(); }
    Walk visit_generator_function(Node) override { return push_scope(); }
    Walk visit_function_signature(Node) override { return push_scope(); }
    Walk visit_method_definition(Node) override { return push_scope(); }
    Walk visit_arrow_function(Node) override { return push_scope(); }
    void leave_function_declaration(Node) override { pop_scope(); }
    void leave_generator_function_declaration(Node) override { pop_scope(); }
    void leave_function_expression(Node) override { pop_scope(); }
    void leave_generator_function(Node) override { pop_scope(); }
    void leave_function_signature(Node) override { pop_scope(); }
    void leave_method_definition(Node) override { pop_scope(); }
    void leave_arrow_function(Node) override { pop_scope(); }

    Walk visit_variable_declarator(Node n) override {
        if (!sources_possible()) return Walk::Children;
        const DeclaratorView& d = context_.declarator_at(n);
        if (d.target.is(NodeKind::Identifier) && d.initializer) {
            JsonSources sources = collect(d.initializer);
            if (!sources.empty()) {
                // Stored before the initializer's children are walked. A second declarator of the
                // name in the same scope replaces the earlier sources.
                scopes_.back()[std::string(d.target.text())] = std::move(sources);
                names_held_ = true;
            }
        }
        return Walk::Children;
    }

    Walk visit_call_expression(Node n) override {
        const FactCall* found = context_.calls.find(n);
        if (!found) return Walk::Children;
        const CallView* call = &found->view;
        std::string_view name = found->name;
        if (name.ends_with(".json")) {
            // An assertion around the call is visited before the call, so in `(await res.json())
            // as User` the read already exists with `asserted` set. `try_emplace` leaves it alone,
            // where an assignment would clear the flag.
            reads_.try_emplace(n.start(), JsonRead{n.end(), false, false});
        } else if (sources_possible() && (name.ends_with(".parse") || name.ends_with(".safeParse")) &&
                   name != "JSON.parse" && name != "Date.parse") {
            // `UserSchema.parse(body)` marks every source found in its arguments as decoded.
            // `JSON.parse` and `Date.parse` share the suffix but check no shape, hence their
            // exclusion.
            for (Node argument : argument_list(*call)) {
                if (argument.is(NodeKind::SpreadElement)) continue;
                for (const JsonSource& s : collect(argument))
                    reads_.try_emplace(s.start, JsonRead{s.end}).first->second.decoded = true;
            }
        } else if (name == "it" || name == "test") {
            add_title(*call, n);
        }
        return Walk::Children;
    }

    Walk visit_as_expression(Node n) override { return asserted(n); }
    Walk visit_type_assertion(Node n) override { return asserted(n); }

    // The reads are known once the whole program is walked.
    void leave_program(Node) override {
        // The map is ordered by start offset, so the reads are listed in text order, whatever
        // order they were found in.
        for (const auto& [start, read] : reads_) {
            facts_.json_reads.push_back({context_.lines.location(start, read.end), read.asserted, read.decoded});
        }
    }

private:
    void add_title(const CallView& call, Node n) {
        std::vector<Node> arguments = argument_list(call);
        // Only a plain string gives a title; a template or a name adds nothing. The location
        // recorded is that of the whole call.
        if (!arguments.empty() && arguments[0].is(NodeKind::String)) {
            facts_.test_titles.push_back({string_value(arguments[0]), context_.location(n)});
        }
    }

    // The scopes hold names of sources: without sources there are none to keep.
    Walk push_scope() {
        // The condition rests on a constant member, so it has the same answer in `pop_scope` and
        // pushes and pops stay paired.
        if (sources_possible()) scopes_.emplace_back();
        return Walk::Children;
    }
    void pop_scope() {
        if (sources_possible()) scopes_.pop_back();
    }

    Walk asserted(Node n) {
        // The whole operand is searched, not just its outermost node, so `(await res.json()).items
        // as Item[]` marks the read too.
        for (const JsonSource& s : collect(wrapped_expression(n))) {
            reads_.try_emplace(s.start, JsonRead{s.end}).first->second.asserted = true;
        }
        return Walk::Children;
    }

    // The JSON sources of one expression, without entering function expressions.
    JsonSources collect(Node expression) const {
        JsonSources sources;
        if (!expression || !sources_possible()) return sources;
        // As for the whole text: where no name holds sources, an expression
        // that never says "json" has none.
        if (!names_held_ && !says_json(expression)) return sources;
        const std::vector<NodeRecord>& records = expression.tree()->nodes;
        std::uint32_t end = records[expression.index()].subtree_end;
        for (std::uint32_t i = expression.index(); i < end;) {
            const NodeKind kind = records[i].kind;
            if (kind == NodeKind::Token) {  // most records; none is a source
                ++i;
                continue;
            }
            // Unlike in `scan_callback`, the starting node is not exempt: `const load = () =>
            // res.json()` gives `load` no sources, because it holds a function and not a body.
            if (is_function_expression_kind(kind)) {
                i = records[i].subtree_end;
                continue;
            }
            Node n(expression.tree(), i);
            const FactCall* call = kind == NodeKind::CallExpression ? context_.calls.find(n) : nullptr;
            if (call && call->name.ends_with(".json")) {
                sources.insert({n.start(), n.end()});
            } else if (names_held_ && (kind == NodeKind::Identifier || kind == NodeKind::ShorthandPropertyIdentifier)) {
                // Searched from the innermost scope outwards, stopping at the first that holds the
                // name, so an inner source hides an outer one. The sources are copied on, which
                // lets `const user = body` carry those of `body` to `user`.
                for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
                    auto found = scope->find(n.text());
                    if (found == scope->end()) continue;
                    sources.insert(found->second.begin(), found->second.end());
                    break;
                }
            }
            ++i;
        }
        return sources;
    }

    // Where the text says "json", in order.
    static std::vector<std::uint32_t> json_words(std::string_view text) {
        // Filled in ascending order, which the binary search in `says_json` relies on.
        std::vector<std::uint32_t> starts;
        for (std::size_t at = text.find("json"); at != std::string_view::npos; at = text.find("json", at + 1))
            starts.push_back(static_cast<std::uint32_t>(at));
        return starts;
    }
    // Whether the node's text says "json": asked of initializers, which may
    // hold most of the module, by a search of the places rather than the text.
    bool says_json(Node n) const {
        auto first = std::lower_bound(json_words_.begin(), json_words_.end(), n.start());
        // The 4 is the length of "json": the word has to end inside the node. At offset 10 it fits
        // a node from 8 to 14, but not one from 8 to 13. If the first word from the start does not
        // fit, no later one can.
        return first != json_words_.end() && *first + 4 <= n.end();
    }

    // Scopes are asked by the names' views, without a string made per identifier.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using Scope = std::unordered_map<std::string, JsonSources, NameHash, std::equal_to<>>;

    // Every source is a call whose dotted name ends in ".json", and a dotted
    // name is made of pieces of the source: a text that never says "json"
    // has none, and its expressions need no scan.
    bool sources_possible() const { return !json_words_.empty(); }

    const FactsContext& context_;
    WebModuleFacts& facts_;
    std::vector<Scope> scopes_;
    const std::vector<std::uint32_t> json_words_;
    // Not reset when a scope is popped; a stale true costs look-ups but changes no result.
    bool names_held_ = false;  // until a name holds sources, no identifier needs looking up
    std::map<std::uint32_t, JsonRead> reads_;
};

}  // namespace

}  // namespace quorv::web
