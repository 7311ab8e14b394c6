/*
 * Parses short TypeScript, JavaScript and JSX texts and compares what the syntax layer reports
 * with expectations written out by hand. Each test goes through parsed_ok, which also checks that
 * the text gives no diagnostics, and then reads nodes of the returned tree. The visitor tests log
 * events as strings and compare a shared walk with the walks the same visitors make alone. The
 * other tests read typed views, decoded literals and directives, or turn the token stream into one
 * string through render.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "web/syntax/web_syntax.hpp"

namespace {

using namespace quorv::web::syntax;

// The check is an EXPECT, so a text with diagnostics fails the test but its tree is still returned
// and the caller runs on. The text is printed to tell apart the cases of a loop.
ParsedSource parsed_ok(std::string_view text, WebSourceKind kind = WebSourceKind::Ts) {
    ParsedSource parsed = parse_web_source(text, kind);
    EXPECT_TRUE(parsed.diagnostics.empty()) << text;
    return parsed;
}

// Collects "kind" on entering and "/kind" on leaving every named node.
struct Trace : Visitor {
    std::vector<std::string> events;
    Walk visit_call_expression(Node) override {
        events.push_back("call");
        return Walk::Children;
    }
    void leave_call_expression(Node) override { events.push_back("/call"); }
    Walk visit_identifier(Node n) override {
        events.push_back(std::string(n.text()));
        return Walk::Children;
    }
    // Skip keeps the walk out of the arrow's children and also suppresses its leave hook: for b =>
    // b the log holds "arrow" but neither "b" nor "/arrow".
    Walk visit_arrow_function(Node) override {
        events.push_back("arrow");
        return Walk::Skip;
    }
    void leave_arrow_function(Node) override { events.push_back("/arrow"); }
    void visit_token(Node n) override {
        if (n.text() == "(") events.push_back("(");
    }
};

TEST(WebVisitor, WalksInSourceOrderWithEnterAndLeave) {
    std::string_view text = "f(g(a), b => b, c);\n";
    ParsedSource parsed = parsed_ok(text);
    Trace trace;
    walk(parsed.tree.root(), trace);
    std::vector<std::string> expected = {"call", "f", "(", "call", "g", "(", "a", "/call", "arrow", "c", "/call"};
    EXPECT_EQ(trace.events, expected);
}

// What one visitor logs, to its own list and to a log it may share with
// others, under its prefix.
struct EventLog {
    explicit EventLog(std::string p) : prefix(std::move(p)) {}
    std::string prefix;
    std::vector<std::string>* shared = nullptr;
    std::vector<std::string> events;
    // The shared entry is written first because the second push moves the string away; in the
    // other order the shared log would read a moved-from string. Only the shared entry carries the
    // prefix, so the visitor's own list can be compared with that of a visitor that ran alone.
    Walk logged(std::string event, Walk walk = Walk::Children) {
        if (shared) shared->push_back(prefix + event);
        events.push_back(std::move(event));
        return walk;
    }
};

// Two visitors that hook, skip and leave different kinds.
struct CallLog final : Visitor, EventLog {
    CallLog() : EventLog("c:") {}
    Walk visit_call_expression(Node) override { return logged("call"); }
    void leave_call_expression(Node) override { logged("/call"); }
    Walk visit_identifier(Node n) override { return logged(std::string(n.text())); }
    // StatementLog has no such hook, so on the same arrow one visitor stops while the other goes
    // on into the parameter and body.
    Walk visit_arrow_function(Node) override { return logged("arrow", Walk::Skip); }
    void leave_arrow_function(Node) override { logged("/arrow"); }
    void visit_token(Node n) override {
        if (n.text() == "(") logged("(");
    }
};

struct StatementLog final : Visitor, EventLog {
    StatementLog() : EventLog("s:") {}
    bool wants_tokens() const override { return false; }
    Walk visit_expression_statement(Node) override { return logged("statement"); }
    void leave_expression_statement(Node) override { logged("/statement"); }
    Walk visit_call_expression(Node n) override {
        // The answer depends on the callee's text: g(z) logs "call g" and goes no deeper, whereas
        // f(a) logs "call f", f, a and "/call".
        std::string_view callee = n.child(Field::function).text();
        return logged("call " + std::string(callee), callee == "g" ? Walk::Skip : Walk::Children);
    }
    void leave_call_expression(Node) override { logged("/call"); }
    void leave_arrow_function(Node) override { logged("/arrow"); }
    Walk visit_identifier(Node n) override { return logged(std::string(n.text())); }
};

// What the two visitors log when they share one walk.
struct SharedRun {
    std::vector<std::string> shared, calls, statements;
};
// Uses fresh visitors, so no events carry over between runs. The flag only swaps the argument
// order, which decides who is called first at a node.
SharedRun walk_both(const ParsedSource& parsed, bool statements_first) {
    SharedRun run;
    CallLog calls;
    StatementLog statements;
    calls.shared = statements.shared = &run.shared;
    if (statements_first) {
        walk_together(parsed.tree.root(), statements, calls);
    } else {
        walk_together(parsed.tree.root(), calls, statements);
    }
    run.calls = calls.events;
    run.statements = statements.events;
    return run;
}

TEST(WebVisitor, AWalkSharedByVisitorsGivesEachTheWalkItHasAlone) {
    // The texts set the skips against each other. In the first, StatementLog skips g(a) where
    // CallLog goes in, and CallLog skips b => b where StatementLog goes in. The last has no call
    // at all.
    for (std::string_view text : {"f(g(a), b => b, c);\n", "g(x => f(y)); h(g(z), () => {});\n",
                                  "function q() { f(a); return () => g(b); }\nq();\n", "x;\n"}) {
        ParsedSource parsed = parsed_ok(text);
        CallLog calls_alone;
        StatementLog statements_alone;
        walk(parsed.tree.root(), calls_alone);
        walk(parsed.tree.root(), statements_alone);
        SharedRun run = walk_both(parsed, false);
        EXPECT_EQ(run.calls, calls_alone.events) << text;
        EXPECT_EQ(run.statements, statements_alone.events) << text;
        EXPECT_EQ(run.shared.size(), run.calls.size() + run.statements.size()) << text;
    }
    // At one node the visitors are called in the order they are given.
    std::vector<std::string> expected = {"s:statement", "s:call f", "c:call",  "s:f",     "c:f",         "c:(",
                                         "s:a",         "c:a",      "c:/call", "s:/call", "s:/statement"};
    // Entering follows the given order, but leaving runs backwards: s enters the call before c,
    // while c:/call comes before s:/call. Only c logs the parenthesis, as StatementLog declines
    // tokens.
    EXPECT_EQ(walk_both(parsed_ok("f(a);\n"), true).shared, expected);
}

// Many visitors, several of one type: each still gets its own walk, in order.
TEST(WebVisitor, AWalkSharedByManyVisitorsGivesEachTheWalkItHasAlone) {
    ParsedSource parsed = parsed_ok("g(x => f(y)); h(g(z), () => {});\n");
    CallLog calls_alone;
    StatementLog statements_alone;
    walk(parsed.tree.root(), calls_alone);
    walk(parsed.tree.root(), statements_alone);
    std::vector<std::string> shared;
    std::vector<CallLog> calls(5);
    std::vector<StatementLog> statements(5);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        calls[k].prefix = "c" + std::to_string(k) + ":";
        statements[k].prefix = "s" + std::to_string(k) + ":";
        calls[k].shared = statements[k].shared = &shared;
    }
    walk_together(parsed.tree.root(), statements[0], calls[0], statements[1], calls[1], statements[2], calls[2],
                  statements[3], calls[3], statements[4], calls[4]);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k].events, calls_alone.events) << k;
        EXPECT_EQ(statements[k].events, statements_alone.events) << k;
    }
    // The first call node is each visitor's second event but the first
    // call's: the visitors meet it in the order given.
    std::vector<std::string> at_first_call;
    for (const std::string& event : shared) {
        // A leave event such as c0:/call ends in "/call" and not in ":call", so only entries
        // match. Each of the ten visitors logs the first call once before a later call is reached,
        // so the first ten hits belong to one node.
        if (event.ends_with(":call") || event.ends_with(":call g")) at_first_call.push_back(event);
        if (at_first_call.size() == 10) break;
    }
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        expected.push_back("s" + std::to_string(k) + ":call g");
        expected.push_back("c" + std::to_string(k) + ":call");
    }
    EXPECT_EQ(at_first_call, expected);
}

TEST(WebSyntaxTree, NavigatesByFieldAndSpan) {
    std::string_view text = "const total = add(1, two);\n";
    ParsedSource parsed = parsed_ok(text);
    Node declaration = parsed.tree.root().first_named_child();
    std::optional<VariableDeclarationView> v = variable_declaration_view(declaration);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->keyword, "const");
    ASSERT_EQ(v->declarators.size(), 1u);
    DeclaratorView d = declarator_view(v->declarators[0]);
    EXPECT_EQ(d.target.text(), "total");
    std::optional<CallView> call = call_view(d.initializer);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->callee.text(), "add");
    std::vector<Node> arguments = argument_list(*call);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[1].text(), "two");
    // It takes two steps up because the parenthesized list is a node of its own: argument,
    // argument list, call.
    EXPECT_EQ(arguments[1].parent().parent(), d.initializer);
    EXPECT_EQ(node_kind_name(d.initializer.kind()), "call_expression");
    // A default node stands for no node: it has no parent and an empty text, and asking for them
    // is allowed.
    EXPECT_FALSE(Node().parent());
    EXPECT_EQ(Node().text(), "");
}

TEST(WebTypedViews, FoldTheGrammarShapesOfFunctions) {
    std::string_view text =
        "export default function () {}\n"
        "class A { @d static async *m<T>(this: A, x?: number, ...r: string[]): void {} }\n"
        "const o = { get g() { return 1; } };\n"
        "const f = async (a = 1, { b }) => a;\n"
        "declare function s(a: string): number;\n";
    ParsedSource parsed = parsed_ok(text);
    std::vector<FunctionView> functions;
    // Goes over the nodes by index instead of walking. The functions are expected in the order
    // they stand in the text, which the subscripts below rely on.
    for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
        if (std::optional<FunctionView> f = function_view(parsed.tree.node(i))) functions.push_back(*f);
    }
    ASSERT_EQ(functions.size(), 5u);
    EXPECT_FALSE(functions[0].name);
    EXPECT_TRUE(functions[0].body);
    // A method starts at its first modifier, after its decorators.
    EXPECT_EQ(functions[1].node.text().substr(0, 16), "static async *m<");
    EXPECT_TRUE(functions[1].is_method && functions[1].is_async && functions[1].is_generator);
    std::vector<ParameterView> parameters = parameters_of(functions[1]);
    ASSERT_EQ(parameters.size(), 3u);
    // The this parameter keeps its place in the list and is only flagged, so x is at index 1 and r
    // at index 2.
    EXPECT_TRUE(parameters[0].this_parameter);
    EXPECT_TRUE(parameters[1].optional && parameters[1].type);
    EXPECT_TRUE(parameters[2].rest);
    EXPECT_EQ(parameters[2].pattern.text(), "r");
    EXPECT_EQ(functions[2].name.text(), "g");
    EXPECT_TRUE(functions[3].is_arrow && functions[3].is_async);
    std::vector<ParameterView> arrow = parameters_of(functions[3]);
    ASSERT_EQ(arrow.size(), 2u);
    EXPECT_EQ(arrow[0].pattern.text(), "a");
    EXPECT_EQ(arrow[0].default_value.text(), "1");
    EXPECT_TRUE(functions[4].is_declaration);
    EXPECT_FALSE(functions[4].body);
}

TEST(WebTypedViews, ReadEveryImportAndExportForm) {
    std::string_view text =
        "import React, { useState as s, type T, 'x y' as q } from 'react';\n"
        "import type { A } from './a';\n"
        "import * as ns from 'ns';\n"
        "import 'side';\n"
        "export * from 'm';\n"
        "export * as all from 'm';\n"
        "export { a, b as c };\n"
        "export type { A } from './a';\n"
        "export = value;\n"
        "export as namespace N;\n"
        "export declare const z: number;\n"
        "export default interface I {}\n";
    ParsedSource parsed = parsed_ok(text, WebSourceKind::DTs);
    std::vector<Node> statements;
    for (Node s : parsed.tree.root().children()) statements.push_back(s);
    // Statements 0 to 3 are the imports and 4 to 11 the exports. The subscripts below depend on
    // this, so a form added in between shifts them.
    ASSERT_EQ(statements.size(), 12u);
    std::optional<ImportView> first = import_view(statements[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(string_value(first->source), "react");
    ASSERT_EQ(first->bindings.size(), 4u);
    EXPECT_EQ(first->bindings[0].kind, ImportBindingKind::Default);
    EXPECT_EQ(first->bindings[1].local.text(), "s");
    EXPECT_EQ(first->bindings[1].imported.text(), "useState");
    EXPECT_TRUE(first->bindings[2].type_only);
    // A name written as a string keeps its quotes here, since the node's source text is compared,
    // not its decoded value.
    EXPECT_EQ(first->bindings[3].imported.text(), "'x y'");
    EXPECT_TRUE(import_view(statements[1])->type_only);
    EXPECT_EQ(import_view(statements[2])->bindings[0].kind, ImportBindingKind::Namespace);
    EXPECT_TRUE(import_view(statements[3])->bindings.empty());
    const ExportForm forms[] = {ExportForm::All,          ExportForm::AllAs,      ExportForm::LocalList,
                                ExportForm::ReExportList, ExportForm::Assignment, ExportForm::AsNamespace,
                                ExportForm::Declaration,  ExportForm::Default};
    for (std::size_t k = 0; k < std::size(forms); ++k) {
        // The forms line up with the statements from index 4 on. For k = 3 that is statement 7,
        // the type export from './a', a ReExportList because it names a source; statement 6 names
        // none and is a LocalList.
        std::optional<ExportView> e = export_view(statements[4 + k]);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->form, forms[k]) << statements[4 + k].text();
    }
    EXPECT_EQ(export_view(statements[5])->namespace_name.text(), "all");
    EXPECT_EQ(export_view(statements[6])->specifiers[1].exported.text(), "c");
    EXPECT_TRUE(export_view(statements[7])->type_only);
    EXPECT_TRUE(export_view(statements[10])->ambient);
    EXPECT_TRUE(export_view(statements[11])->declaration.is(NodeKind::InterfaceDeclaration));
}

TEST(WebLiterals, CookEveryEscapeForm) {
    struct Case {
        const char* literal;
        std::string value;
    };
    // Values are UTF-8 bytes. The surrogates D83D and DE00 join into U+1F600, bytes F0 9F 98 80,
    // while a lone D83D becomes U+FFFD, bytes EF BF BD. In the octal case \0 is a zero byte, \101
    // is 65 or A, and \8 and \9 are the digits themselves; the explicit length 4 keeps the leading
    // zero byte from ending the string.
    const Case cases[] = {
        {R"('a\nb\t\r\b\f\v')", "a\nb\t\r\b\f\v"},
        {R"("\x41\u0042\u{43}\u{1F600}")", "ABC\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83Dx")", "\xEF\xBF\xBDx"},
        {R"("\0\101\8\9")", std::string("\0A89", 4)},
        {"'a\\\nb'", "ab"},
        {R"('\q\'\"\\')", "q'\"\\"},
        {"'caf\xC3\xA9'", "caf\xC3\xA9"},
        // line continuations after every line terminator
        {"'a\\\r\nb'", "ab"},
        {"'a\\\rb'", "ab"},
        {"'a\\\u2028b\\\u2029c'", "abc"},
        // escapes at either end, an escaped backslash before escape-like text, plain runs between
        {R"('\tplain run\n')", "\tplain run\n"},
        {R"('\\x41')", "\\x41"},
        {R"('\u{10FFFF}')", "\xF4\x8F\xBF\xBF"},
        {"''", ""},
        // a JSX attribute value has no escapes
        {R"(<a b="x\ny" />)", "x\\ny"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("x = ") + c.literal + ";\n";
        ParsedSource parsed = parsed_ok(text, WebSourceKind::Jsx);
        Node literal;
        for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
            if (parsed.tree.node(i).is(NodeKind::String)) literal = parsed.tree.node(i);
        }
        ASSERT_TRUE(literal) << c.literal;
        EXPECT_EQ(string_value(literal), c.value) << c.literal;
        // The JSX case is a whole element, so cutting its ends would not leave the string. For the
        // others the cut removes the quotes; for '' the length is 2 - 2 = 0.
        if (c.literal[0] != '<') {
            EXPECT_EQ(string_raw(literal), std::string_view(c.literal).substr(1, std::strlen(c.literal) - 2));
        }
    }
}

TEST(WebLiterals, CookTemplatePiecesWithAndWithoutEscapes) {
    struct Case {
        const char* source;
        std::string raw;
        // Empty when an escape in the piece has no value, which differs from an empty string, the
        // value of an empty template.
        std::optional<std::string> cooked;
    };
    // A raw piece is not the source as it stands: CR and CRLF become LF in it. Escapes stay as
    // written in raw and are decoded only in cooked, where a backslash before a line break removes
    // both. The two escapes without a cooked value stand behind a tag.
    const Case cases[] = {
        {"`plain`", "plain", "plain"},
        {"``", "", ""},
        {"`a\rb\r\nc`", "a\nb\nc", "a\nb\nc"},
        {"`a\\\r\nb`", "a\\\nb", "ab"},
        {"`\\x41\r`", "\\x41\n", "A\n"},
        {"`a\\`b`", "a\\`b", "a`b"},
        {"tag`\\unicode`", "\\unicode", std::nullopt},
        {"tag`\\01`", "\\01", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string text = std::string("x = ") + c.source + ";\n";
        ParsedSource parsed = parsed_ok(text, WebSourceKind::Js);
        Node literal;
        for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
            if (parsed.tree.node(i).is(NodeKind::TemplateString)) literal = parsed.tree.node(i);
        }
        ASSERT_TRUE(literal) << c.source;
        TemplateParts parts = template_parts(literal);
        ASSERT_EQ(parts.pieces.size(), 1u) << c.source;
        EXPECT_EQ(parts.pieces[0].raw, c.raw) << c.source;
        EXPECT_EQ(parts.pieces[0].cooked, c.cooked) << c.source;
    }
}

TEST(WebLiterals, SplitTemplatesIntoCookedAndRawPieces) {
    std::string_view text = "t = `/api/${id}\\n${x}\r\nend`;\ntag`\\1`;\n";
    ParsedSource parsed = parsed_ok(text, WebSourceKind::Js);
    std::vector<TemplateParts> templates;
    for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
        if (parsed.tree.node(i).is(NodeKind::TemplateString)) templates.push_back(template_parts(parsed.tree.node(i)));
    }
    ASSERT_EQ(templates.size(), 2u);
    const TemplateParts& t = templates[0];
    // Two substitutions cut the template into three pieces. The middle one is a written escape,
    // two characters raw and one cooked; the last begins with a real CRLF, which reads as LF in
    // both forms.
    ASSERT_EQ(t.pieces.size(), 3u);
    ASSERT_EQ(t.expressions.size(), 2u);
    EXPECT_EQ(t.expressions[0].text(), "id");
    EXPECT_EQ(t.pieces[0].raw, "/api/");
    EXPECT_EQ(t.pieces[1].raw, "\\n");
    EXPECT_EQ(t.pieces[1].cooked, "\n");
    EXPECT_EQ(t.pieces[2].raw, "\nend");
    EXPECT_EQ(t.pieces[2].cooked, "\nend");
    // A tagged template may hold an escape that has no cooked value.
    ASSERT_EQ(templates[1].pieces.size(), 1u);
    EXPECT_FALSE(templates[1].pieces[0].cooked);
    EXPECT_EQ(templates[1].pieces[0].raw, "\\1");
}

TEST(WebLiterals, DirectivePrologueStopsAtTheFirstOtherStatement) {
    std::string_view text = "#!/usr/bin/env node\n'use strict';\n\"other\";\nf();\n'not a directive';\n";
    ParsedSource parsed = parsed_ok(text, WebSourceKind::Js);
    std::vector<Directive> directives = directive_prologue(parsed.tree.root());
    // The hashbang line does not end the prologue, but f() does, so the string after it is not
    // counted.
    ASSERT_EQ(directives.size(), 2u);
    EXPECT_EQ(directives[0].raw, "use strict");
    EXPECT_EQ(directives[1].raw, "other");
    EXPECT_TRUE(has_use_strict_directive(parsed.tree.root()));
    // The escape \x20 decodes to a space, but a directive is judged by its raw text, so this is
    // not use strict. Below, parentheses have the same effect.
    EXPECT_FALSE(has_use_strict_directive(parsed_ok("'use\\x20strict';\n", WebSourceKind::Js).tree.root()));
    EXPECT_FALSE(has_use_strict_directive(parsed_ok("('use strict');\n", WebSourceKind::Js).tree.root()));
}

std::string render(const ParsedSource& parsed) {
    std::string out;
    for (const Token& t : build_tokens(parsed.tree)) {
        // Indexed by the numeric value of the token kind: the names must stay in the enum's order,
        // and a new kind needs its entry here.
        static const char* names[] = {"id",  "#",    "kw",  "p",    "num", "str",  "re",
                                      "tpl", "head", "mid", "tail", "jsx", "other"};
        out += names[static_cast<int>(t.kind)];
        if (t.in_type_annotation) out += "^";
        out += "[" + std::string(parsed.tree.text().substr(t.start, t.end - t.start)) + "] ";
    }
    return out;
}

TEST(WebTokens, StreamKindsAndTypeAnnotations) {
    ParsedSource ts =
        parsed_ok("function f<T>(x: number): string { return `a${x}b${#p in o}c` + /r/g + 0x1n; } // c\n");
    // A template is cut at its substitutions: the head ends with ${, the middle runs from } to ${,
    // and the tail starts with }. The ^ mark covers the type parameters and each colon with its
    // type, not the parameter names. The trailing comment yields no token.
    EXPECT_EQ(render(ts),
              "kw[function] id[f] p^[<] id^[T] p^[>] p[(] id[x] p^[:] kw^[number] p[)] p^[:] kw^[string] p[{] "
              "kw[return] head[`a${] id[x] mid[}b${] #[#p] kw[in] id[o] tail[}c`] p[+] re[/r/g] p[+] num[0x1n] "
              "p[;] p[}] ");
    ParsedSource jsx = parsed_ok("const e = <A b=\"s\">hi {``}</A>;\n", WebSourceKind::Jsx);
    EXPECT_EQ(render(jsx),
              "kw[const] id[e] p[=] p[<] id[A] id[b] p[=] str[\"s\"] p[>] jsx[hi ] p[{] tpl[``] p[}] p[</] id[A] p[>] "
              "p[;] ");
}

// The tokens of chosen top-level statements are the whole stream's tokens
// that lie within those statements, whichever are chosen.
TEST(WebTokens, ChosenStatementsGiveTheirPartOfTheWholeStream) {
    ParsedSource parsed = parsed_ok(
        "import { a } from \"./a\";\n// lead\nconst t = `x${a(`y${1}`)}z`;\n"
        "export function f<T>(x: T): T { return x; }\ntype U = { k: string };\nclass C { m() { return /r/; } }\n");
    std::vector<std::uint32_t> statements;
    for (Node statement : parsed.tree.root().children())
        if (!statement.is_comment()) statements.push_back(statement.index());
    const std::vector<Token> whole = build_tokens(parsed.tree);
    // Each bit picks one statement. The five statements, without the comment, give 32 subsets,
    // from none to all; mask 5 is binary 101 and picks the import and the exported function.
    for (std::uint32_t mask = 0; mask < (1u << statements.size()); ++mask) {
        std::vector<std::uint32_t> chosen;
        std::vector<Token> expected;
        for (std::size_t index = 0; index < statements.size(); ++index) {
            if ((mask & (1u << index)) == 0) continue;
            chosen.push_back(statements[index]);
            const Node statement = parsed.tree.node(statements[index]);
            for (const Token& token : whole)
                if (token.start >= statement.start() && token.end <= statement.end()) expected.push_back(token);
        }
        std::sort(expected.begin(), expected.end(),
                  [](const Token& left, const Token& right) { return left.start < right.start; });
        EXPECT_EQ(build_statement_tokens(parsed.tree, chosen), expected) << mask;
    }
}

}  // namespace
