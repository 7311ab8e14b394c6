/*
 * Covers extract_web_units for TypeScript and JavaScript texts and extract_svelte_units for
 * components whose scripts hold such code. Both return the same kind of result, so a typed
 * function in a .ts file and its untyped copy in a component can be compared token by token.
 * Parameter and return annotations are dropped to make that work, and line numbers of script units
 * count from the top of the component. A text or component that fails to parse gives no units at
 * all, and a token floor can leave out short units without changing the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dupes/units/units_test_support.hpp"
#include "dupes/units/web_units.hpp"
#include "support/text.hpp"

namespace quorv::dupes {
namespace {

using test_support::names_of;

// The last member decides whether JSX is accepted: the same language takes a <div> under kTsx and
// rejects it under kTs.
const WebSourceKind kTs{WebLanguage::Typescript, WebModuleKind::Detect, false};
const WebSourceKind kTsx{WebLanguage::Typescript, WebModuleKind::Detect, true};
// Type annotations are a syntax error under this kind and are not skipped over.
const WebSourceKind kJs{WebLanguage::Javascript, WebModuleKind::Detect, false};

TEST(WebUnits, NormalisedTokens) {
    struct Case {
        const char* label;
        WebSourceKind kind;
        std::string source;
        std::string normalised;
        // Joining hides how the text was split: one token "$id $id" would read the same as two.
        // The separate count catches that.
        std::size_t count;
    };
    // Only annotations and type parameters go. The cast in x as any and the type argument in
    // f<T>(x) stay. A callee keeps its name even in parentheses, as (h)(1) shows, but obj[key]()
    // has no name to keep. A template gives one $tpl followed by its expressions, without the text
    // between them. In JSX the whitespace around line breaks gives no token, so hello is the only
    // $str.
    const Case cases[] = {
        {"annotations removed", kTs, "function f(x: number): string { return x as any }",
         "function $id ( $id ) { return $id as any }", 11},
        {"the untyped copy", kTs, "function f(x) { return x as any }", "function $id ( $id ) { return $id as any }",
         11},
        {"plain JavaScript", kJs, "function f(x) { return x; }", "function $id ( $id ) { return $id ; }", 10},
        {"called names keep their text", kTs,
         "function g() { this.save(item); new Widget(); callback(fn); obj[key](); (h)(1); a?.b(); }",
         "function $id ( ) { this . save ( $id ) ; new Widget ( ) ; callback ( $id ) ; $id [ $id ] ( ) ; ( h ) ( $num "
         ") ; $id ?. b ( ) ; }",
         43},
        {"called names of a chain, the outer call met first", kTs, "function g() { load(a).then(done); }",
         "function $id ( ) { load ( $id ) . then ( $id ) ; }", 16},
        {"type parameters go, type arguments stay", kTs, "function id<T>(x: T): T { return f<T>(x); }",
         "function $id ( $id ) { return f < $id > ( $id ) ; }", 16},
        {"literals and templates", kTs,
         "function l(a, b) { return [1, 0x1f, 10n, 'a', \"b\", /re/g, `t`, `x${a}y${b}z`]; }",
         "function $id ( $id , $id ) { return [ $num , $num , $num , $str , $str , $re , $tpl , $tpl $id $id ] ; }",
         30},
        {"jsx text", kTsx, "function C() { return <div>\n  <Foo>hello</Foo>\n</div>; }",
         "function $id ( ) { return < $id > < $id > $str </ $id > </ $id > ; }", 21},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_web_units(c.source, c.kind);
        ASSERT_TRUE(extracted.parsed) << c.label;
        // Each source is written to hold exactly one unit, so index 0 is the one meant.
        ASSERT_EQ(extracted.units.size(), 1u) << c.label;
        EXPECT_EQ(support::join(extracted.units[0].tokens, " "), c.normalised) << c.label;
        EXPECT_EQ(extracted.units[0].tokens.size(), c.count) << c.label;
        EXPECT_EQ(extracted.units[0].raw_tokens.size(), c.count) << c.label;
    }
}

// The floor counts normalised tokens: f keeps 11 of its 15 tokens once
// its annotations go, g has 9. What is kept is what a floor of 0 gives.
TEST(WebUnits, UnitsBelowTheFloorAreLeftOut) {
    const std::string script = "function f(x: number): string { return x as any }\nfunction g() {\n  return 1;\n}\n";
    // The markup and the script tag shift the functions down two lines, so the component needs a
    // reference result of its own.
    const std::string component = "<p>hi</p>\n<script lang=\"ts\">\n" + script + "</script>\n";
    struct Case {
        std::uint64_t floor;
        std::vector<std::string> names;
    };
    // The floor is inclusive: g with 9 tokens stays at 9 and goes at 10, f with 11 stays at 11 and
    // goes at 12. collect_dupes_units draws its line differently, dropping a unit whose count
    // equals its minimum.
    const Case cases[] = {{0, {"f", "g"}}, {9, {"f", "g"}}, {10, {"f"}}, {11, {"f"}}, {12, {}}};
    const ExtractedUnits all_of_script = extract_web_units(script, kTs);
    const ExtractedUnits all_of_component = extract_svelte_units(component);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floor);
        // Runs the same checks on the script and on the component. The reference results are
        // passed as pointers, which avoids copying them for each floor.
        for (const auto& [extracted, all] : {std::pair(extract_web_units(script, kTs, c.floor), &all_of_script),
                                             std::pair(extract_svelte_units(component, c.floor), &all_of_component)}) {
            EXPECT_TRUE(extracted.parsed);
            // Has to hold before the loop, which uses the index on the reference units too.
            ASSERT_EQ(names_of(extracted), c.names);
            for (std::size_t index = 0; index < extracted.units.size(); ++index) {
                const RawDuplicateUnit& unit = extracted.units[index];
                // One index fits both lists only because f comes first and is the longer: a floor
                // removes g before f, so what remains is a leading part of the full list.
                const RawDuplicateUnit& same = all->units[index];
                EXPECT_EQ(unit.tokens, same.tokens);
                EXPECT_EQ(unit.raw_tokens, same.raw_tokens);
                // Leaving a unit out must not disturb the line numbers of those that are kept.
                EXPECT_EQ(std::pair(unit.start_line, unit.end_line), std::pair(same.start_line, same.end_line));
            }
        }
    }
}

TEST(WebUnits, WhichDeclarationsBecomeUnits) {
    struct Case {
        const char* label;
        std::string source;
        std::vector<std::string> names;
    };
    // A function value counts when it is the whole initialiser, parentheses aside; inside a
    // conditional it does not. An unnamed default function or class is called default, but a
    // default arrow gives no unit. Member names must be fixed in the text: ['k'], 'q' and 7 are,
    // [key] is not, and #m is passed over as well. A getter and a setter share a name and give two
    // units. Overload signatures and abstract methods have no body and are left out.
    const Case cases[] = {
        {"function values of plain declarators",
         "const a = () => {}, b = function () {};\nconst c = (() => {});\nconst {d} = obj;\n"
         "const e = cond ? () => 1 : () => 2;",
         {"a", "b", "c"}},
        {"default exports", "export default function () {}", {"default"}},
        {"named default export", "export default function run() {}", {"run"}},
        {"default arrow", "export default () => {};", {}},
        {"default class", "export default class { go() {} }", {"default.go"}},
        {"exported declarations",
         "export function f() {}\nexport class K { m() {} }\nexport const v = () => 1;",
         {"f", "K.m", "v"}},
        {"only the top level", "function outer() { class Inner { m() {} } }\n{ function block() {} }", {"outer"}},
        {"static member names", "class A { #m() {} ['k']() {} [key]() {} 'q'() {} 7() {} }", {"A.k", "A.q", "A.7"}},
        {"member kinds",
         "class B { static s() {} get g() { return 1; } set g(v) {} p = () => 1; accessor q = () => 1; n = 1; "
         "static { } }",
         {"B.s", "B.g", "B.g", "B.p"}},
        {"bodiless forms",
         "function over(a: string): void;\nfunction over(a: any) {}\ndeclare function d(): void;\n"
         "interface I { m(): void }\nabstract class Z { abstract m(): void; }",
         {"over"}},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_web_units(c.source, kTs);
        // The default arrow row expects no names but still a successful parse.
        EXPECT_TRUE(extracted.parsed) << c.label;
        EXPECT_EQ(names_of(extracted), c.names) << c.label;
    }
}

TEST(WebUnits, SpansAndLines) {
    ExtractedUnits declarators = extract_web_units("const a = () => {},\n  b = function () {\n};", kTs);
    ASSERT_EQ(declarators.units.size(), 2u);
    // The first declarator of a statement takes the const along, while later ones start at their
    // own name. So a and b do not begin alike although one statement declares both.
    EXPECT_EQ(declarators.units[0].tokens.front(), "const");
    EXPECT_EQ(declarators.units[1].tokens.front(), "$id");
    EXPECT_EQ(declarators.units[1].start_line, 2u);
    EXPECT_EQ(declarators.units[1].end_line, 3u);

    ExtractedUnits decorated = extract_web_units("class A {\n  @dec()\n  m() {\n  }\n}", kTs);
    ASSERT_EQ(decorated.units.size(), 1u);
    EXPECT_EQ(decorated.units[0].start_line, 3u);
    EXPECT_EQ(decorated.units[0].end_line, 4u);
    EXPECT_EQ(decorated.units[0].tokens.front(), "$id");

    // Only line feeds start lines.
    ExtractedUnits carriage = extract_web_units("function f() {\r  return 1;\r}", kTs);
    ASSERT_EQ(carriage.units.size(), 1u);
    EXPECT_EQ(carriage.units[0].end_line, 1u);
}

TEST(WebUnits, TextsThatDoNotParseGiveNothing) {
    struct Case {
        const char* label;
        WebSourceKind kind;
        std::string source;
    };
    // The last two texts are rejected because of the kind they are read as: annotations need
    // TypeScript, and the element needs JSX to be switched on. In the first, the valid g does not
    // survive the unclosed string before it.
    const Case cases[] = {
        {"unterminated string", kTs, "function f() { return 'open; }\nfunction g() {}"},
        {"TypeScript in a .js file", kJs, "function f(x: number) { return x; }"},
        {"JSX in a .ts file", kTs, "function f() { return <div></div>; }"},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_web_units(c.source, c.kind);
        EXPECT_FALSE(extracted.parsed) << c.label;
        EXPECT_TRUE(extracted.units.empty()) << c.label;
    }
}

TEST(WebUnits, SvelteScriptsCountLinesInTheComponent) {
    const std::string component =
        "<script context=\"module\">\n  export function load(a, b) { return a + b; }\n</script>\n\n"
        "<script>\n  function total(x, y) {\n    return x * y;\n  }\n</script>\n\n<p>{total(1, 2)}</p>\n";
    ExtractedUnits extracted = extract_svelte_units(component);
    ASSERT_TRUE(extracted.parsed);
    // Units come in the order of the scripts. The call in the markup gives none.
    ASSERT_EQ(names_of(extracted), (std::vector<std::string>{"load", "total"}));
    EXPECT_EQ(extracted.units[0].start_line, 2u);
    EXPECT_EQ(extracted.units[1].start_line, 6u);
    EXPECT_EQ(extracted.units[1].end_line, 8u);

    // A typed .ts function and its untyped copy in a component script are one token list.
    const auto typed = extract_web_units("function total(x: number, y: number): number {\n  return x * y;\n}", kTs);
    ASSERT_EQ(typed.units.size(), 1u);
    EXPECT_EQ(typed.units[0].tokens, extracted.units[1].tokens);
    // Even the raw tokens agree, because annotations are dropped from that list too and the
    // parameter names are the same.
    EXPECT_EQ(typed.units[0].raw_tokens, extracted.units[1].raw_tokens);

    // The error is inside the script, not in the markup, and still fails the component.
    EXPECT_FALSE(extract_svelte_units("<script>\n  function f( {\n</script>\n").parsed);
}

// A component gives units only when its markup and each of its scripts,
// in the script's own language, parse; one failing script rejects them all.
TEST(WebUnits, SvelteComponentsAreTakenWholeOrNotAtAll) {
    struct Case {
        const char* label;
        std::string component;
        // An empty list stands for a rejected component, and the loop derives the expected parsed
        // flag from it. A row whose component parses but holds no function would need a flag of
        // its own.
        std::vector<std::string> names;
    };
    const std::string typed =
        "<script lang=\"ts\">\n  function f(x: number): number {\n    return x;\n  }\n</script>\n";
    // The typed script passes alone, but not twice in one component, nor with an unclosed div
    // after it. The same kind of annotation fails in a script without lang="ts".
    const Case cases[] = {
        {"TypeScript script", typed, {"f"}},
        {"TypeScript in a JavaScript script", "<script>\n  function f(x: number) { return x; }\n</script>\n", {}},
        {"second script fails",
         "<script context=\"module\">\n  export function g() { return 1; }\n</script>\n" + typed +
             "<script>\n  function h( {\n</script>\n",
         {}},
        {"two instance scripts", typed + typed, {}},
        {"markup error", typed + "<div>\n", {}},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_svelte_units(c.component);
        EXPECT_EQ(extracted.parsed, !c.names.empty()) << c.label;
        EXPECT_EQ(names_of(extracted), c.names) << c.label;
    }
    ExtractedUnits extracted = extract_svelte_units(typed);
    ASSERT_EQ(extracted.units.size(), 1u);
    EXPECT_EQ(extracted.units[0].start_line, 2u);
    EXPECT_EQ(extracted.units[0].end_line, 4u);
    // The same function without the component around it, as the reference for its tokens; its line
    // numbers would differ, so they are not compared.
    const auto alone = extract_web_units("function f(x: number): number {\n    return x;\n  }", kTs);
    ASSERT_EQ(alone.units.size(), 1u);
    EXPECT_EQ(alone.units[0].tokens, extracted.units[0].tokens);
}

}  // namespace
}  // namespace quorv::dupes
