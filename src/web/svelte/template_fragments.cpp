/*
 * Checks the script fragments of the markup by setting each between a fixed prefix and suffix,
 * parsing the result and comparing byte offsets in the syntax tree. parse_snippet_parts walks the
 * markup tree and hands each slot to parse_expression_snippet, which builds and parses the module
 * and asks fragment_fills_its_slot whether the fragment kept to its place. Errors travel back from
 * module offsets to fragment offsets in into_fragment, then to component offsets in move_error.
 * The offsets tested depend on the exact wrapper strings, so the two must change together.
 */
#include "web/svelte/template_fragments.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "web/syntax/parse.hpp"

namespace quorv::web::svelte {

namespace {

namespace syntax = web::syntax;

struct WrapperText {
    std::string_view prefix;
    std::string_view suffix;
};

// The slot checks count on these lengths: the prefixes are 28, 6, 17 and 16 bytes long, in the
// order of the cases.
WrapperText wrapper_text(FragmentWrapper wrapper) {
    switch (wrapper) {
        case FragmentWrapper::TemplateExpression: return {"const __quorv_expression = (", ");"};
        case FragmentWrapper::BindingPattern: return {"const ", " = __quorv_value;"};
        case FragmentWrapper::SnippetParameters: return {"function __quorv(", ") {}"};
        case FragmentWrapper::SnippetTypeParameters: return {"function __quorv", "() {}"};
    }
    return {};
}

std::vector<syntax::Node> statements(const syntax::SyntaxTree& tree) {
    std::vector<syntax::Node> out;
    for (syntax::Node child : tree.root().children()) {
        if (child.is_named() && !child.is_comment()) out.push_back(child);
    }
    return out;
}

// An empty node spans nothing, so a lookup that found no child makes the check fail.
bool spans(syntax::Node node, std::size_t start, std::size_t end) {
    return node && node.start() == start && node.end() == end;
}

// The one declarator of `const … = …;`, or absent.
syntax::Node only_declarator(syntax::Node declaration) {
    syntax::Node found;
    for (syntax::Node child : declaration.children()) {
        if (!child.is(syntax::NodeKind::VariableDeclarator)) continue;
        // A second declarator means the fragment brought a comma of its own, as a = 1, b does in
        // the binding wrapper.
        if (found) return {};
        found = child;
    }
    return found;
}

// Whether the parsed wrapper is one statement of the wrapper's shape whose
// slot holds exactly the fragment.
bool fragment_fills_its_slot(const syntax::SyntaxTree& tree, FragmentWrapper wrapper, std::size_t prefix,
                             std::size_t fragment) {
    std::size_t size = tree.text().size();
    std::vector<syntax::Node> list = statements(tree);
    if (list.size() != 1 || !spans(list[0], 0, size)) return false;
    syntax::Node statement = list[0];
    switch (wrapper) {
        case FragmentWrapper::TemplateExpression: {
            if (!statement.is(syntax::NodeKind::LexicalDeclaration)) return false;
            // For the fragment a the module has 31 bytes and the value must span 27..30,
            // parentheses included. The fragment a) + (b also gives one statement, but its value
            // is a sum and not a parenthesized expression, so it fails.
            syntax::Node value = only_declarator(statement).child(syntax::Field::value);
            // The parentheses of the prefix and the suffix enclose each other.
            return value.is(syntax::NodeKind::ParenthesizedExpression) && spans(value, prefix - 1, size - 1);
        }
        case FragmentWrapper::BindingPattern: {
            if (!statement.is(syntax::NodeKind::LexicalDeclaration)) return false;
            // The suffix's value ends the one declarator, so no second one or assignment precedes it.
            syntax::Node value = only_declarator(statement).child(syntax::Field::value);
            // The 14 is the 13 bytes of __quorv_value and the semicolon: with the pattern item the
            // module has 27 bytes and the name spans 13..26. A fragment a = b makes the value an
            // assignment, which is no identifier.
            return value.is(syntax::NodeKind::Identifier) && spans(value, size - 14, size - 1);
        }
        case FragmentWrapper::SnippetParameters: {
            if (!statement.is(syntax::NodeKind::FunctionDeclaration)) return false;
            // For a, b the list spans 16..22, parentheses included, and the body is the last two
            // bytes, 23..25.
            return spans(statement.child(syntax::Field::parameters), prefix - 1, prefix + fragment + 1) &&
                   spans(statement.child(syntax::Field::body), size - 2, size);
        }
        case FragmentWrapper::SnippetTypeParameters: {
            if (!statement.is(syntax::NodeKind::FunctionDeclaration)) return false;
            // The fragment brings its own angle brackets, so a list of 3 bytes must span 16..19.
            return spans(statement.child(syntax::Field::type_parameters), prefix, prefix + fragment);
        }
    }
    return false;
}

// An error in wrapper coordinates moved into the fragment: what falls in the
// prefix goes to the fragment's start, what falls in the suffix to its end.
SourceSyntaxError into_fragment(std::string_view fragment, std::size_t prefix, SourceSyntaxError error) {
    auto shift = [&](std::uint64_t at) { return at < prefix ? std::uint64_t{0} : at - prefix; };
    std::uint64_t length = fragment.size();
    // Both ends are cut to the fragment: with a prefix of 28 and a fragment of 3 bytes, an error
    // at 31..32 in the suffix becomes 3..3.
    std::uint64_t start = std::min(length, shift(error.start));
    std::uint64_t end = std::min(length, std::max(start, shift(error.end)));
    syntax::SourceLocation at = syntax::source_location(fragment, start, end);
    return SourceSyntaxError{std::move(error.message), at.start, at.end, at.line, at.column};
}

SourceSyntaxError error_over(std::string_view text, std::string message, const MarkupNode& node) {
    syntax::SourceLocation at = syntax::source_location(text, node.start, node.end);
    return SourceSyntaxError{std::move(message), at.start, at.end, at.line, at.column};
}

}  // namespace

std::optional<SourceSyntaxError> parse_expression_snippet(std::string_view fragment, WebSourceKind kind,
                                                          FragmentWrapper wrapper) {
    if (auto invalid = syntax::invalid_utf8_error(fragment)) return invalid;
    WrapperText parts = wrapper_text(wrapper);
    std::string module;
    module.reserve(parts.prefix.size() + fragment.size() + parts.suffix.size());
    module.append(parts.prefix).append(fragment).append(parts.suffix);
    auto parsed = syntax::parse_checked(module, kind);
    if (!parsed) return into_fragment(fragment, parts.prefix.size(), std::move(parsed.error()));
    // A module can parse without error and still be refused, when the fragment has changed the
    // shape of the wrapper around it.
    if (fragment_fills_its_slot(parsed->tree, wrapper, parts.prefix.size(), fragment.size())) return std::nullopt;
    return into_fragment(fragment, parts.prefix.size(), syntax::report_syntax_errors(module, {}));
}

std::optional<SourceSyntaxError> parse_snippet_parts(std::string_view text, const MarkupTree& tree,
                                                     WebSourceKind kind) {
    std::optional<SourceSyntaxError> error;
    auto check = [&](NodeId slot, FragmentWrapper wrapper) {
        const MarkupNode& node = tree.node(slot);
        std::string_view fragment = text.substr(node.start, node.end - node.start);
        if (auto found = parse_expression_snippet(fragment, kind, wrapper)) {
            error = syntax::move_error(text, node.start, std::move(*found));
        }
    };
    walk_pre_order(tree, [&](NodeId id) {
        const MarkupNode& node = tree.node(id);
        switch (node.kind) {
            case NodeKind::Pattern: {
                // The parameter list is checked as a whole at its own node, so a pattern inside it
                // is not checked again alone.
                if (node.parent != kNoNode && tree.node(node.parent).kind == NodeKind::SnippetParameters) break;
                NodeId content = tree.child_by_field(id, Field::Content);
                if (content == kNoNode) {
                    error = error_over(text, "empty binding pattern", node);
                } else {
                    check(content, FragmentWrapper::BindingPattern);
                }
                break;
            }
            case NodeKind::Expression:
            case NodeKind::ExpressionValue: {
                NodeId content = tree.child_by_field(id, Field::Content);
                if (content != kNoNode) {
                    check(content, FragmentWrapper::TemplateExpression);
                } else if (node.kind == NodeKind::Expression) {
                    // Only an Expression must have content; an ExpressionValue without it passes
                    // here.
                    error = error_over(text, "empty template expression", node);
                }
                break;
            }
            // The node's own range is the fragment here, not that of a content child. An empty
            // list is valid, since it gives function __quorv() {}.
            case NodeKind::SnippetParameters: check(id, FragmentWrapper::SnippetParameters); break;
            case NodeKind::SnippetTypeParameters: check(id, FragmentWrapper::SnippetTypeParameters); break;
            default: break;
        }
        // False ends the walk once check or a case has set the shared error, so the first one in
        // document order is returned.
        return !error.has_value();
    });
    return error;
}

}  // namespace quorv::web::svelte
