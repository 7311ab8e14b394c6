#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "web/parser/parser.hpp"
#include "web/syntax/web_syntax.hpp"

namespace {

using namespace quorv::web;
using syntax::NodeKind;
using syntax::NodeRecord;
using syntax::WebSourceKind;

// One line a node: depth, kind, field, span, flags, and a token's text.
std::string dump(std::string_view text, const std::vector<NodeRecord>& nodes) {
    std::string out;
    std::vector<std::uint32_t> depth(nodes.size(), 0);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        const NodeRecord& r = nodes[i];
        if (r.parent != syntax::kNoNode) depth[i] = depth[r.parent] + 1;
        out += fmt::format("{}{} {} {}-{} {}{}\n", std::string(depth[i] * 2, ' '), syntax::node_kind_name(r.kind),
                           syntax::field_name(r.field), r.start, r.end, r.flags,
                           r.kind == NodeKind::Token ? " " + std::string(text.substr(r.start, r.end - r.start)) : "");
    }
    return out;
}

parser::ParseOutput parse(std::string_view text, WebSourceKind kind) {
    return parser::parse_text(text, syntax::source_type_of(kind));
}

// The named kinds below the root, in pre-order, as one line.
std::string kinds(std::string_view text, WebSourceKind kind) {
    parser::ParseOutput out = parse(text, kind);
    if (!out.diagnostics.empty()) return "rejected: " + out.diagnostics.front().message;
    std::string line;
    for (std::size_t i = 1; i < out.nodes.size(); ++i) {
        if ((out.nodes[i].flags & syntax::kNamed) == 0) continue;
        if (!line.empty()) line += ' ';
        line += syntax::node_kind_name(out.nodes[i].kind);
    }
    return line;
}

// Where the grammar reads a text, our tree is the grammar's tree node for
// node: kinds, fields, spans, anonymous tokens and comments.
TEST(OwnWebParser, BuildsTheTreeTheFactsRead) {
    struct Case {
        const char* text;
        WebSourceKind kind;
    };
    const Case cases[] = {
        {"#!/usr/bin/env node\n// c\nimport fs, { readFile as rf, type X } from 'fs';\nimport * as p from 'p';\n"
         "import 'side';\nexport { a, b as c } from './m';\nexport * from 'a';\nexport * as ns from 'n';\n",
         WebSourceKind::Ts},
        {"export default class Foo<T extends object = {}> extends Base<T> implements I, J {\n"
         "  private readonly x: number = 1;\n  static y?: string;\n  @dec() method(a: string, b?: number, ...r: "
         "any[]): "
         "void { return; }\n  get z(): number { return this.x; }\n  constructor(public p: string) { super(); }\n"
         "  abstract m(): void;\n  [key: string]: any;\n}\n",
         WebSourceKind::Ts},
        {"interface I<T> extends A, B.C<T> { a: string; b?(x: number): void; readonly c: T[]; new (x: string): I<T>; "
         "(y: number): string; [k: string]: unknown }\n"
         "type U = A | B & C | (D extends E ? F : G) | keyof T | T[K] | typeof x.y | `a${B}c` | [a: string, b?: "
         "number, ...c: any[]];\ntype M = { readonly [K in keyof T]-?: T[K] };\ntype Fn = <T>(x: T) => x is string;\n"
         "type G = T extends (...a: any) => infer R ? R : never;\n",
         WebSourceKind::Ts},
        {"enum E { A = 1, B, C = 'c' }\ndeclare module 'x' { export const y: number; }\nnamespace N.M { export "
         "function f(): void {} }\ndeclare global { interface Window { a: string } }\nexport = foo;\n",
         WebSourceKind::DTs},
        {"function f<T>(this: Window, a: T, { b, c: [d] }: any = {}): asserts a is T {\n"
         "  const x = a as unknown as string, y = <number>a, z = f<string>(a)!;\n"
         "  for (const [k, v] of Object.entries(x)) { if (k) continue; else break; }\n"
         "  for (let i = 0; i < 10; i++) {}\n  for (var k in o) {}\n  do { x++; } while (false);\n"
         "  switch (x) { case 1: case 2: f(); break; default: return; }\n"
         "  try { throw new Error('x'); } catch (e: unknown) { } finally { }\n  l: for (;;) { break l; }\n"
         "  const re = /ab+c/gi, t = `x${a + b}y${c}`;\n"
         "  const o = { a, b: 1, [c]: 2, d() {}, async e() {}, get f() { return 1; }, ...g };\n"
         "  const h = async (x: number, y?: string): Promise<void> => { await x; }, i = x => x * 2;\n"
         "  a?.b?.[c]?.(d);\n  a ?\?= b || c && d ?? e;\n  [a, b] = [b, a];\n  ({ a, b = 1 } = c);\n"
         "  new Foo<string>(1);\n  void 0, typeof x, delete x.y;\n  return x satisfies string;\n}\n",
         WebSourceKind::Ts},
        {"'use strict';\nclass A extends B { #x = 1; static #y; static { init(); } get x() { return this.#x; } "
         "static async *gen() { yield* other(); } }\nfunction* g() { const x = yield 1; }\n"
         "async function h() { for await (const x of y) {} }\nexport default function () {}\n"
         "export const f = (a, b = 1, ...c) => a + b;\nconst { x, y: [z = 2], ...rest } = obj;\n"
         "x = a ? b : c ? d : e;\nimport.meta.url;\na = b\n(c)\n`t ${`n ${deep}`}`;\ntag`h ${w}`;\n"
         "x = 0x1F + 1e10 + .5 + 1_000n;\n/* b */ x /= 2 / 3;\na?.b?.[c]?.(d);\nexport { x as default };\n",
         WebSourceKind::Js},
        {"export const App = ({ name }: { name: string }) => (\n  <div className=\"app\" data-x=\"1\" {...props}>\n"
         "    Hello, {name}! &amp; more\n    <Foo.Bar x={1} y=\"s\" />\n    <>fragment</>\n    {/* c */}\n"
         "    {list.map((i) => <li key={i}>{i}</li>)}\n  </div>\n);\nconst g = <T,>(x: T) => x;\n",
         WebSourceKind::Tsx},
        {"let a: import('svelte').Component<P>;\nlet b: typeof import('x');\ntype H = import('./e').E[K];\n"
         "class C { override m(): void {} declare y: string; }\nexport = function f(p: string): string;\n",
         WebSourceKind::DTs},
    };
    for (const Case& c : cases) {
        syntax::ParsedSource grammar = syntax::parse_web_source(c.text, c.kind);
        ASSERT_TRUE(grammar.diagnostics.empty()) << c.text;
        parser::ParseOutput ours = parse(c.text, c.kind);
        ASSERT_TRUE(ours.diagnostics.empty()) << c.text << "\n" << ours.diagnostics.front().message;
        EXPECT_EQ(dump(c.text, ours.nodes), dump(c.text, grammar.tree.records())) << c.text;
    }
}

// Valid forms the grammars refused: each is read, in the shape of its kind.
TEST(OwnWebParser, ReadsTheFormsTheGrammarsRefused) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        const char* kinds;
    };
    const Case cases[] = {
        {"const D = styled.div<{ a: boolean }>`c`;", WebSourceKind::Tsx,
         "lexical_declaration variable_declarator identifier call_expression instantiation_expression "
         "member_expression identifier property_identifier type_arguments object_type property_signature "
         "property_identifier type_annotation predefined_type template_string string_fragment"},
        {"interface P { abstract?: boolean; function: string }", WebSourceKind::Ts,
         "interface_declaration type_identifier interface_body property_signature property_identifier "
         "type_annotation predefined_type property_signature property_identifier type_annotation predefined_type"},
        {"export { function, class as c } from 'm';", WebSourceKind::Js,
         "export_statement export_clause export_specifier identifier export_specifier identifier identifier "
         "string string_fragment"},
        {"type K = keyof readonly string[];", WebSourceKind::Ts,
         "type_alias_declaration type_identifier index_type_query readonly_type array_type predefined_type"},
        {"type V<in out T> = T;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier type_parameters type_parameter type_identifier type_identifier"},
        {"for (using x of y) {}\nfor (await using z of w) {}", WebSourceKind::Ts,
         "for_in_statement identifier identifier statement_block for_in_statement identifier identifier "
         "statement_block"},
        {"class C { static accessor x = 1; }", WebSourceKind::Ts,
         "class_declaration type_identifier class_body public_field_definition property_identifier number"},
        {"type S = string.x;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier nested_type_identifier identifier type_identifier"},
        {"let a = f<T>;", WebSourceKind::Ts,
         "lexical_declaration variable_declarator identifier instantiation_expression identifier type_arguments "
         "type_identifier"},
        {"export default function (a: T): U;\nexport default function (a) {}", WebSourceKind::Ts,
         "export_statement function_signature formal_parameters required_parameter identifier type_annotation "
         "type_identifier type_annotation type_identifier export_statement function_expression formal_parameters "
         "required_parameter identifier statement_block"},
        {"import json from './d.json' with { type: 'json' };", WebSourceKind::Mjs,
         "import_statement import_clause identifier string string_fragment import_attribute object pair "
         "property_identifier string string_fragment"},
        {"type F = ({ a }) => void;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier function_type formal_parameters required_parameter object_pattern "
         "shorthand_property_identifier_pattern predefined_type"},
        {"<input class />;", WebSourceKind::Jsx,
         "expression_statement jsx_self_closing_element identifier jsx_attribute property_identifier"},
        {"const r = a / b / c, s = x ? /re/g : /=/;", WebSourceKind::Js,
         "lexical_declaration variable_declarator identifier binary_expression binary_expression identifier "
         "identifier identifier variable_declarator identifier ternary_expression identifier regex regex_pattern "
         "regex_flags regex regex_pattern"},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(c.text, c.kind), c.kinds) << c.text;
}

TEST(OwnWebParser, NamesTheFirstProblemWithItsPosition) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        const char* message;
        std::uint32_t start;
    };
    const Case cases[] = {
        {"const a = ;\n", WebSourceKind::Ts, "unexpected ';'", 10},
        {"f(1, 2\n", WebSourceKind::Js, "unexpected end of input", 7},
        {"let x: number = 1;\n", WebSourceKind::Js, "unexpected ': number = 1;'", 5},
        {"class { }\n", WebSourceKind::Ts, "unexpected '{ }'", 6},
        {"const s = 'open\n", WebSourceKind::Js, "unexpected ''open'", 10},
    };
    for (const Case& c : cases) {
        parser::ParseOutput out = parse(c.text, c.kind);
        ASSERT_EQ(out.diagnostics.size(), 1u) << c.text;
        EXPECT_EQ(out.diagnostics[0].message, c.message) << c.text;
        EXPECT_EQ(out.diagnostics[0].start, c.start) << c.text;
        EXPECT_TRUE(out.nodes.empty());
    }
}

struct DeepJob {
    std::string text;
    parser::ParseOutput out;
};

void* parse_deep(void* argument) {
    auto* job = static_cast<DeepJob*>(argument);
    job->out = parse(job->text, WebSourceKind::Ts);
    return nullptr;
}

// The parse keeps a stack of its own: a caller with a small stack reads deep
// nesting below the limit, and 100,000 brackets are a rejection.
TEST(OwnWebParser, DeepNestingIsARejectionNeverAnOverflow) {
    std::string nested;
    for (int k = 0; k < 1000; ++k) nested += "f(() => [";
    nested += "x";
    for (int k = 0; k < 1000; ++k) nested += "])";
    DeepJob within{"export const v = " + nested + ";\n", {}};
    DeepJob beyond{std::string(100000, '[') + std::string(100000, ']'), {}};
    for (DeepJob* job : {&within, &beyond}) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, parse_deep, job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
    EXPECT_TRUE(within.out.diagnostics.empty());
    ASSERT_EQ(beyond.out.diagnostics.size(), 1u);
    EXPECT_EQ(beyond.out.diagnostics[0].message, "source is nested too deeply");
}

// Every prefix of a valid text ends in a verdict; nested parentheses cost one
// scan, not one for each level.
TEST(OwnWebParser, EndsOnEveryPrefixAndScansParenthesesOnce) {
    const std::string text =
        "export const f = async <T,>(a: T, { b }: { b: string } = {}) => `x${a}` as const;\n"
        "class C { #p = /[/]x/g; m() { return (((a) => a)(1)); } }\n";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        parser::ParseOutput out = parse(std::string_view(text).substr(0, n), WebSourceKind::Ts);
        EXPECT_EQ(out.nodes.empty(), !out.diagnostics.empty()) << n;
    }
    std::string parens = std::string(1000, '(') + "a" + std::string(1000, ')') + ";";
    EXPECT_TRUE(parse(parens, WebSourceKind::Ts).diagnostics.empty());
}

}  // namespace
