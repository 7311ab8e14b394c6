/*
 * Extracts facts from short scripts and compares them with expectations. Most tests call facts_of
 * for the extraction, use at to find a piece of the same text and turn it into the location a fact
 * should carry, and check fields one by one. They cover functions and their locals, parameterized
 * tests, JSON reads, explicit any, resources with the calls that release them, and string
 * literals. The last two move facts into an enclosing text and read a copy after the source and
 * the original facts are gone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "web/facts/web_module_facts.hpp"

namespace {

using namespace quorv::web;

std::vector<std::string> texts(const SharedTextList& shared) { return {shared.begin(), shared.end()}; }

// A failed extraction is reported with its message, and empty facts are returned instead of
// reading a value that is not there. Callers therefore check sizes with ASSERT before they index.
WebModuleFacts facts_of(std::string_view text, WebSourceKind kind = WebSourceKind::Ts) {
    std::expected<WebModuleFacts, SourceSyntaxError> facts = extract_script_facts(text, kind);
    EXPECT_TRUE(facts.has_value()) << text << ": " << (facts ? "" : facts.error().message);
    return facts ? *facts : WebModuleFacts{};
}

// Occurrence counts from 0, and each further search starts one character after the last hit. Hits
// inside longer words count too, so a short part such as "v" must be counted over the whole text.
// The part must occur at least occurrence + 1 times, as a miss is not checked.
SourceLocation at(std::string_view text, std::string_view part, std::size_t occurrence = 0) {
    std::size_t start = text.find(part);
    for (std::size_t k = 0; k < occurrence; ++k) start = text.find(part, start + 1);
    return quorv::web::syntax::source_location(text, start, start + part.size());
}

// Returns the first match, or null when there is none. The pointer aims into f.functions, so it
// holds only while those facts live unchanged.
const WebFunctionFact* function_named(const WebModuleFacts& f, std::string_view qualified) {
    for (const WebFunctionFact& fn : f.functions) {
        if (fn.qualified_name == qualified) return &fn;
    }
    return nullptr;
}

TEST(WebFunctionFacts, NamesQualifiedByTheInnermostEnclosingName) {
    std::string_view text =
        "class Store {\n"
        "  async load(id: string, ...rest: number[]): Promise<void> { const f = () => 1; }\n"
        "  static get size() { return 1; }\n"
        "}\n"
        "export default function () {}\n"
        "export const handler = (event) => event;\n"
        "export const api = { get() { return 1; }, put: function () {} };\n"
        "const o = { m() {} };\n"
        "function overload(a: string): void;\n"
        "function overload(this: Window, a: string) {}\n";
    WebModuleFacts f = facts_of(text);
    const WebFunctionFact* load = function_named(f, "Store.load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->name, "load");
    EXPECT_EQ(load->return_type, "Promise<void>");
    EXPECT_EQ(load->parameter_count, 2u);
    EXPECT_TRUE(load->parameters_annotated);
    EXPECT_EQ(load->location,
              at(text, "async load(id: string, ...rest: number[]): Promise<void> { const f = () => 1; }"));
    // The prefix is the nearest enclosing name only: f sits in load, which sits in Store, and
    // becomes load.f, not Store.load.f.
    ASSERT_NE(function_named(f, "load.f"), nullptr);
    ASSERT_NE(function_named(f, "Store.size"), nullptr);
    const WebFunctionFact* anonymous = function_named(f, "<anonymous>");
    ASSERT_NE(anonymous, nullptr);
    EXPECT_TRUE(anonymous->exported);
    EXPECT_EQ(anonymous->export_owner, "default");
    const WebFunctionFact* handler = function_named(f, "handler");
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->exported);
    EXPECT_FALSE(handler->parameters_annotated);
    EXPECT_FALSE(handler->export_owner);
    // The object's variable is recorded as the export owner and does not enter the qualified name,
    // which stays plain "get".
    EXPECT_EQ(function_named(f, "get")->export_owner, "api");
    EXPECT_NE(function_named(f, "m"), nullptr);
    const WebFunctionFact* overload = function_named(f, "overload");
    ASSERT_NE(overload, nullptr);
    // The signature without a body has one parameter, so 2 shows that the implementation was found
    // and that its this parameter is counted. The signature adds no fact of its own to the nine
    // below.
    EXPECT_EQ(overload->parameter_count, 2u);
    EXPECT_EQ(f.functions.size(), 9u);
}

TEST(WebFunctionFacts, BodyCountsStatementsCallsAndLocals) {
    struct Case {
        const char* text;
        std::uint64_t statements, calls, locals;
        std::size_t function = 0;  // in the order the functions start
    };
    // The columns are statements, distinct calls and locals. In the first case the if, its block,
    // a() and b() make 4 statements. In the third, two loops, two blocks and a.b() twice make 6;
    // the let in the loop head is no statement but its name is a local, and a.b counts once as a
    // call. A nested function declaration counts as neither statement nor local, and new is no
    // call. A last column of 1 picks the inner function; a class field's initializer belongs to
    // the function around the class.
    const Case cases[] = {
        {"function f() { if (x) { a(); b(); } }", 4, 2, 0},
        {"function f() { function g() { h(); } const k = () => m(); k(); }", 2, 1, 1},
        {"function f() { for (let i = 0; i < 2; i++) { a.b(); a.b(); } for (const v of xs) {} }", 6, 1, 2},
        {"function f() { try { a(); } catch { b(); } finally { c(); } }", 4, 3, 0},
        {"function f() { switch (x) { case 1: a(); break; default: b(); } }", 4, 2, 0},
        {"function f() { while (x) y(); do z(); while (w); l: for (;;) break l; }", 7, 2, 0},
        // an else clause is no statement, what stands in it is
        {"function f() { if (x) a(); else b(); }", 3, 2, 0},
        {"function f() { if (x) {} else if (y) {} else {} }", 5, 0, 0},
        {"function f() { const a = 1, b = 2; let { c } = d; new Thing(); }", 3, 0, 3},
        {"const f = () => g(h());", 0, 2, 0},
        // one callee however it is written: its dotted name is what counts
        {"function f() { a.b(); a . b(); a/* c */.b(); }", 3, 1, 0},
        // what stands outside the body, or in a nested function, is not the function's
        {"function f(a = g(), b = () => { h(); }) { k(); }", 1, 1, 0},
        {"function f(a = g(), b = () => { h(); h(); }) { k(); }", 2, 1, 0, 1},
        {"function f() { a(); const g = function () { b(); c(); b(); }; d(); }", 3, 2, 1},
        {"function f() { a(); const g = function () { b(); c(); b(); }; d(); }", 3, 2, 0, 1},
        {"function f() { class C { m() { a(); let x; } p = b(); } }", 1, 1, 0},
        {"function f() { class C { m() { a(); let x; } p = b(); } }", 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        WebModuleFacts f = facts_of(c.text);
        ASSERT_GT(f.functions.size(), c.function) << c.text;
        const WebFunctionFact& counted = f.functions[c.function];
        EXPECT_EQ(counted.statement_count, c.statements) << c.text;
        EXPECT_EQ(counted.distinct_call_count, c.calls) << c.text;
        EXPECT_EQ(counted.local_count, c.locals) << c.text;
    }
}

TEST(WebFunctionFacts, LocalBindings) {
    std::string_view text =
        "const top = 1;\n"
        "function f() {\n"
        "  { const x = -1; } { const x = 2; }\n"
        "  for (let i = 0; i < 1; i++) {}\n"
        "  const s = 'a', n = null, m = new Map<string, number>(), t: number = 1, q = {} satisfies Q;\n"
        "  const { a } = o;\n"
        "  class C { static { const inner = `x`; } }\n"
        "}\n";
    WebModuleFacts f = facts_of(text);
    // The seven are x, s, n, m, t, q and inner. Left out are the module-level top, the second x,
    // the loop variable i and the destructured a. This list is thus narrower than local_count,
    // which does include loop variables and destructured names.
    ASSERT_EQ(f.local_bindings.size(), 7u);
    EXPECT_EQ(f.local_bindings[0], (WebLocalBindingFact{"x", "f", at(text, "x"), true, false, false, false}));
    EXPECT_EQ(f.local_bindings[1].name, "s");
    EXPECT_TRUE(f.local_bindings[1].scalar_initializer);
    EXPECT_FALSE(f.local_bindings[2].scalar_initializer);
    EXPECT_TRUE(f.local_bindings[3].typed_call_initializer);
    EXPECT_TRUE(f.local_bindings[4].annotated);
    EXPECT_TRUE(f.local_bindings[5].satisfies_initializer);
    EXPECT_EQ(f.local_bindings[6], (WebLocalBindingFact{"inner", "C", at(text, "inner"), true, false, false, false}));
}

// A name is a local of each function that declares it, once per function
// however often it is declared there.
TEST(WebFunctionFacts, ALocalNameCountsOncePerFunction) {
    std::string_view text =
        "function outer() {\n"
        "  { let v = 1; }\n"
        "  const inner = () => { const v = 2; { const v = 3; } };\n"
        "  { let v = 4; }\n"
        "}\n";
    WebModuleFacts f = facts_of(text);
    std::vector<std::pair<std::string, std::string>> locals;
    for (const WebLocalBindingFact& b : f.local_bindings) locals.emplace_back(b.function_name, b.name);
    // The v in the last block of outer adds nothing, because outer already has one from its first
    // block. The v inside inner is a separate entry, since it belongs to another function.
    EXPECT_EQ(locals,
              (std::vector<std::pair<std::string, std::string>>{{"outer", "v"}, {"outer", "inner"}, {"inner", "v"}}));
    ASSERT_EQ(f.local_bindings.size(), 3u);
    // The hit at index 1 is the v set to 2, so a repeated name keeps the location of its first
    // declaration in that function.
    EXPECT_EQ(f.local_bindings[2].location, at(text, "v", 1));
}

// A nested model is found by the one walk that also finds the cases: one
// declared below the case that names it counts as well as one above.
TEST(WebTestFacts, ACaseTypeIsTheNestedModelWhereverItStands) {
    std::string_view text =
        "describe('totals', () => {\n"
        "  interface Above { readonly description: string }\n"
        "  it.each<Above[]>([{ description: 'a' }])('$description', (c) => {});\n"
        "  it.each<Below[]>([{ expectedTotal: 1 }])('below', (c) => {});\n"
        "  interface Below { expectedTotal: number }\n"
        "  it.each<Missing[]>([])('missing', (c) => {});\n"
        "});\n";
    WebModuleFacts f = facts_of(text);
    ASSERT_EQ(f.test_cases.size(), 3u);
    EXPECT_TRUE(f.test_cases[0].case_model_found && f.test_cases[0].case_model_readonly);
    EXPECT_TRUE(f.test_cases[0].case_model_has_description);
    EXPECT_TRUE(f.test_cases[1].case_model_found && f.test_cases[1].case_model_has_expected);
    EXPECT_FALSE(f.test_cases[1].case_model_readonly);
    EXPECT_TRUE(f.test_cases[2].has_case_type);
    // A type argument was written, but no interface of that name exists, so has_case_type holds
    // while the model stays unfound.
    EXPECT_FALSE(f.test_cases[2].case_model_found);
}

TEST(WebTestFacts, ParameterizedTestsAndTitles) {
    std::string_view text =
        "interface Case { readonly description: string; readonly expectedTotal: number }\n"
        "describe('totals', () => {\n"
        "  it.each<readonly Case[]>([{ description: 'a', expectedTotal: 1 }])('$description', (c) => {\n"
        "    if (c.flag) c.count++;\n"
        "    expect(total(c)).toBe(c.expectedTotal);\n"
        "  });\n"
        "  test.each(cases)('plain', function () {});\n"
        "  it.each([] as const)('none', () => {});\n"
        "  it.each([{}, , 1])('mixed', () => {});\n"
        "  it('adds', () => {});\n"
        "  test(`template`, () => {});\n"
        "});\n";
    WebModuleFacts f = facts_of(text);
    // Only the four calls through .each are cases. The plain it and test calls are not, and of
    // those two only the one with a quoted title shows up in test_titles.
    ASSERT_EQ(f.test_cases.size(), 4u);
    const WebTestCaseFact& first = f.test_cases[0];
    // The written type is readonly Case[]; the array and its modifier are stripped to reach the
    // name the interface is looked up by.
    EXPECT_EQ(first.case_type_name, "Case");
    EXPECT_EQ(first.callback_parameter, "c");
    EXPECT_TRUE(first.has_case_type && first.case_model_found && first.case_model_readonly);
    EXPECT_TRUE(first.case_model_has_description && first.case_model_has_expected);
    EXPECT_TRUE(first.has_inline_cases && first.cases_nonempty && first.cases_all_objects);
    EXPECT_TRUE(first.title_uses_description);
    EXPECT_TRUE(first.body_calls_expect && first.body_reads_expected && first.body_branches && first.body_mutates_case);
    const WebTestCaseFact& second = f.test_cases[1];
    EXPECT_FALSE(second.has_case_type || second.has_inline_cases || second.case_model_found);
    EXPECT_FALSE(second.callback_parameter);
    EXPECT_TRUE(f.test_cases[2].has_inline_cases);
    EXPECT_FALSE(f.test_cases[2].cases_nonempty);
    // True for an empty list, as no element breaks the rule, so it must be read together with
    // cases_nonempty. The as const around the array does not hide it.
    EXPECT_TRUE(f.test_cases[2].cases_all_objects);
    EXPECT_FALSE(f.test_cases[3].cases_all_objects);
    ASSERT_EQ(f.test_titles.size(), 1u);
    EXPECT_EQ(f.test_titles[0].title, "adds");
}

TEST(WebTestFacts, JsonReadsAreAssertedOrDecoded) {
    std::string_view text =
        "async function f(response, other) {\n"
        "  const a = schema.parse(await response.json());\n"
        "  const b = JSON.parse(text);\n"
        "  const c = (await other.json()) as Payload;\n"
        "  const body = await response.json();\n"
        "  return Schema.safeParse(body);\n"
        "}\n";
    WebModuleFacts f = facts_of(text);
    // JSON.parse(text) is not a read here; the three facts come from the json() calls.
    ASSERT_EQ(f.json_reads.size(), 3u);
    EXPECT_EQ(f.json_reads[0], (WebJsonReadFact{at(text, "response.json()"), false, true}));
    EXPECT_EQ(f.json_reads[1], (WebJsonReadFact{at(text, "other.json()"), true, false}));
    // The result is stored in body first and only decoded by safeParse on the next line, so the
    // fact follows the variable. Index 1 picks the second response.json() in the text.
    EXPECT_EQ(f.json_reads[2], (WebJsonReadFact{at(text, "response.json()", 1), false, true}));
}

TEST(WebTestFacts, ExplicitAnyInPublicContracts) {
    std::string_view text =
        "export function f(a: any) { const local: any = a; }\n"
        "function hidden(b: any) {}\n"
        "interface Props { value: any }\n"
        "export type T = any | any;\n";
    WebModuleFacts f = facts_of(text);
    ASSERT_EQ(f.explicit_any_locations.size(), 5u);
    EXPECT_EQ(f.explicit_any_locations[0], at(text, "any"));
    EXPECT_EQ(f.explicit_any_locations[1], at(text, "any", 1));
    // Index 2 would be the any in hidden, which is not exported and gives no fact, so the third
    // location is hit 3, in Props. The local inside f does count, as do both sides of the union,
    // which makes five.
    EXPECT_EQ(f.explicit_any_locations[2], at(text, "any", 3));
}

TEST(WebBehaviourFacts, TimersListenersAndTheirReleases) {
    std::string_view text =
        "const timer = setInterval(tick, 1000);\n"
        "clearInterval(timer);\n"
        "window.addEventListener('resize', onResize);\n"
        "window.removeEventListener('resize', onResize);\n"
        "window.removeEventListener('resize', onResize, { passive: true });\n"
        "addEventListener('x', f);\n"
        "socket.close();\n"
        "close();\n"
        "setTimeout(() => { work(); }, 1);\n";
    WebModuleFacts f = facts_of(text);
    ASSERT_EQ(f.resources.size(), 4u);
    EXPECT_EQ(f.resources[0], (WebResourceFact{"interval", {}, "timer", at(text, "setInterval(tick, 1000)")}));
    // The key joins target, event and handler as they are written, quotes included. The matching
    // removal yields the same key, so the two can be paired by comparing strings.
    EXPECT_EQ(f.resources[1].binding_name, "window|'resize'|onResize");
    EXPECT_FALSE(f.resources[2].binding_name);
    EXPECT_EQ(f.resources[3].family, "timeout");
    EXPECT_FALSE(f.resources[3].binding_name);
    auto call = [&](std::string_view name, std::size_t occurrence = 0) -> const WebCallFact& {
        for (const WebCallFact& c : f.calls) {
            // The decrement runs only when the name matches, so it counts matches and not calls.
            // For occurrence 1 the first match compares 1 with 0 and lowers it to 0, and the
            // second match is returned.
            if (c.name == name && occurrence-- == 0) return c;
        }
        // Static because a reference to it is returned, which a local would not survive.
        static WebCallFact none;
        ADD_FAILURE() << name;
        return none;
    };
    EXPECT_EQ(call("clearInterval").released_binding_name, "timer");
    EXPECT_EQ(call("window.removeEventListener").released_binding_name, "window|'resize'|onResize");
    // Options become a fourth part of the key, so this removal does not pair with the listener
    // added without options.
    EXPECT_EQ(call("window.removeEventListener", 1).released_binding_name,
              "window|'resize'|onResize|{ passive: true }");
    EXPECT_EQ(call("socket.close").released_binding_name, "socket");
    EXPECT_FALSE(call("close").released_binding_name);
    EXPECT_TRUE(call("setTimeout").function_argument);
    EXPECT_EQ(texts(call("work").ancestor_calls), std::vector<std::string>{"setTimeout"});
    EXPECT_EQ(call("work").function_name, "<anonymous>");
}

// A call's last name segment alone makes it a release or a creation: a
// longer or shorter name, or one of the same length, is an ordinary call.
TEST(WebBehaviourFacts, ReleasesAndCreationsAreToldByTheLastSegment) {
    struct Case {
        const char* text;
        std::optional<std::string_view> released;
        std::optional<std::string_view> family;
    };
    // The released name is the receiver for terminate and disconnect, but the first argument for
    // clearTimeout. The near misses differ by an ending, by a word of equal length such as clone,
    // or by letter case such as setTimeOut, so the comparison must be exact.
    const Case cases[] = {
        {"worker.terminate();\n", "worker", std::nullopt},
        {"observer.disconnect();\n", "observer", std::nullopt},
        {"clearTimeout(handle);\n", "handle", std::nullopt},
        {"port.closed();\n", std::nullopt, std::nullopt},
        {"port.clone();\n", std::nullopt, std::nullopt},
        {"observer.disconnects();\n", std::nullopt, std::nullopt},
        {"clearTimeouts(handle);\n", std::nullopt, std::nullopt},
        {"const t = setTimeout(f, 1);\n", std::nullopt, "timeout"},
        {"const t = setTimeOut(f, 1);\n", std::nullopt, std::nullopt},
        {"el.addEventListener('x', f);\n", std::nullopt, "event-listener"},
    };
    for (const Case& c : cases) {
        WebModuleFacts f = facts_of(c.text);
        ASSERT_EQ(f.calls.size(), 1u) << c.text;
        EXPECT_EQ(f.calls[0].released_binding_name, c.released) << c.text;
        ASSERT_EQ(f.resources.size(), c.family ? 1u : 0u) << c.text;
        if (c.family) {
            EXPECT_EQ(f.resources[0].family, *c.family) << c.text;
        }
    }
}

// A callee written with spaces or comments has its dotted name built: the
// call and every call inside it read the same name.
TEST(WebBehaviourFacts, ABuiltCalleeNameIsTheCallsAndItsAncestors) {
    WebModuleFacts f = facts_of("outer /* x */ . run(() => inner(), deep . er());\n");
    ASSERT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0].name, "outer.run");
    EXPECT_EQ(f.calls[1].name, "inner");
    EXPECT_EQ(texts(f.calls[1].ancestor_calls), std::vector<std::string>{"outer.run"});
    EXPECT_EQ(f.calls[2].name, "deep.er");
    EXPECT_EQ(texts(f.calls[2].ancestor_calls), std::vector<std::string>{"outer.run"});
}

TEST(WebBehaviourFacts, ConstructedResources) {
    std::string_view text =
        "const { port } = new SharedWorker('w.js');\n"
        "const ws = new window.WebSocket(url);\n"
        "const wrong = new Websocket(url);\n"
        "const seen = new IntersectionObserver(cb);\n"
        "const channel = new BroadcastChannel('c');\n";
    WebModuleFacts f = facts_of(text);
    // Five constructions give four resources: Websocket with a small s is not recognised. The
    // window. prefix on the other one does no harm.
    ASSERT_EQ(f.resources.size(), 4u);
    EXPECT_EQ(f.resources[0].family, "worker");
    EXPECT_FALSE(f.resources[0].binding_name);
    EXPECT_EQ(f.resources[1], (WebResourceFact{"websocket", {}, "ws", at(text, "new window.WebSocket(url)")}));
    EXPECT_EQ(f.resources[2].family, "observer");
    EXPECT_EQ(f.resources[3].family, "broadcast-channel");
    EXPECT_TRUE(f.calls.empty());
}

TEST(WebBehaviourFacts, EffectsReturnedCleanupsAndObjects) {
    std::string_view text =
        "import { settings, count } from './state';\n"
        "$effect(() => {\n"
        "  const id = setInterval(poll, 10);\n"
        "  return () => clearInterval(id);\n"
        "});\n"
        "function createCounterState() { return { a, ...rest, b: 1 }; }\n"
        "settings.theme = 'dark';\n"
        "count++;\n"
        "[count] = [1];\n"
        "const poll = () => { fetch(`/api/items/${id}`); };\n";
    WebModuleFacts f = facts_of(text);
    const WebCallFact* clear = nullptr;
    for (const WebCallFact& c : f.calls) {
        if (c.name == "clearInterval") clear = &c;
    }
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->returned_cleanup);
    EXPECT_EQ(texts(clear->ancestor_calls), std::vector<std::string>{"$effect"});
    EXPECT_EQ(clear->released_binding_name, "id");
    EXPECT_EQ(f.returned_functions.size(), 1u);
    EXPECT_EQ(f.resources[0].binding_name, "id");
    ASSERT_EQ(f.returned_objects.size(), 1u);
    // The spread has no key to list but counts as a property, hence two keys and a count of 3.
    EXPECT_EQ(f.returned_objects[0],
              (ReturnedObjectFact{{"a", "b"}, "createCounterState", 3, at(text, "return { a, ...rest, b: 1 };")}));
    // Both the write to a property of an import and the increment count. The destructuring
    // assignment to count adds no entry.
    ASSERT_EQ(f.imported_state_mutations.size(), 2u);
    EXPECT_EQ(f.imported_state_mutations[0], (ImportedStateMutation{"settings", at(text, "settings.theme")}));
    EXPECT_EQ(f.imported_state_mutations[1].name, "count");
    const WebCallFact* fetch = nullptr;
    for (const WebCallFact& c : f.calls) {
        if (c.name == "fetch") fetch = &c;
    }
    ASSERT_NE(fetch, nullptr);
    EXPECT_EQ(fetch->function_name, "poll");
    // Literals stand in source order, so the import path is at the front and the fetch template at
    // the back.
    const WebStringLiteralFact& url = f.string_literals.back();
    EXPECT_EQ(url.value, "/api/items/");
    EXPECT_EQ(url.parts, (std::vector<std::string_view>{"/api/items/", ""}));
    EXPECT_FALSE(url.is_static);
    EXPECT_EQ(f.string_literals.front().value, "./state");
}

// A literal's text between substitutions: a static literal's one piece is
// its value, a cooked escape included; a template's pieces keep empty ends.
TEST(WebModuleFacts, StringLiteralsGiveTheirPiecesInOrder) {
    struct Case {
        std::string_view source;
        std::string value;
        std::vector<std::string> pieces;
        bool is_static;
    };
    // There is one more piece than substitutions, and value is the first piece. The last case has
    // two substitutions and ends in one, which gives a, c and an empty piece; its value is a.
    const Case cases[] = {
        {"f('a');", "a", {"a"}, true},
        {"f(\"\");", "", {""}, true},
        {"f(`b\\n`);", "b\n", {"b\n"}, true},
        {"f(``);", "", {""}, true},
        {"f(`x${y}z`);", "x", {"x", "z"}, false},
        {"f(`${y}`);", "", {"", ""}, false},
        {"f(`a${b}c${d}`);", "a", {"a", "c", ""}, false},
    };
    for (const Case& c : cases) {
        WebModuleFacts f = facts_of(c.source);
        ASSERT_EQ(f.string_literals.size(), 1u) << c.source;
        const WebStringLiteralFact& literal = f.string_literals[0];
        EXPECT_EQ(literal.value, c.value) << c.source;
        EXPECT_EQ(std::vector<std::string>(literal.pieces().begin(), literal.pieces().end()), c.pieces) << c.source;
        EXPECT_EQ(literal.is_static, c.is_static) << c.source;
    }
}

TEST(WebModuleFacts, MoveIntoAnEnclosingText) {
    std::string component = "<script>\nconst a = f();\n</script>\n";
    // The script begins after the first newline: <script> fills offsets 0 to 7, the newline is 8,
    // so base is 9. Facts extracted from the slice count from its own start until move_facts_into
    // shifts them by base.
    std::size_t base = component.find('\n') + 1;
    std::string_view script = std::string_view(component).substr(base, component.find("</script>") - base);
    WebModuleFacts f = facts_of(script);
    move_facts_into(f, component, base);
    ASSERT_EQ(f.bindings.size(), 1u);
    EXPECT_EQ(f.bindings[0].location, at(component, "a"));
    EXPECT_EQ(f.bindings[0].location.line, 2u);
    EXPECT_EQ(*f.bindings[0].initializer_call_location, at(component, "f"));
}

// The facts view texts they keep themselves: neither the source nor the
// facts they were copied from need outlive them, whether a text fits a
// block, fills several or is longer than any block.
TEST(WebModuleFacts, TextsOutliveTheSourceAndTheFactsCopied) {
    const std::string long_name(100'000, 'n');
    std::string text = "class " + long_name + " { m() { " + long_name + ".close(); return \"q\\n\"; } }\n" +
                       "run(() => go(`t${1}u`));\nconst top = create();\n";
    for (int i = 0; i < 2000; ++i) text += "function g" + std::to_string(i) + "() { const v = h(); }\n";
    std::optional<WebModuleFacts> extracted = facts_of(text);
    const WebModuleFacts copy = *extracted;
    extracted.reset();
    // Overwrites the source with blanks of the same length after the original facts are destroyed.
    // A fact that still viewed the source would now read spaces and fail the comparisons below.
    text.assign(text.size(), ' ');
    // Method m, the arrow passed to run and the 2000 generated functions. The generated ones
    // therefore start at index 2, which puts g1999 at 2001.
    ASSERT_EQ(copy.functions.size(), 2002u);
    EXPECT_EQ(copy.functions[0].qualified_name, long_name + ".m");
    EXPECT_EQ(copy.functions[2001].name, "g1999");
    ASSERT_EQ(copy.local_bindings.size(), 2000u);
    EXPECT_EQ(copy.local_bindings[1999].function_name, "g1999");
    ASSERT_GE(copy.calls.size(), 3u);
    EXPECT_EQ(copy.calls[0].name, long_name + ".close");
    EXPECT_EQ(copy.calls[0].function_name, "m");
    EXPECT_EQ(copy.calls[0].released_binding_name, long_name);
    EXPECT_EQ(copy.calls[2].name, "go");
    EXPECT_EQ(texts(copy.calls[2].ancestor_calls), std::vector<std::string>{"run"});
    EXPECT_EQ(copy.calls.back().function_name, "g1999");
    ASSERT_EQ(copy.bindings.size(), 1u);
    EXPECT_EQ(copy.bindings[0].name, "top");
    EXPECT_EQ(copy.bindings[0].initializer_call, "create");
    // Neither go, which is called inside the arrow, nor create, which initialises top, is listed
    // as a module call.
    ASSERT_EQ(copy.module_calls.size(), 1u);
    EXPECT_EQ(copy.module_calls[0].name, "run");
    ASSERT_EQ(copy.string_literals.size(), 2u);
    EXPECT_EQ(copy.string_literals[0].value, "q\n");
    EXPECT_EQ(copy.string_literals[1].parts, (std::vector<std::string_view>{"t", "u"}));
}

}  // namespace
