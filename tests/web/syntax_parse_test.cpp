/*
 * Tests the JavaScript and TypeScript front end, from choosing a kind by file name to parsing a
 * text and locating places in it. parse_web_source returns a ParsedSource with its diagnostics
 * even for bad text, while parse_checked returns either the parse or one SourceSyntaxError; the
 * tests use the first to look at trees and the second to look at messages. Nodes are often looked
 * up by byte offset and text, because the tree must describe the source exactly as written. The
 * last test compares LineIndex, which remembers its last answer, with source_location, which is
 * given the text on each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/syntax/web_syntax.hpp"

namespace {

using namespace quorv::web::syntax;
using namespace std::literals;

TEST(WebSourceKind, IsChosenByTheEndOfTheFileName) {
    struct Case {
        const char* path;
        WebSourceKind kind;
    };
    // The longer ending wins, so types.d.ts is DTs and not Ts. A name that is nothing but the
    // ending still counts, case matters, and a trailing slash or a byte that is not valid UTF-8
    // makes the path Unsupported.
    const Case cases[] = {
        {"src/types.d.ts", WebSourceKind::DTs},
        {"main.ts", WebSourceKind::Ts},
        {"App.tsx", WebSourceKind::Tsx},
        {"index.js", WebSourceKind::Js},
        {"x.d.mts", WebSourceKind::DMts},
        {"x.d.cts", WebSourceKind::DCts},
        {"a/b.mjs", WebSourceKind::Mjs},
        {"b.cjs", WebSourceKind::Cjs},
        {"c.mts", WebSourceKind::Mts},
        {"c.cts", WebSourceKind::Cts},
        {"v.jsx", WebSourceKind::Jsx},
        {".ts", WebSourceKind::Ts},
        {"README.md", WebSourceKind::Unsupported},
        {"Main.TS", WebSourceKind::Unsupported},
        {"App.svelte", WebSourceKind::Unsupported},
        {"dir.ts/", WebSourceKind::Unsupported},
        {"bad\xff.ts", WebSourceKind::Unsupported},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_web_source_kind(c.path), c.kind) << c.path;
}

// Copies the diagnostics out, so they stay valid after the parsed source is destroyed. An empty
// list means the text was accepted.
std::vector<Diagnostic> parse_problems(std::string_view text, WebSourceKind kind) {
    ParsedSource parsed = parse_web_source(text, kind);
    return parsed.diagnostics;
}

// What each kind accepts: JSX only in .jsx and .tsx, types only in TypeScript.
TEST(WebParse, AcceptsWhatTheFileKindAllows) {
    struct Case {
        // A view made with the sv suffix carries its length, so a text can hold a NUL; made from a
        // plain literal it would stop at the first one.
        std::string_view text;
        WebSourceKind kind;
        bool accepted;
    };
    const Case cases[] = {
        {"const x = <div>{1}</div>;\n", WebSourceKind::Jsx, true},
        {"const x = <div>{1}</div>;\n", WebSourceKind::Tsx, true},
        {"const x = <div>{1}</div>;\n", WebSourceKind::Js, false},
        {"const x = <div>{1}</div>;\n", WebSourceKind::Mjs, false},
        {"const x = <div>{1}</div>;\n", WebSourceKind::Ts, false},
        {"let n: number = <number>x;\n", WebSourceKind::Ts, true},
        {"let n: number = 1;\n", WebSourceKind::Js, false},
        {"export declare function f(): void;\n", WebSourceKind::DTs, true},
        {"const a = ;\n", WebSourceKind::Ts, false},
        {"const s = '\\unicode';\n", WebSourceKind::Js, false},
        {"const t = `\\unicode`, r = String.raw`\\unicode`;\n", WebSourceKind::Js, false},
        {"", WebSourceKind::Js, true},
        // A NUL byte is a character like any other inside literals and comments, and nothing elsewhere.
        {"f(1);\0\n"sv, WebSourceKind::Js, false},
        {"const s\0 = 1;\n"sv, WebSourceKind::Ts, false},
        {"const s = 'a\0b\n"sv, WebSourceKind::Js, false},
        {"const s = `a\0b\n"sv, WebSourceKind::Ts, false},
        {"const x = <p a\0=\"1\" />;\n"sv, WebSourceKind::Tsx, false},
        // Reserved words are JSX attribute names only in a tag.
        {"const x = 1\nclass = 'a';\nconst v = <p class=\"b\" />;\n", WebSourceKind::Jsx, false},
        {"const v = <p class=\"b\" />;\nf( class = 2);\n", WebSourceKind::Jsx, false},
        {"const v = <p class=\"b\" />;\n", WebSourceKind::Js, false},
        {"let as of xs;\n", WebSourceKind::Ts, false},
        // TypeScript reads on into `1 in …` here too.
        {"class C {\n  a = 1\n  in: number\n}\n", WebSourceKind::Ts, false},
        {"switch (x) {\n  case a:\n  in: f()\n}\nswitch (y) {\n  case b: g()\n  in: f()\n}\n", WebSourceKind::Ts,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_problems(c.text, c.kind).empty(), c.accepted) << c.text << " as " << static_cast<int>(c.kind);
    }
}

TEST(WebParse, ModuleCodeByKindOrByContent) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        bool module_code;
    };
    // Here Mjs and Jsx are module code without any import or export, and Cjs is not even with one,
    // while Js and Ts go by the content.
    const Case cases[] = {
        {"f();\n", WebSourceKind::Js, false},      {"import 'x';\n", WebSourceKind::Js, true},
        {"export {};\n", WebSourceKind::Ts, true}, {"f();\n", WebSourceKind::Mjs, true},
        {"f();\n", WebSourceKind::Jsx, true},      {"export {};\n", WebSourceKind::Cjs, false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_web_source(c.text, c.kind).module_code, c.module_code) << c.text;
}

// Valid forms the tree-sitter grammars refused (they were read from a
// rewritten copy then): every position in the text, nothing invented.
TEST(WebParse, ReadsTheFormsTheGrammarsRefused) {
    struct Case {
        std::string_view text;
        WebSourceKind kind;
        bool has_functions = false;  // functions of its own, with bodies
    };
    // Many of these turn on a word that is a keyword only in some places. In for (using of of) the
    // loop variable is using and the iterated value is of, while for (using r of xs) declares r.
    // Before a member name accessor is a modifier, and before =, ?, ! or ( it is the name itself.
    // In an interface a line break can end a member, so in may start the next one; after a class
    // initialiser 1 the word in reads on as an operator, which is why the similar class in the
    // test above is refused.
    const Case cases[] = {
        {"let a: A<import(\"x\").B<any>>;\n", WebSourceKind::Ts},
        {"type H = Omit<import('./e.js').Elements[P], K>;\n", WebSourceKind::DTs},
        {"type M = { [K in keyof readonly any[]]?: boolean };\n", WebSourceKind::DTs},
        {"export default function (dir?: string): Handler;\n", WebSourceKind::DMts},
        {"export default function <T = any>(data: T[], key?: (d: T) => string): T;\n", WebSourceKind::DTs},
        {"export =       function build(input: string): Tree;\n", WebSourceKind::DCts},
        {"const c = 1;\nexport { c as const, c as if };\n", WebSourceKind::Js},
        {"export { if_block as if } from './if.js';\n", WebSourceKind::Mjs},
        {"const p = String.raw`C:\\users\\x`;\n", WebSourceKind::Js},
        {"export type * from './types.js';\nexport type * as ns from './ns.js';\n", WebSourceKind::DTs},
        {"interface Box<in out T, out U extends Array<T> = T[]> { get(): T }\n", WebSourceKind::Ts},
        {"export type Getter<out T = () => void> = () => T;\nclass Sink<in T, out> {}\n", WebSourceKind::Ts},
        {"export interface ZodEnum<\n  /** @ts-ignore Cast variance */\n  out T extends E = E, // last\n  in /* both "
         "*/ out U = T> {}\n",
         WebSourceKind::DTs},
        {"for (using r of xs) {}\nfor (await using s of xs) {}\n", WebSourceKind::Mts},
        {"for (using s of xs) {}\n", WebSourceKind::Mjs},
        {"abstract class P {\n  static accessor a = 1;\n  protected static accessor b = 2;\n  override accessor c = "
         "3;\n"
         "  abstract accessor d: number;\n  static accessor = 4;\n}\n",
         WebSourceKind::Ts},
        {"class P { static accessor a = 1; }\n", WebSourceKind::Js},
        {"abstract class A {\n  accessor = 1;\n  accessor?: number;\n  accessor!: string;\n  accessor<T>(): T;\n"
         "  abstract accessor(): void;\n  accessor x = 2;\n  accessor\n}\n",
         WebSourceKind::Ts},
        {"declare class A { accessor: number; accessor(): void; static accessor(): void }\n", WebSourceKind::DTs},
        {"for (using of xs);\nfor (using in o);\nfor (using.x of xs);\nfor (using of of);\n", WebSourceKind::Ts},
        {"for await (using of xs);\nfor await (using y of xs);\n", WebSourceKind::Mts},
        {"for (using of xs);\n", WebSourceKind::Cjs},
        {"f(using);\nconst a = [using], b = using.x;\ndeclare function g(using: number): typeof using;\n",
         WebSourceKind::Ts},
        {"let as = f() ? 'span' : 'div';\nas = g(as as string);\nlet satisfies: number, s = 1;\n"
         "let as!: string;\nfor (let as of xs) f(as);\nexport { as, satisfies };\n",
         WebSourceKind::Ts},
        {"let as = 'div';\nexport const v = <p>{as}</p>;\n", WebSourceKind::Tsx},
        {"const s = 'a\0b', t = `\0${s}\0`, r = /\0/;\n// \0\n/* \0 */\n"sv, WebSourceKind::Js},
        {"const s: string = \"\0\", t = String.raw`\0\\q`;\n"sv, WebSourceKind::Ts},
        {"const p = <p title=\"\0\">a\0b</p>;\n"sv, WebSourceKind::Tsx},
        {"class S extends C<import('./t').T> {}\nconst D = class extends C<typeof import('./t')> {};\n",
         WebSourceKind::Ts},
        {"export default class L<T extends X<A>> extends ui.Typed<{\n  results: import(\"./types\").Tree[];\n"
         "  query: string;\n}, {\n  select: CustomEvent<any>;\n}, {}> implements I {\n}\n",
         WebSourceKind::DTs},
        {"declare const m: (import(\"./a\").A | import('./b').B.C)[];\nlet s: Array<(import('./t').T<X>)>;\n"
         "type K<T> = T extends (import('x').A) ? keyof (import('x').B) : never;\n",
         WebSourceKind::DTs},
        {"export const dual: {\n  <A>(a: A): A\n  /** two */\n  // arguments\n\n  <A, B>(a: A, b: B): Pair<A, B>\n"
         "  <C>(c: C): C['x']\n} = f;\ninterface W { a: A<B> // b\n  <Y>(y: Y): Y }\n",
         WebSourceKind::Ts},
        {"type M = keyof readonly any[];\nconst f =\n  <T,>(x: T) => x, g = () => (\n  <T,>(x: T) => x);\n",
         WebSourceKind::Ts, true},
        {"type M = keyof readonly any[];\nconst v = (\n  <p>\n  <b>(a)</b></p>\n);\n", WebSourceKind::Tsx},
        {"type Missing = `Missing \\`Self\\` generic - use \\`class Self extends Service<Self>()(${string})\\``;\n"
         "type Escaped<C extends string> = `\\\\${C} \\u{41}\\n\\${C}`;\n",
         WebSourceKind::DTs},
        {"type M = keyof readonly any[];\nconst r = /[`'\"\\/]/g, p = 'a\\'b', q = '`\\'', t = `a\\`${`\\${b}` + "
         "\"}\"}\\n`;\n"
         "// `\nlet u = f`\\unicode`;\n",
         WebSourceKind::Ts},
        {"export type A = ({ a: b }: P) => void;\n"
         "export type B = ({\n  index\n}: { index: number }) => { k: number };\n"
         "declare const g: X | ({ a: { b }, c }?: P) => {};\n"
         "const h = ({ a: b }: P) => b, i = f(x, ({ c }: Q): R => c);\n",
         WebSourceKind::DTs, true},
        {"let t = f<typeof import('./t').default>(), u = a.b<import(\"./u\").U.V, W>(), v = f<import('./v').V>;\n"
         "const c = x < import('./c').then(g), d = f<import('./d').D[]>();\n",
         WebSourceKind::Ts},
        {"let t = $state<typeof import('./t.svelte').default>();\nconst v = <p>{f<import('./v').V>()}</p>;\n",
         WebSourceKind::Tsx},
        {"type C = ({\n  a\n}: P) => void;\nconst v = <p>{(({ b }: Q) => b)(q)}</p>;\n", WebSourceKind::Tsx, true},
        {"export const v = <label class=\"a\" for={id} default='b'\n  if=<b />>{x}</label>;\n", WebSourceKind::Jsx},
        {"const v = <p title=\" class='x'\" data-for=\"1\">x class=\"y\" {/* for=\"z\" */}</p>;\n// in=\"q\"\n",
         WebSourceKind::Jsx},
        {"type M = keyof readonly any[];\nconst n = (import('./y').then(g)), m = (import('./x'));\n"
         "h(import('./z').q, (import('./w')).then(k));\n",
         WebSourceKind::Ts},
        {"declare namespace string { type submodule = 1 }\nlet s: string.submodule, u: Module<unknown.$>;\n"
         "type T = number.$ | object.x.y | any.a | boolean.b | symbol.c | never.d;\n",
         WebSourceKind::DTs},
        {"declare const type: 1, t: 2;\ntype Ark = 3;\nexport { type, type Ark };\nexport { t, type };\n"
         "export { type as a, type as as };\nexport {\n  type // the value\n} from './m';\n",
         WebSourceKind::Ts},
        {"export interface Parameter {\n  name: string\n  in: \"query\" | \"path\"\n  readonly f?: (x: A) => B\n"
         "  in?: 2\n  b: 1 // one\n  instanceof: 3\n}\ntype T = {\n  a: 1\n  in?: 2\n}\n",
         WebSourceKind::Ts},
        {"let as = [1];\nexport let /* c */ as2 = as;\nfor (let as of xs) {}\nconst v = o.let as number;\n",
         WebSourceKind::Ts},
        {"export const F = class<in E> {\n  e?: E\n};\nconst M = class<in out T, U> extends B {};\n",
         WebSourceKind::Ts},
    };
    for (const Case& c : cases) {
        ParsedSource parsed = parse_web_source(c.text, c.kind);
        EXPECT_TRUE(parsed.diagnostics.empty()) << c.text;
        const auto& records = parsed.tree.records();
        ASSERT_FALSE(records.empty());
        // The first record must end exactly with the text, trailing newline included, so nothing
        // was cut off or added.
        EXPECT_EQ(records[0].end, std::string_view(c.text).size()) << c.text;
        for (const NodeRecord& r : records) {
            // A range outside the text ends the test before the nodes below are asked for their
            // text.
            ASSERT_LE(r.start, r.end);
            ASSERT_LE(r.end, std::string_view(c.text).size());
        }
        // No function here has a name or body of its own, and every type
        // argument is text of the source.
        for (std::uint32_t i = 0; i < records.size(); ++i) {
            Node n = parsed.tree.node(i);
            std::optional<FunctionView> f = function_view(n);
            if (f && !c.has_functions) {
                // None of the texts names a function _, so such a name could not have come from
                // the source.
                EXPECT_FALSE(f->body || f->name.text() == "_") << c.text;
            }
            // The loop includes node 0, so parent() must return something is() can be called on
            // even there.
            if (n.parent().is(NodeKind::TypeArguments) && n.is_named()) {
                EXPECT_NE(n.text(), "") << c.text;
            }
        }
    }
    // The type-only star exports keep their `type`.
    ParsedSource star = parse_web_source("export type * from 'm';\nexport * from 'n';\nexport type * as t from 'o';\n",
                                         WebSourceKind::Ts);
    std::vector<std::pair<ExportForm, bool>> star_forms;
    for (Node statement : star.tree.root().children()) {
        if (std::optional<ExportView> view = export_view(statement))
            star_forms.push_back({view->form, view->type_only});
    }
    EXPECT_EQ(star_forms, (std::vector<std::pair<ExportForm, bool>>{
                              {ExportForm::All, true}, {ExportForm::All, false}, {ExportForm::AllAs, true}}));
    // `type` as a name keeps the type-only marks where they are written.
    ParsedSource named_type = parse_web_source(
        "type Ark = 1;\nexport { type, type Ark, type as t, type as as, type as, type as as b };\n", WebSourceKind::Ts);
    EXPECT_TRUE(named_type.diagnostics.empty());
    std::vector<std::string> specifiers;
    for (Node statement : named_type.tree.root().children()) {
        std::optional<ExportView> view = export_view(statement);
        if (!view) continue;
        for (const ExportSpecifierView& s : view->specifiers) {
            // Each specifier becomes one string, so the local name, the new name and the type-only
            // mark are compared together and in order. exported tests false when nothing is
            // renamed.
            specifiers.push_back(std::string(s.local.text()) +
                                 (s.exported ? " as " + std::string(s.exported.text()) : "") +
                                 (s.type_only ? " (type)" : ""));
        }
    }
    EXPECT_EQ(specifiers, (std::vector<std::string>{"type", "Ark (type)", "type as t", "type as as", "as (type)",
                                                    "as as b (type)"}));
    ParsedSource reserved = parse_web_source("const c = 1;\nexport { c as const };\n", WebSourceKind::Js);
    std::optional<ExportView> e = export_view(reserved.tree.root().first_named_child().next_sibling());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->specifiers.size(), 1u);
    EXPECT_EQ(e->specifiers[0].exported.text(), "const");
}

// Contextual words used as names are read as written, in place, and a
// literal holding a NUL keeps it.
TEST(WebParse, ContextualWordsKeepTheirTextAndPlace) {
    struct Case {
        std::string_view text;
        WebSourceKind kind;
        std::string_view word;
        std::uint32_t start;
    };
    // Starts are byte offsets. In the f call the NUL takes one byte, so the 1 stands at 7. In the
    // two-line texts the first line takes bytes 0 to 28 with its newline, which puts f at 37 and g
    // at 63; W follows the bracket at 64 and the 14 bytes of import('./w'). and so stands at 79.
    const Case cases[] = {
        {"class A { accessor() { return 1; } }\n", WebSourceKind::Ts, "accessor", 10},
        {"class A { accessor = 1 }\n", WebSourceKind::Tsx, "accessor", 10},
        {"class A { static accessor() {} }\nconst o = { accessor() {} };\n", WebSourceKind::Ts, "accessor", 17},
        {"for (using of xs) { f(using); }\n", WebSourceKind::Js, "using", 5},
        {"for (using of xs) { f(using); }\n", WebSourceKind::Ts, "using", 22},
        {"for (using of xs) { f(using); }\n", WebSourceKind::Ts, "xs", 14},
        {"let as = 1;\n", WebSourceKind::Ts, "as", 4},
        {"f('\0', 1);\n"sv, WebSourceKind::Js, "1", 7},
        {"const v = <div class=\"a\" />;\n", WebSourceKind::Jsx, "class", 15},
        {"type A = ({ a: b }: P) => void;\n", WebSourceKind::Ts, "({ a: b }: P) => void", 9},
        {"type A = ({ a: b }: P) => void;\n", WebSourceKind::Ts, "({ a: b }: P)", 9},
        {"let v = f<import('./v').V>();\n", WebSourceKind::Ts, "<import('./v').V>", 9},
        // Positions after several such forms stay exact.
        {"type A = ({ a }: P) => void;\nlet v = f<import('./v').V>(), w = g<import('./w').W>();\n", WebSourceKind::Ts,
         "W", 79},
        {"type A = ({ a }: P) => void;\nlet v = f<import('./v').V>(), w = g<import('./w').W>();\n", WebSourceKind::Ts,
         "g<import('./w').W>()", 63},
        {"interface P {\n  n: string\n  in: 1\n}\n", WebSourceKind::Ts, "in", 28},
    };
    for (const Case& c : cases) {
        ParsedSource parsed = parse_web_source(c.text, c.kind);
        EXPECT_TRUE(parsed.diagnostics.empty()) << c.text;
        bool found = false;
        for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
            Node n = parsed.tree.node(i);
            // Several nodes can cover the same text, so it is enough that one named node starts at
            // the offset and reads exactly as the word.
            found = found || (n.is_named() && n.start() == c.start && n.text() == c.word);
        }
        EXPECT_TRUE(found) << c.word << " at " << c.start << " in " << c.text;
    }
    ParsedSource nul = parse_web_source("const s = 'a\0b';\n"sv, WebSourceKind::Ts);
    std::vector<std::string> strings;
    for (std::uint32_t i = 0; i < nul.tree.size(); ++i) {
        Node n = nul.tree.node(i);
        if (n.is(NodeKind::String)) strings.push_back(std::to_string(n.start()) + ":" + string_value(n));
    }
    // The s suffix keeps the NUL in the expected string. The literal's quote is at byte 10, and
    // string_value must return all three characters between the quotes.
    EXPECT_EQ(strings, std::vector<std::string>{"10:a\0b"s});
}

// Thousands of calls with import-type arguments are each placed exactly.
TEST(WebParse, PlacesEveryCallWithImportTypeArguments) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "let v" + std::to_string(i) + " = f<import('./m').T>();\n";
    // The statements grow as the counter gains digits, so an offset worked out from a fixed length
    // would drift. The expected place of the last call is therefore searched for in the text.
    const std::size_t last = text.rfind("f<");
    ParsedSource parsed = parse_web_source(text, WebSourceKind::Ts);
    EXPECT_TRUE(parsed.diagnostics.empty());
    std::size_t calls = 0;
    bool last_found = false;
    for (std::uint32_t i = 0; i < parsed.tree.size(); ++i) {
        Node n = parsed.tree.node(i);
        if (!n.is(NodeKind::CallExpression) || !n.text().starts_with("f<")) continue;
        ++calls;
        EXPECT_EQ(n.text(), "f<import('./m').T>()");
        last_found = last_found || n.start() == last;
    }
    // The count catches a call that is lost or listed twice, where the text check above catches
    // one with a wrong start or end.
    EXPECT_EQ(calls, 5000u);
    EXPECT_TRUE(last_found);
}

// A message quoting the source shows its control bytes escaped, never raw.
TEST(WebParse, QuotesControlBytesEscaped) {
    struct Case {
        std::string_view text;
        SourceSyntaxError error;
    };
    const Case cases[] = {
        {"f(1);\0\n"sv, {"unexpected '\\u0000'", 5, 6, 1, 5}},
        {"const \x01 = 1;\n"sv, {"unexpected '\\u0001 = 1;'", 6, 7, 1, 6}},
        {"let a = 1;\nx\x1b\r\n"sv, {"unexpected '\\u001b'", 12, 13, 2, 1}},
    };
    for (const Case& c : cases) {
        std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(c.text, WebSourceKind::Js);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(WebParse, RejectsDeepNestingWithoutExhaustingTheStack) {
    // A parser that recursed once per bracket without a limit could run out of stack at this
    // depth, and that would end the whole test program instead of failing one check.
    const std::size_t depth = 100000;
    std::string brackets = "x = " + std::string(depth, '[') + std::string(depth, ']') + ";\n";
    std::string blocks = std::string(depth, '{') + std::string(depth, '}');
    std::string calls = "f" + std::string(depth, '(') + std::string(depth, ')');
    // For these three shapes only the refusal is checked; the message is checked below, for the
    // brackets as Ts.
    for (const std::string& text : {brackets, blocks, calls}) {
        std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(text, WebSourceKind::Js);
        ASSERT_FALSE(parsed.has_value());
    }
    std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(brackets, WebSourceKind::Ts);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, "source is nested too deeply");
    // The limit must still leave room for 200 levels.
    std::string shallow = "x = " + std::string(200, '[') + std::string(200, ']') + ";\n";
    EXPECT_TRUE(parse_checked(shallow, WebSourceKind::Ts).has_value());
}

TEST(WebParse, InvalidUtf8IsReportedAtTheFirstInvalidSequence) {
    struct Case {
        std::string text;
        std::uint64_t start, end, line, column;
    };
    // A three-byte sequence cut short after two bytes is reported as both of them, 4 to 6 in the
    // second case, and standing inside a string literal does not change that. The byte 0xC0 cannot
    // begin a valid sequence, so in the last case the range is that byte alone, 5 to 6.
    const Case cases[] = {
        {"\xff", 0, 1, 1, 0},
        {"a\nb\n\xe2\x82", 4, 6, 3, 0},
        {"x = '\xe2\x82' + 1;\n", 5, 7, 1, 5},
        {"ok\n  \xc0\xaf", 5, 6, 2, 2},
    };
    for (const Case& c : cases) {
        std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(c.text, WebSourceKind::Js);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), (SourceSyntaxError{"source is not valid UTF-8", c.start, c.end, c.line, c.column}));
    }
}

TEST(WebParse, ReportsTheFirstDiagnosticByOffsetLengthAndMessage) {
    std::string_view text = "ab\ncd\nef";
    std::vector<Diagnostic> diagnostics = {{"late", 7, 1}, {"b", 3, 2}, {"a", 3, 2}, {"short", 3, 0}};
    EXPECT_EQ(report_syntax_errors(text, diagnostics), (SourceSyntaxError{"short", 3, 3, 2, 0}));
    EXPECT_EQ(report_syntax_errors(text, {{"past", 100, 5}}), (SourceSyntaxError{"past", 8, 8, 3, 2}));
    // An empty list still gives an error, placed at the start of the text.
    EXPECT_EQ(report_syntax_errors(text, {}), (SourceSyntaxError{"source contains invalid syntax", 0, 0, 1, 0}));
    std::expected<ParsedSource, SourceSyntaxError> bad = parse_checked("let a = 1;\nlet b = ;\n", WebSourceKind::Ts);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().line, 2u);
}

TEST(WebLocations, AreClampedAndMovedIntoTheEnclosingText) {
    std::string_view text = "one\r\ntwo\nthree";
    EXPECT_EQ(source_location(text, 5, 8), (SourceLocation{5, 8, 2, 0}));
    EXPECT_EQ(source_location(text, 4, 2), (SourceLocation{4, 4, 1, 4}));
    EXPECT_EQ(source_location(text, 99, 100), (SourceLocation{14, 14, 3, 5}));
    LineIndex index(text);
    for (std::uint64_t at = 0; at <= text.size() + 1; ++at)
        EXPECT_EQ(index.location(at, at + 1), source_location(text, at, at + 1));
    // The index starts from the line of its last answer: asked backwards, by
    // jumps, and over empty lines it answers as a fresh count does.
    for (std::uint64_t at = text.size() + 2; at-- > 0;)
        EXPECT_EQ(index.location(at, at), source_location(text, at, at)) << at;
    for (std::uint64_t at : {13, 0, 9, 4, 5, 14, 3, 8, 2, 10})
        EXPECT_EQ(index.location(at, at), source_location(text, at, at)) << at;
    // Six bytes, so offset 6 is the end of the text, on the empty line after the last newline.
    std::string_view empty_lines = "\n\n\na\n\n";
    LineIndex empty_index(empty_lines);
    for (std::uint64_t at : {0, 1, 2, 3, 4, 5, 6, 5, 3, 0, 6, 2})
        EXPECT_EQ(empty_index.location(at, at), source_location(empty_lines, at, at)) << at;
    // Over many lines, by short and long jumps either way, from every line reached.
    std::string many_lines;
    // Line lengths run from 0 to 6, so one line in seven is empty, and the text comes to 1197
    // bytes.
    for (int k = 0; k < 300; ++k) many_lines += std::string(static_cast<std::size_t>(k % 7), 'x') + "\n";
    LineIndex many_index(many_lines);
    for (std::uint64_t at = 0, jump = 0; jump < 40; ++jump) {
        // The list is evaluated once, before the body changes at, so all six targets are computed
        // from the same offset while each query follows on from the one before.
        for (std::uint64_t target : {at + 1, at + jump * 37, at / 3, std::uint64_t{0}, at + 5, many_lines.size()}) {
            at = std::min<std::uint64_t>(target, many_lines.size());
            EXPECT_EQ(many_index.location(at, at), source_location(many_lines, at, at)) << at;
        }
        // The last target left at at 1197, the end of the text. This scatters the next start, to
        // 1191 after the first round and 124 after the second, and dividing by the size plus one
        // lets the end itself come up.
        at = (at * 7 + jump * 131) % (many_lines.size() + 1);
    }
    // Over a text of many kilobytes: forward, far back, and forward again, by
    // small and large steps.
    std::string long_text;
    for (int k = 0; long_text.size() < 40'000; ++k)
        long_text += std::string(static_cast<std::size_t>(k * 7 % 61), 'w') + "\n";
    LineIndex long_index(long_text);
    std::uint64_t at = 0;
    for (int step = 0; step < 400; ++step) {
        // One step in fifty falls back to a fifth of the offset. The others go forward by less
        // than 1500 bytes, 970 at step 10 and 52 at step 16, and wrap round past the end of the
        // text.
        at = step % 50 == 49 ? at / 5 : (at + static_cast<std::uint64_t>(step * 97 % 1500)) % (long_text.size() + 1);
        EXPECT_EQ(long_index.location(at, at), source_location(long_text, at, at)) << at;
    }
    // A location of the slice "two" (starting at byte 5), moved into the text.
    EXPECT_EQ(move_location(text, 5, {1, 2, 1, 1}), (SourceLocation{6, 7, 2, 1}));
    // A plain 64-bit sum of this base and 5 would wrap to 3, an offset inside the text; the result
    // must be clamped to the end instead.
    EXPECT_EQ(move_location(text, UINT64_MAX - 1, {5, 9, 1, 5}), (SourceLocation{14, 14, 3, 5}));
    // Moving through a line index of the text gives the same locations.
    const SourceLocation slice_locations[] = {{0, 0, 1, 0}, {1, 2, 1, 1}, {3, 4, 1, 3}, {4, 9, 2, 0}, {5, 9, 1, 5}};
    for (std::uint64_t base :
         {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{5}, std::uint64_t{14}, std::uint64_t{UINT64_MAX - 1}}) {
        // The index is the one queried above, so it starts from the line it answered last, and the
        // result must not depend on that. At base 14 all five locations are clamped to the end of
        // the text.
        for (const SourceLocation& location : slice_locations)
            EXPECT_EQ(move_location(index, base, location), move_location(text, base, location))
                << base << " " << location.start;
    }
}

}  // namespace
