/*
 * Runs short script texts through `extract_script_facts` and compares the imports, exports,
 * bindings, calls, classes and models it reports. `facts_of` unwraps the result, while `at` works
 * out an expected location from the same text, so the two meet in whole-record comparisons. Vector
 * sizes are asserted before elements are indexed, which ends a test before it can read past the
 * end. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/facts/web_module_facts.hpp"

namespace {

using namespace quorv::web;

// A rejected text is recorded as a failure and yields empty facts. `EXPECT_TRUE` is used because
// gtest's fatal assertions need a function that returns void, so the caller goes on to its own
// checks.
WebModuleFacts facts_of(std::string_view text, WebSourceKind kind = WebSourceKind::Ts) {
    std::expected<WebModuleFacts, SourceSyntaxError> facts = extract_script_facts(text, kind);
    EXPECT_TRUE(facts.has_value()) << text << ": " << (facts ? "" : facts.error().message);
    return facts ? *facts : WebModuleFacts{};
}

// Occurrences count from zero, and the search resumes one byte after the last match, so
// overlapping matches count too. `part` must occur often enough, since a failed `find` gives
// `npos` and a meaningless range. The match may lie inside a longer word, so the test texts must
// place the wanted one first.
SourceLocation at(std::string_view text, std::string_view part, std::size_t occurrence = 0) {
    std::size_t start = text.find(part);
    for (std::size_t k = 0; k < occurrence; ++k) start = text.find(part, start + 1);
    return quorv::web::syntax::source_location(text, start, start + part.size());
}

TEST(WebModuleFacts, EmptyTextHasNoFacts) { EXPECT_EQ(facts_of(""), WebModuleFacts{}); }

TEST(WebModuleFacts, RejectedTextsGiveTheirOneError) {
    std::expected<WebModuleFacts, SourceSyntaxError> bad = extract_script_facts("\xff", WebSourceKind::Ts);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (SourceSyntaxError{"source is not valid UTF-8", 0, 1, 1, 0}));
    bad = extract_script_facts("a\nb\n\xe2\x82", WebSourceKind::Ts);
    ASSERT_FALSE(bad);
    // The lines `a` and `b` take two bytes each with their line feeds, so the cut-off sequence
    // covers bytes 4 to 6. The line is counted from 1 and the column from 0.
    EXPECT_EQ(bad.error(), (SourceSyntaxError{"source is not valid UTF-8", 4, 6, 3, 0}));
    // Each statement parses alone; it is declaring `a` twice in one scope that gets the text
    // rejected.
    EXPECT_FALSE(extract_script_facts("let a = 1; let a = 2;", WebSourceKind::Ts));
}

TEST(WebModuleFacts, ImportsKeepTheirBindingsAndKinds) {
    std::string_view text =
        "import 'side';\n"
        "import React, { useState as s, type T } from 'react';\n"
        "import type { A } from './a';\n"
        "import * as ns from \"n\\x73\";\n"
        "import { 'quoted name' as q } from 'm';\n"
        "import legacy = require('legacy');\n";
    WebModuleFacts f = facts_of(text);
    // Six statements give five facts, because `import legacy = require('legacy')` is not among
    // them.
    ASSERT_EQ(f.imports.size(), 5u);
    EXPECT_EQ(f.imports[0], (WebImportFact{"side", {}, 0, at(text, "import 'side';"), false, false}));
    // Each pair holds the local name first and the imported name second, with `default` and `*`
    // standing for the forms that name no export.
    EXPECT_EQ(f.imports[1].bindings,
              (std::vector<WebImportBinding>{{"React", "default"}, {"s", "useState"}, {"T", "T"}}));
    EXPECT_EQ(f.imports[1].binding_count, 3u);
    // A `type` on a single binding leaves the whole import a value import; only `import type` sets
    // the flag.
    EXPECT_FALSE(f.imports[1].type_only);
    EXPECT_TRUE(f.imports[2].type_only);
    // The specifier is the decoded string, in which the escape `\x73` has become `s`.
    EXPECT_EQ(f.imports[3].specifier, "ns");
    EXPECT_TRUE(f.imports[3].namespace_);
    EXPECT_EQ(f.imports[3].bindings, (std::vector<WebImportBinding>{{"ns", "*"}}));
    EXPECT_EQ(f.imports[4].bindings, (std::vector<WebImportBinding>{{"q", "quoted name"}}));
    // The sum is 0 + 3 + 1 + 1 + 1, with type bindings counted as well.
    EXPECT_EQ(f.imported_binding_count, 6u);
}

TEST(WebModuleFacts, ExportsCountAsTheTopLevelPassSays) {
    struct Case {
        const char* text;
        std::uint64_t public_exports, runtime, function_declarations, re_exports;
    };
    // The counts follow different rules. `export {} from` is one public export though it names
    // nothing, and an overload signature counts like its implementation, so `h` gives 2 and 2. An
    // anonymous default function is a runtime declaration but not a function declaration, whereas
    // an anonymous default class is neither.
    const Case cases[] = {
        {"export const a = 1, b = f();", 2, 2, 0, 0},
        {"const a = 1, b = 2; export { a, b };", 2, 2, 0, 0},
        {"export {} from './m';", 1, 0, 0, 1},
        {"export { a, b } from './m';", 2, 0, 0, 1},
        {"export * from './m'; export * as ns from './n';", 2, 0, 0, 2},
        {"export type Shape = { a: number };", 1, 0, 0, 0},
        {"export default function () {}", 1, 1, 0, 0},
        {"export function g() {}", 1, 1, 1, 0},
        {"function h(): void; function h() {}", 0, 2, 2, 0},
        {"export default class {}", 1, 0, 0, 0},
        {"declare class Ambient {} export declare class Out {}", 1, 0, 0, 0},
        {"export enum E { A } const enum F { B }", 1, 2, 0, 0},
        {"export namespace N {} export interface I {}", 2, 0, 0, 0},
        {"declare const x: number; export = x;", 0, 1, 0, 0},
        {"export default 42;", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WebModuleFacts f = facts_of(c.text);
        EXPECT_EQ(f.public_export_count, c.public_exports) << c.text;
        EXPECT_EQ(f.runtime_declaration_count, c.runtime) << c.text;
        EXPECT_EQ(f.function_declaration_count, c.function_declarations) << c.text;
        // Re-exports are counted by statement, not by name: `export { a, b } from './m'` is two
        // public exports but one re-export.
        EXPECT_EQ(f.re_exports.size(), c.re_exports) << c.text;
    }
}

TEST(WebModuleFacts, BindingsAndModuleCalls) {
    std::string_view text =
        "export const a = 1, b = f();\n"
        "const { c, d } = load(), e = api.client.get(), g = await h(), k = (m()), n = new N(), o = p?.();\n"
        "setup();\n"
        "  config.init(1);\n"
        "await later();\n"
        "new Thing();\n";
    WebModuleFacts f = facts_of(text, WebSourceKind::Mts);
    // A destructuring pattern is one binding named by its source text, so `{ c, d }` adds one and
    // the total is eight.
    ASSERT_EQ(f.bindings.size(), 8u);
    EXPECT_EQ(f.bindings[0], (WebBindingFact{std::nullopt, "a", std::nullopt, at(text, "a")}));
    EXPECT_EQ(f.bindings[1], (WebBindingFact{at(text, "f"), "b", "f", at(text, "b")}));
    EXPECT_EQ(f.bindings[2].name, "{ c, d }");
    EXPECT_EQ(f.bindings[2].initializer_call, "load");
    EXPECT_EQ(f.bindings[3].initializer_call, "api.client.get");
    // An awaited, parenthesized or optional call and a `new` expression are not taken as the
    // initializer's call.
    for (int k : {4, 5, 6, 7}) EXPECT_FALSE(f.bindings[k].initializer_call) << f.bindings[k].name;
    ASSERT_EQ(f.module_calls.size(), 2u);
    // The first location covers only the callee and the last the whole statement with its
    // semicolon. The `await` and `new` statements that follow give no module call.
    EXPECT_EQ(f.module_calls[0], (WebBindingFact{at(text, "setup"), "setup", "setup", at(text, "setup();")}));
    EXPECT_EQ(f.module_calls[0].location.column, 0u);
    EXPECT_EQ(f.module_calls[1].name, "config.init");
    EXPECT_EQ(f.module_calls[1].location.column, 2u);
}

TEST(WebModuleFacts, ClassesAndTheirErrorSuperclass) {
    std::string_view text =
        "class Plain {}\n"
        "export class Failure extends Error {}\n"
        "class Remote extends api.errors.RemoteError {}\n"
        "class Short extends Err {}\n"
        "declare class Ambient {}\n"
        "export default class {}\n";
    WebModuleFacts f = facts_of(text);
    // The ambient class and the unnamed default class are left out, here and in the runtime count
    // below.
    ASSERT_EQ(f.classes.size(), 4u);
    EXPECT_EQ(f.classes[0], (WebClassFact{"Plain", at(text, "Plain"), false, false}));
    EXPECT_EQ(f.classes[1], (WebClassFact{"Failure", at(text, "Failure"), true, true}));
    // A superclass reached through a dotted path can still mark an error class, while the bare
    // name `Err` does not.
    EXPECT_TRUE(f.classes[2].error_class);
    EXPECT_FALSE(f.classes[3].error_class);
    EXPECT_EQ(f.runtime_declaration_count, 4u);
}

TEST(WebModuleFacts, ModelsAndTheirReadonlyShapes) {
    struct Case {
        const char* text;
        bool readonly_properties, readonly_shape;
    };
    // The second flag also needs property types free of mutable containers such as arrays, tuples,
    // `Map` and `Set`, looked for through unions and intersections but not inside parentheses.
    // Hence `Base & WeakMap<object, number>` fails and `Base & (Extra | WeakMap<object, number>)`
    // passes. Methods and index signatures are not weighed, so an interface with no properties
    // passes both.
    const Case cases[] = {
        {"interface P { readonly a: string[]; readonly b: ReadonlyArray<string> }", true, false},
        {"interface P { readonly a: readonly string[]; readonly b: ReadonlyArray<string> }", true, true},
        {"interface P { readonly a: readonly string[]; b: Map<string, number> }", false, false},
        {"interface P { readonly a: string | Set<string> }", true, false},
        {"interface P { readonly a: WeakSet<object>; readonly b: [number, string] }", true, false},
        {"interface P { readonly a: Base & (Extra | WeakMap<object, number>) }", true, true},
        {"interface P { readonly a: Base & WeakMap<object, number> }", true, false},
        {"interface P { readonly a: Base | Extra & Array<number> }", true, false},
        {"interface P { m(): void; [k: string]: unknown }", true, true},
    };
    for (const Case& c : cases) {
        WebModuleFacts f = facts_of(c.text);
        ASSERT_EQ(f.models.size(), 1u) << c.text;
        EXPECT_EQ(f.models[0].readonly_properties, c.readonly_properties) << c.text;
        EXPECT_EQ(f.models[0].readonly_shape, c.readonly_shape) << c.text;
    }
    std::string_view text =
        "export type Shape = { a: number; 'b-c'?: string; m(): void };\n"
        "type Union = 'a' | 'b';\n"
        "type Wrapped = Readonly<{ a: 1 }>;\n"
        "function f() { interface Inner { x: 1 } }\n"
        "export default interface Props { y: any }\n";
    WebModuleFacts f = facts_of(text);
    // `Union` and `Wrapped` give no model, since neither alias is directly an object type literal.
    ASSERT_EQ(f.models.size(), 3u);
    // The method `m` is missing from the property names, and a quoted key keeps its quotes.
    EXPECT_EQ(
        f.models[0],
        (WebModelFact{"Shape", {"a", "'b-c'"}, at(text, "Shape"), WebModelKind::TypeLiteralAlias, true, false, false}));
    EXPECT_EQ(f.models[1].name, "Props");
    EXPECT_TRUE(f.models[1].exported);
    // Models do not come in source order: `Inner`, nested in a function, follows `Props` though it
    // is written before it.
    EXPECT_EQ(f.models[2].name, "Inner");
    EXPECT_FALSE(f.models[2].exported);
    EXPECT_EQ(f.runtime_declaration_count, 1u);
}

}  // namespace
