/*
 * Checks errors that depend on the context of a piece of code, such as clashing declarations,
 * misplaced jumps, bad assignment targets and forms that strict code forbids. A table drives the
 * first test: both sources of a row go through parse_checked, and one must fail with the expected
 * message while the other must pass. The second test pins the position that an error reports. The
 * last one parses large and small texts in turn on one thread, so there the order of the texts is
 * part of the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/syntax/web_syntax.hpp"

namespace {

using namespace quorv::web::syntax;

// Each early error: one source that is rejected and a near twin that is
// accepted, with the kind both are parsed as.
struct EarlyErrorCase {
    // Printed when a check fails and compared with nothing. The loop gives no row number, so this
    // name is what leads from a failure back to its row.
    const char* rule;
    // Decides strictness as well as syntax: the Mjs rows for octal literals and eval need no
    // directive, because module code is strict, while the Js rows for strict code start with 'use
    // strict'.
    WebSourceKind kind;
    // Should break the one rule and nothing else: parse_checked returns a single error, so a
    // second mistake in the text could take the place of the one meant.
    const char* rejected;
    // Stays close to the rejected text to show that the rule is not applied too widely. It may
    // also be the very same text, for an error that depends on the kind alone; the test then
    // parses it as another kind.
    const char* accepted;
    // Compared as a prefix, so the wording after it is free to change. Where it quotes a name, the
    // closing quote matters: without it, "Identifier 'a2" would also match an error about a20.
    const char* message;  // start of the rejected source's message
};

// Rows are independent of each other and can be added in any order. Backslashes are doubled for
// C++, so count them in pairs: the text written 'a\\\\\\1' reaches the parser as a, three
// backslashes and 1, which is an escaped backslash followed by the octal escape \1. Its twin
// reaches it with two backslashes, an escaped backslash followed by a plain digit 1, and is valid
// even in strict code.
const EarlyErrorCase kCases[] = {
    // Redeclaration in one scope, with declaration merging respected.
    {"let twice", WebSourceKind::Ts, "let a = 1; let a = 2;", "let a = 1; { let a = 2; }", "Identifier 'a'"},
    {"const and var", WebSourceKind::Js, "const a = 1; var a;", "var a; var a;", "Identifier 'a'"},
    {"var hoisted into a let", WebSourceKind::Js, "let a; { var a; }", "{ let a; } { var a; }", "Identifier 'a'"},
    {"class and function", WebSourceKind::Ts, "class A {} function A() {}", "class A {} namespace A {}",
     "Identifier 'A'"},
    {"interfaces merge", WebSourceKind::Ts, "interface A {} class A {} class A {}",
     "interface A {a: string} interface A {b: string}", "Identifier 'A'"},
    {"overloads", WebSourceKind::Ts, "function f(): void; let f = 1;", "function f(): void; function f() {}",
     "Identifier 'f'"},
    {"enums merge", WebSourceKind::Ts, "enum E { A } const E = 1;", "enum E { A } enum E { B = 2 }", "Identifier 'E'"},
    {"type and value spaces", WebSourceKind::Ts, "const T = 1; let T = 2;", "const T = 1; type T = number;",
     "Identifier 'T'"},
    // Long names that differ only inside their first and last eight bytes are two names.
    {"long names", WebSourceKind::Js, "let handlerForAlphaClickEvent; let handlerForAlphaClickEvent;",
     "let handlerForAlphaClickEvent; let handlerForBravoClickEvent; let handlerForDeltaClickEvent;",
     "Identifier 'handlerForAlphaClickEvent'"},
    // A scope that binds many names still finds each of them, long or short.
    {"many names in one scope", WebSourceKind::Js,
     "let a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, "
     "handlerForAlphaClickEvent; let a2;",
     "let a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, "
     "handlerForAlphaClickEvent; let a20;",
     "Identifier 'a2'"},
    {"long name among many", WebSourceKind::Js,
     "var a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, "
     "handlerForAlphaClickEvent; let handlerForAlphaClickEvent;",
     "var a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, "
     "handlerForAlphaClickEvent; let handlerForBravoClickEvent;",
     "Identifier 'handlerForAlphaClickEvent'"},
    // The last bytes of the text: a name there is the same name as elsewhere.
    {"name at the end of the text", WebSourceKind::Mjs, "let ab = 1; export { ba }", "let ab = 1; export { ab }",
     "Export 'ba'"},
    {"redeclared at the end of the text", WebSourceKind::Js, "let ab; let ab", "let ab; let ba", "Identifier 'ab'"},
    {"parameter and body", WebSourceKind::Js, "function f(a) { let a; }", "function f(a) { var a; }", "Identifier 'a'"},
    {"catch parameter", WebSourceKind::Js, "try {} catch (e) { let e; }", "try {} catch (e) { var e; }",
     "Identifier 'e'"},
    // A declaration file merges ambient declarations with an import of their name, not two imports.
    {"imports in a declaration file", WebSourceKind::DTs, "import { F } from 'a'; import { F } from 'b';",
     "import { F } from 'a';\ndeclare const F: unknown;\ntype F = typeof F;\n", "Identifier 'F'"},
    {"import and ambient constant in a module", WebSourceKind::Ts, "import { F } from 'a'; declare const F: unknown;",
     "import type { F } from 'a'; declare const F: unknown;", "Identifier 'F'"},
    {"import binding", WebSourceKind::Ts, "import { a } from 'm'; const a = 1;",
     "import type { A } from 'm'; const A = 1;", "Identifier 'a'"},
    {"for head", WebSourceKind::Js, "for (let i = 0;;) { var i; }", "for (let i = 0;;) { let i; }", "Identifier 'i'"},
    {"switch cases share a block", WebSourceKind::Js, "switch (x) { case 1: let a; case 2: let a; }",
     "switch (x) { case 1: { let a; } case 2: { let a; } }", "Identifier 'a'"},
    // Local export lists name declarations of the module.
    {"export of an undeclared name", WebSourceKind::Ts, "export { missing };", "const present = 1; export { present };",
     "Export 'missing'"},
    {"export of a type", WebSourceKind::Ts, "export { type Missing };", "interface Shape {} export { type Shape };",
     "Export 'Missing'"},
    {"re-export needs no declaration", WebSourceKind::Ts, "export { a as b };", "export { a as b } from 'm';",
     "Export 'a'"},
    // Jumps.
    {"break outside a loop", WebSourceKind::Js, "break;", "for (;;) { break; }", "Illegal break"},
    {"break inside a function in a loop", WebSourceKind::Js, "for (;;) { (() => { break; })(); }",
     "switch (x) { case 1: break; }", "Illegal break"},
    {"continue in a switch", WebSourceKind::Js, "switch (x) { case 1: continue; }",
     "while (x) { switch (x) { case 1: continue; } }", "Illegal continue"},
    {"undefined label", WebSourceKind::Js, "a: for (;;) { break b; }", "a: for (;;) { break a; }",
     "Undefined label 'b'"},
    {"continue to a block label", WebSourceKind::Js, "a: { for (;;) { continue a; } }",
     "a: b: for (;;) { continue a; }", "Illegal continue statement: 'a'"},
    // return, with, await.
    {"return outside a function", WebSourceKind::Js, "return;", "function f() { return; }", "Illegal return"},
    {"return at the top of CommonJS", WebSourceKind::Mjs, "return;", "return;", "Illegal return"},
    {"return in a static block", WebSourceKind::Js, "class A { static { return; } }",
     "class A { static { (() => { return; })(); } }", "Illegal return"},
    {"with in module code", WebSourceKind::Mjs, "with (a) {}", "with (a) {}", "Strict mode code"},
    {"with in strict code", WebSourceKind::Js, "'use strict'; with (a) {}", "with (a) {}", "Strict mode code"},
    {"await in a script", WebSourceKind::Js, "await f();", "async function g() { await f(); }", "await is only valid"},
    {"await in a plain function", WebSourceKind::Mjs, "function g() { await f(); }", "await f();",
     "await is only valid"},
    {"await using in a plain function", WebSourceKind::Ts, "function g() { await using r = open(); }",
     "async function g() { await using r = open(); }", "await is only valid"},
    {"await using redeclared", WebSourceKind::Ts, "async function g() { await using r = open(); let r; }",
     "async function g() { await using r = open(); { let r; } }", "Identifier 'r'"},
    {"using redeclared", WebSourceKind::Ts, "function g() { using r = open(); const r = 1; }",
     "function g() { using r = open(), s = open(); }", "Identifier 'r'"},
    // Parameters.
    {"duplicate parameters in strict code", WebSourceKind::Js, "'use strict'; function f(a, a) {}",
     "function f(a, a) {}", "Duplicate parameter"},
    {"duplicate parameters of an arrow", WebSourceKind::Js, "const f = (a, a) => 1;", "const f = (a, b) => 1;",
     "Duplicate parameter"},
    {"duplicate parameters with a default", WebSourceKind::Js, "function f(a, a = 1) {}", "function f(a, b = 1) {}",
     "Duplicate parameter"},
    {"duplicate in a destructured parameter", WebSourceKind::Js, "const f = ({ a, b: [c, ...a] }) => 1;",
     "const f = ({ a, b: [c, ...d] }) => 1;", "Duplicate parameter"},
    {"duplicate in a long list", WebSourceKind::Js,
     "const f = (p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p3) => 1;",
     "const f = (p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18) => 1;",
     "Duplicate parameter"},
    // Assignment targets.
    {"optional chain target", WebSourceKind::Ts, "a?.b = 1;", "a.b = 1;", "Invalid left-hand side"},
    {"operator target", WebSourceKind::Js, "a + b = c;", "a + (b = c);", "Invalid left-hand side"},
    {"parenthesised operator target", WebSourceKind::Js, "(a + b) = c;", "(a) = c;", "Invalid left-hand side"},
    {"call as update target", WebSourceKind::Js, "++f();", "++f().x;", "Invalid left-hand side"},
    {"compound target", WebSourceKind::Ts, "(a, b) += 1;", "(b) += 1;", "Invalid left-hand side"},
    {"eval in strict code", WebSourceKind::Mjs, "eval = 1;", "globalThis.eval = 1;", "Unexpected eval"},
    {"type wrappers stay targets", WebSourceKind::Ts, "(a as any)?.b = 1;", "(a as any).b = 1; a! = 2;",
     "Invalid left-hand side"},
    // switch, octal.
    {"two defaults", WebSourceKind::Js, "switch (x) { default: case 1: default: }", "switch (x) { default: case 1: }",
     "More than one default"},
    {"octal number in strict code", WebSourceKind::Mjs, "x = 010;", "x = 0o10;", "Octal literals"},
    {"leading-zero decimal in strict code", WebSourceKind::Js, "'use strict'; x = 09;", "x = 09;", "Octal literals"},
    {"octal escape in strict code", WebSourceKind::Mjs, "x = '\\01';", "x = '\\0';", "Octal escape"},
    {"octal escape after an escaped backslash", WebSourceKind::Mjs, "x = 'a\\\\\\1';", "x = 'a\\\\1';", "Octal escape"},
    {"zero escape before a decimal digit", WebSourceKind::Mjs, "x = 'a\\08';", "x = 'a\\0a';", "Octal escape"},
    {"octal escape among other escapes", WebSourceKind::Mjs, "x = '\\x41\\n\\u{42}\\7';", "x = '\\x41\\n\\u{42}\\\\7';",
     "Octal escape"},
    // A JSX attribute's string has no escapes.
    {"octal escape beside a JSX attribute", WebSourceKind::Jsx, "'use strict'; x = '\\01';",
     "'use strict'; x = <a b=\"\\01\" />;", "Octal escape"},
    {"octal escape in a strict function", WebSourceKind::Js, "function f() { 'use strict'; return '\\8'; }",
     "function f() { return '\\8'; }", "Octal escape"},
};

// Takes each row in two steps, the rejected source first. The row's name and source go into the
// failure text, since the same assertions serve the whole table.
TEST(WebEarlyErrors, RejectOneSourceAndAcceptItsTwin) {
    for (const EarlyErrorCase& c : kCases) {
        // A twin equal to the rejected source is accepted under another kind (CommonJS, script).
        WebSourceKind accepted_kind = c.kind;
        // The string_view makes this a comparison of characters; two char pointers would compare
        // addresses. For example, "return;" stands on both sides of a Mjs row: it must fail as a
        // module and pass as CommonJS, where top-level return is allowed. A row of any other kind
        // with equal texts would be retried as Js, so such a row must not itself be of kind Js.
        if (std::string_view(c.rejected) == c.accepted)
            accepted_kind = c.kind == WebSourceKind::Mjs ? WebSourceKind::Cjs : WebSourceKind::Js;
        std::expected<ParsedSource, SourceSyntaxError> rejected = parse_checked(c.rejected, c.kind);
        // An assertion that ends the test, because the next line reads error(), which must not be
        // called on a result that holds a value. Rows after a wrongly accepted one are therefore
        // not run.
        ASSERT_FALSE(rejected.has_value()) << c.rule << ": " << c.rejected;
        EXPECT_TRUE(rejected.error().message.starts_with(c.message)) << c.rule << ": " << rejected.error().message;
        std::expected<ParsedSource, SourceSyntaxError> accepted = parse_checked(c.accepted, accepted_kind);
        EXPECT_TRUE(accepted.has_value())
            << c.rule << ": " << c.accepted << " gave " << (accepted ? "" : accepted.error().message);
    }
}

TEST(WebEarlyErrors, ReportTheSecondDeclarationAtItsName) {
    std::string_view text = "let total = 1;\nconst total = 2;\n";
    std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(text, WebSourceKind::Ts);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), (SourceSyntaxError{"Identifier 'total' has already been declared", 21, 26, 2, 6}));
}

// A thread checks one text after another: what a large text left behind
// (thousands of names in one scope, scopes nested deeper than most) neither
// hides nor invents a declaration in the next one.
TEST(WebEarlyErrors, TextsCheckedAfterALargeOneAreJudgedAlone) {
    std::string many_names;
    // Gives v0 to v39999, all different and all in one scope, so the text is valid by itself.
    for (int k = 0; k < 40000; ++k) many_names += "let v" + std::to_string(k) + ";\n";
    // Both names sit in the innermost of 1500 blocks. The braces balance, so whatever is appended
    // lands in the outermost scope, where x and y are still free.
    std::string deep_blocks = std::string(1500, '{') + "let x; let y;" + std::string(1500, '}');
    // two large scopes open at once
    std::string nested_names = "function outer() {\n" + many_names + "function inner() {\n" + many_names + "}\n}\n";
    struct Text {
        std::string text;
        const char* message;  // nullptr: accepted
    };
    // The order matters: small texts reuse names from larger ones before them. "let v7; { let v7;
    // }" follows 40000 names that include v7 and would fail if any of them were remembered. "let
    // a; let a;" must still fail after a large valid text. The x repeated 1500 blocks down is
    // followed by a text that declares x once and y in two scopes, which must pass. In
    // nested_names both functions declare the same names, which is valid as each body is its own
    // scope; the last text repeats that shape and errs only in the second v2 of inner.
    const Text texts[] = {
        {many_names + "let v7;", "Identifier 'v7'"},
        {"let v7; { let v7; }", nullptr},
        {many_names, nullptr},
        {"let a; let a;", "Identifier 'a'"},
        {deep_blocks + "let x; let x;", "Identifier 'x'"},
        {std::string(1500, '{') + "let x; let x;" + std::string(1500, '}'), "Identifier 'x'"},
        {"let x; { let y; } let y;", nullptr},
        {nested_names, nullptr},
        {"function outer() { let v1; function inner() { let v1; let v2; let v2; } }", "Identifier 'v2'"},
    };
    // The second round checks the first texts again, now after the whole list has gone through the
    // same thread, so they too are judged with something left behind.
    for (int round = 0; round < 2; ++round) {
        for (const Text& t : texts) {
            std::expected<ParsedSource, SourceSyntaxError> parsed = parse_checked(t.text, WebSourceKind::Js);
            if (t.message == nullptr) {
                // The message is evaluated only when the check fails, and an error exists exactly
                // then. The text is cut to 40 characters because some of these run to hundreds of
                // thousands.
                EXPECT_TRUE(parsed.has_value()) << t.text.substr(0, 40) << ": " << parsed.error().message;
            } else {
                // Must end the test on failure, since the next line reads the error without a
                // further check.
                ASSERT_FALSE(parsed.has_value()) << t.text.substr(0, 40);
                EXPECT_TRUE(parsed.error().message.starts_with(t.message)) << parsed.error().message;
            }
        }
    }
}

}  // namespace
