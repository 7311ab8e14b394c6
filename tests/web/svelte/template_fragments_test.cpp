/*
 * Checks template code at two levels: parse_expression_snippet takes one fragment with the slot it
 * stands in, and parse_snippet_parts goes through the fragments of a component after read_markup
 * has built its tree. A fragment is parsed inside the wrapper text of its slot, so the tests try
 * fragments that would become valid by ending that wrapper early. Reported positions are relative
 * to the fragment at the first level and to the component at the second.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/svelte/markup_reader.hpp"
#include "web/svelte/template_fragments.hpp"

namespace quorv::web::svelte {
namespace {

struct FragmentCase {
    const char* fragment;
    FragmentWrapper wrapper;
    WebSourceKind kind;
    bool accepted;
};

// A fragment passes only in its slot: one that closes its wrapper and opens
// a second statement or declarator is an error.
TEST(TemplateFragments, AcceptAFragmentOnlyInsideItsWrapper) {
    using enum FragmentWrapper;
    // The kind matters as well as the slot: x as number fails as Js and passes as Ts, and type
    // parameters need Ts. Put between parentheses, a) + (b would be balanced, yet it is refused
    // because it closes the opening one itself.
    const FragmentCase cases[] = {
        {"a, b", TemplateExpression, WebSourceKind::Js, true},
        {"() => count++", TemplateExpression, WebSourceKind::Js, true},
        {"a // trailing comment\n", TemplateExpression, WebSourceKind::Js, true},
        {"a); (b", TemplateExpression, WebSourceKind::Js, false},
        {"a), b = (c", TemplateExpression, WebSourceKind::Js, false},
        {"a) + (b", TemplateExpression, WebSourceKind::Js, false},
        {"a)", TemplateExpression, WebSourceKind::Js, false},
        {"x as number", TemplateExpression, WebSourceKind::Js, false},
        {"x as number", TemplateExpression, WebSourceKind::Ts, true},
        {"{ id, name = 'x' }", BindingPattern, WebSourceKind::Js, true},
        {"x: number", BindingPattern, WebSourceKind::Ts, true},
        {"/* item */ x", BindingPattern, WebSourceKind::Js, true},
        {"x = 1; let y", BindingPattern, WebSourceKind::Js, false},
        {"x, y", BindingPattern, WebSourceKind::Js, false},
        {"x = y", BindingPattern, WebSourceKind::Js, false},
        {"a, { b }, ...rest", SnippetParameters, WebSourceKind::Js, true},
        {"a: string, b?: number", SnippetParameters, WebSourceKind::Ts, true},
        {"a) {} function g(b", SnippetParameters, WebSourceKind::Js, false},
        {"a) {}; (function (b", SnippetParameters, WebSourceKind::Js, false},
        {"<T extends { id: string }>", SnippetTypeParameters, WebSourceKind::Ts, true},
        {"<T>() {} function g<U>", SnippetTypeParameters, WebSourceKind::Ts, false},
        {"<T>", SnippetTypeParameters, WebSourceKind::Js, false},
    };
    for (const FragmentCase& c : cases) {
        auto error = parse_expression_snippet(c.fragment, c.kind, c.wrapper);
        EXPECT_EQ(!error.has_value(), c.accepted) << c.fragment << (error ? ": " + error->message : "");
        if (error) {
            // The end is held to the fragment's own length, so a position counted in the longer
            // wrapped text is caught when it runs past.
            EXPECT_LE(error->end, std::string_view(c.fragment).size()) << c.fragment;
            EXPECT_FALSE(error->message.empty()) << c.fragment;
        }
    }
}

TEST(TemplateFragments, LocateAFragmentErrorInTheFragment) {
    // The wrapper's own text never shows in a position: an error in the
    // prefix is at the fragment's start, one in the suffix at its end.
    auto closing = parse_expression_snippet("a)", WebSourceKind::Js, FragmentWrapper::TemplateExpression);
    ASSERT_TRUE(closing);
    // The error may cover the stray parenthesis, bytes 1 to 2, or be an empty range on either side
    // of it.
    EXPECT_GE(closing->start, 1u);
    EXPECT_LE(closing->end, 2u);
    auto wrapper = parse_expression_snippet("x = 1; let y", WebSourceKind::Js, FragmentWrapper::BindingPattern);
    ASSERT_TRUE(wrapper);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments, and the explicit pair type makes both zeros 64-bit.
    EXPECT_EQ((std::pair{wrapper->start, wrapper->end}), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    // This is also the text report_syntax_errors gives for an empty diagnostic list.
    EXPECT_EQ(wrapper->message, "source contains invalid syntax");
    auto invalid = parse_expression_snippet("a\xFF", WebSourceKind::Js, FragmentWrapper::TemplateExpression);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->message, "source is not valid UTF-8");
    EXPECT_EQ((std::pair{invalid->start, invalid->end}), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
}

struct ComponentCase {
    const char* source;
    bool typescript;
    const char* message;  // nullptr: accepted
    std::uint64_t start, end, line, column;
};

TEST(TemplateFragments, CheckEveryFragmentOfAComponentInDocumentOrder) {
    const ComponentCase cases[] = {
        {"<p>plain</p>", false, nullptr, 0, 0, 0, 0},
        {"{#each items as item, i (item.id)}{item}{/each}{#await p then v}{v}{:catch e}{e}{/await}", false, nullptr, 0,
         0, 0, 0},
        {"<a href=\"/x/{id}\" on:click={() => go(id)} {...rest} class:on={active}>{@html h}</a>", false, nullptr, 0, 0,
         0, 0},
        {"{#snippet row<T>(item: T, index: number)}{@const n = index + 1}{n}{/snippet}", true, nullptr, 0, 0, 0, 0},
        {"{@debug}{@debug a, b}", false, nullptr, 0, 0, 0, 0},
        {"<p>\n{}</p>", false, "empty template expression", 4, 6, 2, 0},
        {"<a title=\"{ }\">", false, "empty template expression", 10, 13, 1, 10},
        {"{#each xs as }{/each}", false, "empty binding pattern", 13, 13, 1, 13},
        // The first broken fragment in document order is the one reported.
        {"{a b}\n{c d}", false, nullptr, 3, 4, 1, 3},
        {"{x as any}", false, nullptr, 3, 5, 1, 3},
        {"{#snippet f(a,\n  b,\n  c d)}{/snippet}", false, nullptr, 24, 25, 3, 4},
    };
    for (const ComponentCase& c : cases) {
        MarkupTree tree = read_markup(c.source);
        auto error = parse_snippet_parts(c.source, tree, c.typescript ? WebSourceKind::Ts : WebSourceKind::Js);
        // A case without a message is accepted only if its end is 0 as well. With a nonzero end,
        // as for {a b}, an error is expected and just its position is compared, not its wording.
        bool expect_error = c.message != nullptr || c.end != 0;
        ASSERT_EQ(error.has_value(), expect_error) << c.source << (error ? ": " + error->message : "");
        if (!error) continue;
        if (c.message) {
            EXPECT_EQ(error->message, c.message) << c.source;
        }
        EXPECT_EQ(std::tie(error->start, error->end, error->line, error->column),
                  std::tie(c.start, c.end, c.line, c.column))
            << c.source << ": " << error->message;
    }
}

}  // namespace
}  // namespace quorv::web::svelte
