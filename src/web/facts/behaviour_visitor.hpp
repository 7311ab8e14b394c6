#pragma once
// Included by the extraction alone (see facts_context.hpp).
// The behaviour visitor: calls with their enclosing calls and function,
// string and template literals, mutations of imported state, returned
// objects and functions, and the long-lived resources a module creates
// (workers, observers, sockets, channels, timers, event listeners) with the
// handle a cleanup call could release.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/unicode.hpp"
#include "web/facts/callee_names.hpp"
#include "web/facts/facts_context.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

using namespace syntax;

namespace {

std::string_view trimmed_text(Node n) { return support::unicode::trim_white_space(n.text()); }

// The receiver and each argument's trimmed text, joined by "|"; nothing
// without a receiver or with a spread argument.
std::optional<std::string> listener_key(std::string_view name, const std::vector<Node>& arguments) {
    std::optional<std::string_view> receiver = receiver_of(name);
    if (!receiver) return std::nullopt;
    std::string key(*receiver);
    for (Node argument : arguments) {
        if (argument.is(NodeKind::SpreadElement)) return std::nullopt;
        key += '|';
        key += trimmed_text(argument);
    }
    return key;
}

std::optional<std::string_view> constructed_family(std::string_view constructor) {
    if (constructor == "Worker" || constructor == "SharedWorker") return "worker";
    if (constructor == "WebSocket") return "websocket";
    if (constructor == "ResizeObserver" || constructor == "MutationObserver" || constructor == "IntersectionObserver") {
        return "observer";
    }
    if (constructor == "BroadcastChannel") return "broadcast-channel";
    return std::nullopt;
}

// What a call's last name segment makes it: a cleanup of a handle, or the
// creation of a timer or listener.
enum class CallRole : std::uint8_t {
    None,
    Close,  // close, terminate, disconnect
    ClearTimer,
    RemoveListener,
    SetTimeout,
    SetInterval,
    AddListener,
};

// Most segments are told apart by their length alone.
CallRole call_role(std::string_view last) {
    switch (last.size()) {
        case 5: return last == "close" ? CallRole::Close : CallRole::None;
        case 9: return last == "terminate" ? CallRole::Close : CallRole::None;
        case 10:
            return last == "disconnect"   ? CallRole::Close
                   : last == "setTimeout" ? CallRole::SetTimeout
                                          : CallRole::None;
        case 11: return last == "setInterval" ? CallRole::SetInterval : CallRole::None;
        case 12: return last == "clearTimeout" ? CallRole::ClearTimer : CallRole::None;
        case 13: return last == "clearInterval" ? CallRole::ClearTimer : CallRole::None;
        case 16: return last == "addEventListener" ? CallRole::AddListener : CallRole::None;
        case 19: return last == "removeEventListener" ? CallRole::RemoveListener : CallRole::None;
        default: return CallRole::None;
    }
}

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

class BehaviourVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    BehaviourVisitor(const FactsContext& context, WebModuleFacts& facts) : context_(context), facts_(facts) {
        for (const WebImportFact& import : facts.imports) {
            for (const WebImportBinding& b : import.bindings) imported_names_.insert(b.local_name);
        }
        // The program's own directives are not walked.
        for (const Directive& d : directive_prologue(context.parsed.tree.root()))
            program_directives_.push_back(d.literal.index());
        facts_.calls.reserve(facts_.calls.size() + context.calls.counts().calls);
        facts_.string_literals.reserve(facts_.string_literals.size() + context.calls.counts().literals);
    }

    // Functions and arrows: the name on the function stack while they are walked.
    Walk visit_function_declaration(Node n) override { return push_function(n); }
    Walk visit_generator_function_declaration(Node n) override { return push_function(n); }
    Walk visit_function_expression(Node n) override { return push_function(n); }
    Walk visit_generator_function(Node n) override { return push_function(n); }
    Walk visit_function_signature(Node n) override { return push_function(n); }
    Walk visit_method_definition(Node n) override { return push_function(n); }
    Walk visit_abstract_method_signature(Node n) override { return push_function(n); }
    Walk visit_arrow_function(Node n) override { return push_function(n); }
    void leave_function_declaration(Node) override { function_stack_.pop_back(); }
    void leave_generator_function_declaration(Node) override { function_stack_.pop_back(); }
    void leave_function_expression(Node) override { function_stack_.pop_back(); }
    void leave_generator_function(Node) override { function_stack_.pop_back(); }
    void leave_function_signature(Node) override { function_stack_.pop_back(); }
    void leave_method_definition(Node) override { function_stack_.pop_back(); }
    void leave_abstract_method_signature(Node) override { function_stack_.pop_back(); }
    void leave_arrow_function(Node) override { function_stack_.pop_back(); }

    Walk visit_variable_declarator(Node n) override {
        drop_left(binding_stack_, n);
        Node target = n.child(Field::name);
        binding_stack_.push_back({subtree_end(n), target.is(NodeKind::Identifier)
                                                      ? std::optional<std::string_view>(target.text())
                                                      : std::nullopt});
        return Walk::Children;
    }

    Walk visit_call_expression(Node n) override {
        const FactCall* found = context_.calls.find(n);
        if (!found) return Walk::Children;
        drop_left(binding_stack_, n);
        drop_left(open_calls_, n);
        const CallView* call = &found->view;
        std::string_view name = found->name;
        const CallRole role = call_role(last_segment(name));
        const bool creates =
            role == CallRole::SetTimeout || role == CallRole::SetInterval || role == CallRole::AddListener;
        // the whole argument list only where a binding name is read from it
        std::vector<Node> arguments;
        if (role != CallRole::None) arguments = argument_list(*call);
        WebCallFact& fact = facts_.calls.emplace_back();  // made in place: a call fact is large
        fact.name = facts_.texts.keep(name);
        fact.ancestor_calls = ancestor_calls();
        if (!function_stack_.empty()) fact.function_name = function_stack_.back();
        if (role == CallRole::Close) {
            if (std::optional<std::string_view> receiver = receiver_of(name))
                fact.released_binding_name = facts_.texts.keep(*receiver);
        } else if (role == CallRole::ClearTimer) {
            if (!arguments.empty() && !arguments[0].is(NodeKind::SpreadElement)) {
                fact.released_binding_name = facts_.texts.keep(trimmed_text(arguments[0]));
            }
        } else if (role == CallRole::RemoveListener) {
            if (std::optional<std::string> key = listener_key(name, arguments))
                fact.released_binding_name = facts_.texts.keep(*key);
        }
        fact.location = context_.location(n);
        Node first_argument = call->arguments.is(NodeKind::Arguments) ? call->arguments.first_named_child() : Node();
        fact.function_argument = is_function_expression(first_argument);
        fact.returned_cleanup = !raised_returns_.empty();
        if (creates) {
            WebResourceFact resource;
            resource.family = role == CallRole::SetTimeout    ? "timeout"
                              : role == CallRole::SetInterval ? "interval"
                                                              : "event-listener";
            resource.ancestor_calls = ancestor_calls();
            resource.location = context_.location(n);
            if (role == CallRole::AddListener) {
                resource.binding_name = listener_key(name, arguments);
            } else if (!binding_stack_.empty() && binding_stack_.back().name) {
                resource.binding_name = std::string(*binding_stack_.back().name);
            } else if (std::optional<std::string_view> receiver = receiver_of(name)) {
                resource.binding_name = std::string(*receiver);
            }
            facts_.resources.push_back(std::move(resource));
        }
        open_calls_.push_back({subtree_end(n), fact.name, std::nullopt});
        return Walk::Children;
    }

    Walk visit_new_expression(Node n) override {
        drop_left(binding_stack_, n);
        drop_left(open_calls_, n);
        std::optional<CallView> call = call_view(n);
        std::string scratch;
        std::string_view name = dotted_callee_name(call->callee, scratch);
        if (std::optional<std::string_view> family = constructed_family(last_segment(name))) {
            WebResourceFact resource;
            resource.family = std::string(*family);
            resource.ancestor_calls = ancestor_calls();
            if (!binding_stack_.empty() && binding_stack_.back().name)
                resource.binding_name = std::string(*binding_stack_.back().name);
            resource.location = context_.location(n);
            facts_.resources.push_back(std::move(resource));
        }
        return Walk::Children;
    }

    Walk visit_string(Node n) override {
        if (std::find(program_directives_.begin(), program_directives_.end(), n.index()) != program_directives_.end())
            return Walk::Skip;
        WebStringLiteralFact& fact = facts_.string_literals.emplace_back();
        // A literal without a backslash holds no escape: its value is its text.
        const std::string_view raw = string_raw(n);
        fact.value = facts_.texts.keep(raw.find('\\') == std::string_view::npos ? raw : string_value(n));
        fact.location = context_.location(n);
        fact.is_static = true;
        return Walk::Skip;
    }

    Walk visit_template_string(Node n) override {
        TemplateParts parts = template_parts(n);
        WebStringLiteralFact& fact = facts_.string_literals.emplace_back();
        auto text = [&](const TemplatePiece& piece) {
            return facts_.texts.keep(piece.cooked ? *piece.cooked : piece.raw);
        };
        fact.is_static = parts.expressions.empty();
        if (fact.is_static) {
            fact.value = text(parts.pieces.front());
        } else {
            for (const TemplatePiece& piece : parts.pieces) fact.parts.push_back(text(piece));
            fact.value = fact.parts.front();
        }
        fact.location = context_.location(n);
        return Walk::Children;
    }

    Walk visit_return_statement(Node n) override {
        Node argument = n.first_named_child();
        if (argument.is(NodeKind::Object)) {
            ReturnedObjectFact fact;
            for (Node member : argument.children()) {
                if (!member.is_named() || member.is_comment()) continue;
                ++fact.member_count;
                if (member.is(NodeKind::SpreadElement)) continue;
                fact.member_names.push_back(key_name(member_key(member)));
            }
            if (!function_stack_.empty()) fact.function_name = std::string(function_stack_.back());
            fact.location = context_.location(n);
            facts_.returned_objects.push_back(std::move(fact));
        } else if (is_function_expression(argument)) {
            facts_.returned_functions.push_back({context_.location(n)});
            raised_returns_.push_back(n.index());
        }
        return Walk::Children;
    }
    void leave_return_statement(Node n) override {
        if (!raised_returns_.empty() && raised_returns_.back() == n.index()) raised_returns_.pop_back();
    }

    Walk visit_assignment_expression(Node n) override { return mutation(n.child(Field::left)); }
    Walk visit_augmented_assignment_expression(Node n) override { return mutation(n.child(Field::left)); }
    Walk visit_update_expression(Node n) override { return mutation(n.child(Field::argument)); }

private:
    // The names of the calls around the current node, outermost first: one
    // list per open call, made the first time a call inside it asks (most
    // calls have none inside), of the names the calls' facts keep.
    SharedTextList ancestor_calls() {
        if (open_calls_.empty()) return {};
        OpenCall& innermost = open_calls_.back();
        if (!innermost.inside) {
            innermost.inside = SharedTextList(facts_.texts, open_calls_.size(),
                                              [&](std::size_t i) { return SharedText(open_calls_[i].name); });
        }
        return *innermost.inside;
    }

    static std::uint32_t subtree_end(Node n) { return n.record().subtree_end; }
    template <typename Open>
    static void drop_left(std::vector<Open>& stack, Node at) {
        while (!stack.empty() && stack.back().end <= at.index()) stack.pop_back();
    }

    Walk push_function(Node n) {
        const std::optional<FunctionView>& f = context_.function_at(n);
        std::string_view name;
        if (f && f->name && !f->is_method && !f->is_arrow) {
            name = f->name.text();
        } else {
            const std::string_view* found = context_.function_names.find(n.start());
            name = found ? *found : "<anonymous>";
        }
        function_stack_.push_back(facts_.texts.keep(name));
        return Walk::Children;
    }

    Walk mutation(Node target) {
        if (imported_names_.empty() || !target) return Walk::Children;
        std::string_view text = support::unicode::trim_white_space(target.text());
        std::size_t length = 0;
        while (length < text.size() && is_name_byte(text[length])) ++length;
        std::string_view prefix = text.substr(0, length);
        if (imported_names_.contains(prefix))
            facts_.imported_state_mutations.push_back({std::string(prefix), context_.location(target)});
        return Walk::Children;
    }

    const FactsContext& context_;
    WebModuleFacts& facts_;
    std::unordered_set<std::string_view> imported_names_;  // of the import facts, complete before the walk
    std::vector<std::uint32_t> program_directives_;        // a few at most: asked of every string
    std::vector<std::string_view> function_stack_;         // of the facts' texts
    // The declarators and fact calls around the node walked, innermost last,
    // each with the end of its subtree: those the walk has left are dropped
    // when the stack is next read, where a leaving hook per node would cost
    // the walk a call for every one.
    struct OpenDeclarator {
        std::uint32_t end = 0;
        std::optional<std::string_view> name;  // of the source text
    };
    std::vector<OpenDeclarator> binding_stack_;
    // A fact call's name is of the facts' texts, as its fact holds it; with
    // it the ancestor list of the calls directly inside it.
    struct OpenCall {
        std::uint32_t end = 0;
        std::string_view name;
        std::optional<SharedTextList> inside;
    };
    std::vector<OpenCall> open_calls_;
    // The returns of a function being walked: the calls inside are a returned cleanup.
    std::vector<std::uint32_t> raised_returns_;
};

}  // namespace

}  // namespace quorv::web
