/*
 * Reduces a parsed Svelte markup tree to the facts about its scripts and markup, or to one problem
 * with a byte range. outline_component drives the work: each step reads the same const tree, and
 * the first step to fail ends the run, its MarkupProblem passed up through std::expected. So when
 * a text has several problems, the order of the steps decides which is reported, not only their
 * place in the text. The script list is the one piece of data handed between steps: it is gathered
 * from the root's children, sorted in place by the context check, then moved into the outline.
 */
#include "web/svelte/component_outline.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "support/unicode.hpp"

namespace quorv::web::svelte {

namespace {

using Outcome = std::expected<void, MarkupProblem>;

// Clamps the node's range so that start <= end <= text length holds for any node. In a text of 10
// bytes, a node at 12..15 gives 10..10.
MarkupProblem problem_over(const MarkupTree& tree, std::string message, NodeId node) {
    std::size_t length = tree.text().size();
    std::size_t start = std::min(length, tree.node(node).start);
    std::size_t end = std::min(length, std::max(start, tree.node(node).end));
    return MarkupProblem{std::move(message), start, end};
}

// The range is empty: it marks a position, at most the end of the text.
MarkupProblem problem_at(const MarkupTree& tree, std::string message, std::size_t at) {
    at = std::min(at, tree.text().size());
    return MarkupProblem{std::move(message), at, at};
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Folds A to Z only; other bytes must match exactly. The sizes are compared first because
// std::equal takes no end for `b` and would read past a shorter one.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

Outcome check_snippet_names(const MarkupTree& tree) {
    Outcome outcome;
    walk_pre_order(tree, [&](NodeId id) {
        if (tree.node(id).kind != NodeKind::SnippetBlock) return true;
        // A missing name becomes an empty view, and all_of is true for an empty range, so missing
        // and blank names fail alike.
        NodeId name = tree.child_by_field(id, Field::Name);
        std::string_view text = name == kNoNode ? std::string_view{} : tree.node_text(name);
        if (std::all_of(text.begin(), text.end(), is_ascii_space)) {
            outcome = std::unexpected(problem_at(tree, "snippet name is required", tree.node(id).start));
            return false;
        }
        return true;
    });
    return outcome;
}

bool is_recovery_kind(std::string_view kind) {
    static constexpr std::array<std::string_view, 8> kRecoveryKinds = {
        "orphan_branch",
        "malformed_block",
        "erroneous_end_tag",
        "erroneous_end_tag_name",
        "attribute_expected_equals_tail",
        "incomplete_attribute_expression",
        "tag_missing_whitespace_trailing",
        "attribute_sequence_recovery_tail",
    };
    return std::find(kRecoveryKinds.begin(), kRecoveryKinds.end(), kind) != kRecoveryKinds.end();
}

// Gathers every invalid node before choosing, because the walk's order is not the order of report:
// the least start wins, then the least end, then the kind. Of an outer node at 5..20 and an inner
// one at 5..9, the inner is reported although a pre-order walk meets the outer first.
Outcome check_structure(const MarkupTree& tree) {
    std::vector<NodeId> invalid;
    walk_pre_order(tree, [&](NodeId id) {
        if (tree.is_error(id) || tree.is_missing(id) || is_recovery_kind(tree.kind(id))) invalid.push_back(id);
        return true;
    });
    // min_element returns the end iterator for an empty list, which must not be dereferenced
    // below.
    if (invalid.empty()) return {};
    auto key = [&](NodeId id) { return std::tuple(tree.node(id).start, tree.node(id).end, tree.kind(id)); };
    NodeId first =
        *std::min_element(invalid.begin(), invalid.end(), [&](NodeId a, NodeId b) { return key(a) < key(b); });
    return std::unexpected(problem_over(tree, "invalid Svelte structure: " + std::string(tree.kind(first)), first));
}

// Looks at the root's children only. Comments, scripts, styles and blank text do not count; an
// element without a readable tag name is judged by its text like any other node.
bool has_component_markup(const MarkupTree& tree) {
    for (NodeId child : tree.children(tree.root())) {
        NodeKind kind = tree.node(child).kind;
        if (kind == NodeKind::Comment) continue;
        if (kind == NodeKind::Element) {
            auto tag = element_tag_name(tree, child);
            if (tag && (ascii_iequal(tag->second, "script") || ascii_iequal(tag->second, "style"))) continue;
        }
        if (!support::unicode::trim_white_space(tree.node_text(child)).empty()) return true;
    }
    return false;
}

// An attribute value as a plain word: white space, then quotes, trimmed off.
std::optional<std::string_view> attribute_word(const MarkupTree& tree, NodeId attribute) {
    NodeId value = tree.child_by_field(attribute, Field::Value);
    // No value is kept apart from an empty word: script_context accepts a bare `module` by this
    // difference.
    if (value == kNoNode) return std::nullopt;
    // White space is trimmed before the quotes, so space inside the quotes stays: a quoted ` ts `
    // does not equal `ts`.
    std::string_view text = support::unicode::trim_white_space(tree.node_text(value));
    while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
    return text;
}

std::string_view attribute_name(const MarkupTree& tree, NodeId attribute) {
    NodeId name = tree.child_by_field(attribute, Field::Name);
    return name == kNoNode ? std::string_view{} : tree.node_text(name);
}

// Module context is written as a bare `module` or as `context` with the value `module`; with
// neither attribute the script is an Instance one.
std::expected<ScriptContext, MarkupProblem> script_context(const MarkupTree& tree, NodeId start_tag) {
    std::optional<ScriptContext> accepted;
    for (NodeId child : tree.children(start_tag)) {
        if (tree.node(child).kind != NodeKind::Attribute) continue;
        std::string_view name = attribute_name(tree, child);
        if (name != "module" && name != "context") continue;
        // Tested before the value is read, so a second context attribute is a duplicate whatever
        // its value, even when both ask for Module.
        if (accepted) return std::unexpected(problem_over(tree, "duplicate script context attribute", child));
        std::optional<std::string_view> value = attribute_word(tree, child);
        // An empty optional never equals "module", so a bare `context` is rejected.
        bool module = name == "module" ? !value.has_value() : value == "module";
        if (!module) return std::unexpected(problem_over(tree, "invalid script context attribute", child));
        accepted = ScriptContext::Module;
    }
    return accepted.value_or(ScriptContext::Instance);
}

bool script_is_typescript(const MarkupTree& tree, NodeId start_tag) {
    for (NodeId child : tree.children(start_tag)) {
        if (tree.node(child).kind == NodeKind::Attribute && attribute_name(tree, child) == "lang" &&
            attribute_word(tree, child) == "ts") {
            return true;
        }
    }
    return false;
}

// Returns the scripts in the order of the root's children, stopping at the first problem among
// styles and scripts. Styles are only counted.
std::expected<std::vector<ScriptOutline>, MarkupProblem> top_level_scripts(const MarkupTree& tree) {
    std::vector<ScriptOutline> scripts;
    bool style_seen = false;
    for (NodeId child : tree.children(tree.root())) {
        if (tree.node(child).kind != NodeKind::Element) continue;
        auto tag = element_tag_name(tree, child);
        if (!tag) continue;
        if (tag->second == "style") {
            if (style_seen)
                return std::unexpected(problem_at(tree, "duplicate top-level style", tree.node(child).start));
            style_seen = true;
            continue;
        }
        if (tag->second != "script") continue;
        // The end tag is required because its start bounds the content when there is no raw text.
        NodeId end_tag = tree.first_child_of_kind(child, NodeKind::EndTag);
        if (end_tag == kNoNode)
            return std::unexpected(problem_over(tree, "script element is missing an end tag", child));
        NodeId raw = tree.first_child_of_kind(child, NodeKind::RawText);
        ScriptOutline script{.element_start = tree.node(child).start};
        // Without raw text the content is the gap between the tags: a start tag at 0..8 and an end
        // tag at 8..17 give the empty range 8..8.
        script.content_start = raw != kNoNode ? tree.node(raw).start : tree.node(tag->first).end;
        script.content_end = raw != kNoNode ? tree.node(raw).end : tree.node(end_tag).start;
        auto context = script_context(tree, tag->first);
        if (!context) return std::unexpected(std::move(context.error()));
        script.context = *context;
        script.typescript = script_is_typescript(tree, tag->first);
        scripts.push_back(script);
    }
    return scripts;
}

// Sorting first makes the later script the one reported as the duplicate. The caller's vector is
// left sorted, which gives the outline its order.
Outcome check_one_script_per_context(const MarkupTree& tree, std::vector<ScriptOutline>& scripts) {
    std::stable_sort(scripts.begin(), scripts.end(),
                     [](const ScriptOutline& a, const ScriptOutline& b) { return a.element_start < b.element_start; });
    // Indexed by the value of ScriptContext, 0 or 1; a further context needs a larger array.
    std::array<bool, 2> seen{};
    for (const ScriptOutline& script : scripts) {
        bool& context_seen = seen[static_cast<std::size_t>(script.context)];
        if (context_seen) {
            return std::unexpected(problem_at(
                tree, "duplicate " + std::string(context_text(script.context)) + " script", script.element_start));
        }
        context_seen = true;
    }
    return {};
}

}  // namespace

std::string_view context_text(ScriptContext context) {
    return context == ScriptContext::Module ? "Module" : "Instance";
}

// The start tag's id comes back with the name so that callers can read its attributes and its end
// without a second search.
std::optional<std::pair<NodeId, std::string_view>> element_tag_name(const MarkupTree& tree, NodeId element) {
    NodeId start_tag = tree.first_child_of_kind(element, NodeKind::StartTag);
    if (start_tag == kNoNode) return std::nullopt;
    NodeId name = tree.first_child_of_kind(start_tag, NodeKind::TagName);
    if (name == kNoNode) return std::nullopt;
    return std::pair{start_tag, tree.node_text(name)};
}

std::expected<ComponentOutline, MarkupProblem> outline_component(const MarkupTree& tree) {
    if (auto ok = check_snippet_names(tree); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = check_structure(tree); !ok) return std::unexpected(std::move(ok.error()));
    ComponentOutline outline;
    outline.has_component_markup = has_component_markup(tree);
    auto scripts = top_level_scripts(tree);
    if (!scripts) return std::unexpected(std::move(scripts.error()));
    if (auto ok = check_one_script_per_context(tree, *scripts); !ok) return std::unexpected(std::move(ok.error()));
    outline.scripts = std::move(*scripts);
    return outline;
}

}  // namespace quorv::web::svelte
