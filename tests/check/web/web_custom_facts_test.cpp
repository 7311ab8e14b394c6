// The web facts document over real prepared targets: the file objects,
// the fact lists with resolved imports, the Svelte sections and the
// position order of the syntax handles.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/prepared_target.hpp"
#include "check/driver/source_preparation.hpp"
#include "check/driver_fixture.hpp"
#include "check/first_target.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"
#include "web_rules/project/web_custom_facts.hpp"
#include "web_rules/project/web_syntax_handles.hpp"

namespace quorv::web_rules {
namespace {

namespace json = support::json;
using check::testing::FixtureRepository;
using check::testing::WorkingDirectory;

// The document of the repository's only target, or the preparation error.
std::string facts_document(const FixtureRepository& repository) {
    // The preparation call below takes no path, so the guard has to enter the fixture before it.
    // As a named local it stays in force until the facts are collected as well.
    WorkingDirectory inside(repository.root());
    auto target = check::testing::prepare_first_target();
    // Both errors come back as plain text in place of the JSON. The tests parse the result and
    // print it when the parse fails, so a failed preparation shows its own message there.
    if (!target) return target.error();
    auto document = collect_web_custom_facts(target->configuration, target->source_files);
    return document ? json::write_compact(*document) : document.error();
}

// The result points into the document, so the document has to outlive it. A path that is not
// listed gives null, which member_text and handle_list turn into readable text.
const json::Value* file_of(const json::Value& document, std::string_view path) {
    // The result of find is dereferenced at once, so callers first assert that the document
    // parsed.
    for (const json::Value& file : document.find("files")->as_array())
        if (file.find("path")->as_string() == path) return &file;
    return nullptr;
}

// Gives the member as JSON text, so a string keeps its quotes and a missing value reads null. A
// null file becomes a message that fails the comparison instead of a crash, but the key itself has
// to exist in the file.
std::string member_text(const json::Value* value, std::string_view key) {
    return value ? json::write_compact(*value->find(key)) : "no such file";
}

// Keys in the order they are added; parsing keeps that order.
std::string compact(std::string_view text) {
    // Drops the blanks and line breaks that make the expected literals readable. Since key order
    // survives, comparing two compact texts also checks the order of the keys. A literal that does
    // not parse yields its error text, and the comparison shows it.
    auto value = json::parse(text);
    return value ? json::write_compact(*value) : value.error();
}

// In the raw literal a backslash and n stay two characters, and the JSON parse turns them into the
// line feed of the source. Lines count from 1, while columns and offsets count from 0. The first
// import covers 0 to 37, its line feed sits at 37, and the second starts at 38. Spans differ by
// kind: an import covers its statement with the semicolon, a function starts after "export " (77 +
// 7 = 84), a call covers its arguments, and a class, model or binding covers its name alone, as
// CartError does from 158 to 167.
constexpr std::string_view kCartFile = R"({
 "path": "src/lib/cart.ts",
 "source_kind": "typescript",
 "purpose": "direct",
 "module": "lib.cart",
 "source_root": "src",
 "scope": "root",
 "source": "import { helper as h } from './util';\nimport type { Item } from './missing';\nexport function total(items: Item[]): number {\n  return h(items);\n}\nexport class CartError extends Error {}\nexport interface Line { readonly sku: string }\nexport const empty = h([]);\nexport * from './util';\n",
 "parse_error": null,
 "imports": [
  {"specifier": "./util", "bindings": [{"local_name": "h", "imported_name": "helper"}], "type_only": false, "namespace": false, "target_path": "src/lib/util.ts", "location": {"path": "src/lib/cart.ts", "line": 1, "column": 0}},
  {"specifier": "./missing", "bindings": [{"local_name": "Item", "imported_name": "Item"}], "type_only": true, "namespace": false, "target_path": null, "location": {"path": "src/lib/cart.ts", "line": 2, "column": 0}}
 ],
 "functions": [
  {"name": "total", "qualified_name": "total", "exported": true, "export_owner": "total", "parameter_count": 1, "parameters_annotated": true, "return_type": "number", "statement_count": 1, "distinct_call_count": 1, "local_count": 0, "location": {"path": "src/lib/cart.ts", "line": 3, "column": 7}}
 ],
 "classes": [
  {"name": "CartError", "exported": true, "error_class": true, "location": {"path": "src/lib/cart.ts", "line": 6, "column": 13}}
 ],
 "models": [
  {"name": "Line", "kind": "interface", "exported": true, "readonly_properties": true, "readonly_shape": true, "property_names": ["sku"], "location": {"path": "src/lib/cart.ts", "line": 7, "column": 17}}
 ],
 "bindings": [
  {"name": "empty", "initializer_call": "h", "location": {"path": "src/lib/cart.ts", "line": 8, "column": 13}}
 ],
 "calls": [
  {"name": "h", "function_name": "total", "ancestor_calls": [], "function_argument": false, "returned_cleanup": false, "location": {"path": "src/lib/cart.ts", "line": 4, "column": 9}},
  {"name": "h", "function_name": null, "ancestor_calls": [], "function_argument": false, "returned_cleanup": false, "location": {"path": "src/lib/cart.ts", "line": 8, "column": 21}}
 ],
 "resources": [],
 "re_exports": [
  {"path": "src/lib/cart.ts", "line": 9, "column": 0}
 ],
 "public_export_count": 5,
 "runtime_declaration_count": 3,
 "syntax_handles": [
  {"kind": "import", "name": "./util", "start": 0, "end": 37, "location": {"path": "src/lib/cart.ts", "line": 1, "column": 0}},
  {"kind": "import", "name": "./missing", "start": 38, "end": 76, "location": {"path": "src/lib/cart.ts", "line": 2, "column": 0}},
  {"kind": "function", "name": "total", "start": 84, "end": 144, "location": {"path": "src/lib/cart.ts", "line": 3, "column": 7}},
  {"kind": "call", "name": "h", "start": 133, "end": 141, "location": {"path": "src/lib/cart.ts", "line": 4, "column": 9}},
  {"kind": "class", "name": "CartError", "start": 158, "end": 167, "location": {"path": "src/lib/cart.ts", "line": 6, "column": 13}},
  {"kind": "model", "name": "Line", "start": 202, "end": 206, "location": {"path": "src/lib/cart.ts", "line": 7, "column": 17}},
  {"kind": "binding", "name": "empty", "start": 245, "end": 250, "location": {"path": "src/lib/cart.ts", "line": 8, "column": 13}},
  {"kind": "call", "name": "h", "start": 253, "end": 258, "location": {"path": "src/lib/cart.ts", "line": 8, "column": 21}},
  {"kind": "re_export", "name": null, "start": 260, "end": 283, "location": {"path": "src/lib/cart.ts", "line": 9, "column": 0}}
 ],
 "svelte": null
})";

// The whole file object is compared as one text, so a new, dropped or moved key fails here. The
// five public exports fit total, CartError, Line, empty and the star line. The three runtime
// declarations fit total, CartError and empty, as an interface leaves nothing at run time.
TEST(WebCustomFactsTest, ATypeScriptModuleIsWrittenKeyByKey) {
    FixtureRepository repository;
    // The target root is "web", so the document's paths start below it: web/src/lib/cart.ts is
    // listed as src/lib/cart.ts. Its module name starts below the source root "src" and becomes
    // lib.cart.
    repository.write("quorv.toml",
                     "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\n"
                     "rule_packs = [\"typescript\"]\n");
    // The two imports cover both outcomes of resolution. The file for './util' is written next, so
    // its target_path is filled in, while './missing' has no file and gets null. This text has to
    // stay equal to the "source" value in kCartFile, or the offsets there no longer fit.
    repository.write("web/src/lib/cart.ts",
                     "import { helper as h } from './util';\nimport type { Item } from './missing';\n"
                     "export function total(items: Item[]): number {\n  return h(items);\n}\n"
                     "export class CartError extends Error {}\nexport interface Line { readonly sku: string }\n"
                     "export const empty = h([]);\nexport * from './util';\n");
    repository.write("web/src/lib/util.ts", "export const helper = (x: unknown[]) => x.length;\n");
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but a space follows it, so the text
    // cannot be decoded. The space also ends the hex escape in the C++ literal.
    repository.write("web/src/lib/latin.ts", "export const caf\xe9 = 1;\n");
    const std::string text = facts_document(repository);
    auto document = json::parse(text);
    ASSERT_TRUE(document) << text;
    // The three members are joined without a separator. Their JSON quotes keep them apart, so
    // "web-facts-v1" ends where the next value begins.
    EXPECT_EQ(member_text(&*document, "schema_version") + member_text(&*document, "parser_contract") +
                  member_text(&*document, "analyzer"),
              R"("web-facts-v1""typescript-backend-v11""typescript")");
    const json::Value* cart = file_of(*document, "src/lib/cart.ts");
    ASSERT_NE(cart, nullptr) << text;
    // Both sides go through the same parse and compact writer, so what can differ is content and
    // key order, not spacing.
    EXPECT_EQ(json::write_compact(*cart), compact(kCartFile));

    // Text that is not UTF-8 is rejected by the parse and sent lossily.
    const json::Value* latin = file_of(*document, "src/lib/latin.ts");
    // The one bad byte becomes the three bytes of U+FFFD, the replacement character. The doubled
    // backslash stands for the JSON escape of the source's final line feed.
    EXPECT_EQ(member_text(latin, "source"), "\"export const caf\xef\xbf\xbd = 1;\\n\"");
    EXPECT_NE(member_text(latin, "parse_error"), "null");
    // A file that failed to parse keeps its full set of keys with empty values, so a reader needs
    // no special case for it: an empty list, 0, an empty list and null.
    EXPECT_EQ(member_text(latin, "functions") + member_text(latin, "runtime_declaration_count") +
                  member_text(latin, "syntax_handles") + member_text(latin, "svelte"),
              "[]0[]null");
}

// A host request carries the same document with a line feed before each
// file and before the closing bracket, and nowhere else: the companion
// splits it there without reading the files.
TEST(WebCustomFactsTest, TheFramedDocumentHoldsOneFileALine) {
    FixtureRepository repository;
    repository.write("quorv.toml",
                     "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\n"
                     "rule_packs = [\"typescript\"]\n");
    repository.write("web/src/lib/cart.ts", "import { helper } from './util';\nexport const total = helper([]);\n");
    repository.write("web/src/lib/util.ts", "export const helper = (x: unknown[]) => x.length;\n");
    // The guard lives to the end of the test, because the same target is used twice below: once
    // framed and once as a plain document.
    WorkingDirectory inside(repository.root());
    auto target = check::testing::prepare_first_target();
    ASSERT_TRUE(target) << target.error();
    // The framed form is built from the same configuration and sources as the plain document
    // further down, which is what makes the two texts comparable.
    json::FramedDocument framed = frame_web_custom_facts(target->configuration, target->source_files);
    std::string text;
    json::append_framed_document(text, framed, true);

    std::vector<std::string> lines;
    // Splits at line feeds and keeps the last piece, which has none after it. On the last round
    // find gives npos, substr clamps the huge length to the end of the text, and the loop
    // condition then stops before the wrapped start is used.
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, (end = text.find('\n', start)) - start));
    // Two files give three line feeds, one before each file and one before the closing bracket,
    // and so four lines: the head, cart.ts, util.ts and the tail.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_TRUE(lines[0].ends_with(R"("files":[)")) << lines[0];
    // The framed text has its keys sorted, so a file starts with "bindings" and not with "path" as
    // in the compact form. The comma between files stays at the end of the earlier line, so a
    // reader has to drop it before parsing that line alone.
    EXPECT_TRUE(lines[1].starts_with(R"({"bindings":)") && lines[1].ends_with("},")) << lines[1];
    EXPECT_TRUE(lines[3].starts_with("],")) << lines[3];
    std::string joined = text;
    // Line feeds inside source texts are escaped in JSON, so the raw ones are framing and nothing
    // else. Removing them has to give the canonical document byte for byte.
    std::erase(joined, '\n');
    auto document = collect_web_custom_facts(target->configuration, target->source_files);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(joined, json::write_canonical(*document));
}

// "kind name@start" of each handle, in document order.
std::string handle_list(const json::Value* file) {
    // A missing file gives the same text as member_text does, so the failed comparison names the
    // cause.
    if (!file) return "no such file";
    std::string out;
    for (const json::Value& handle : file->find("syntax_handles")->as_array()) {
        const json::Value* name = handle.find("name");
        // A handle without a name, such as a script or a star re-export, is shown as "-". The
        // number is the offset in the file, so "binding count@139" is a binding whose span starts
        // at 139.
        out += (out.empty() ? "" : " ") + handle.find("kind")->as_string() + " " +
               (name->is_string() ? name->as_string() : "-") + "@" + json::write_compact(*handle.find("start"));
    }
    return out;
}

// One small tree holds the cases that differ: a page with two scripts, a rune module, a script
// file in a state directory, a component that does not parse and a definition file.
TEST(WebCustomFactsTest, SvelteFilesCarryTheirScriptsRunesAndRouteTests) {
    FixtureRepository repository;
    repository.write("quorv.toml",
                     "[targets.app]\nanalyzer = \"svelte\"\nroots = [\"src\"]\n"
                     "rule_packs = [\"sveltekit\"]\n");
    // Offsets below count from the start of this file, not of its script. The first opening tag is
    // 25 characters long, so that script's content starts at 25; after the line feed and two
    // blanks its import starts at 28. The second script's content starts at 93 and its import at
    // 96.
    repository.write("src/routes/+page.svelte",
                     "<script module lang=\"ts\">\n  import { prerender } from './flags';\n</script>\n"
                     "<script lang=\"ts\">\n  import Cart from '$lib/Cart.svelte';\n  let count = $state(0);\n"
                     "</script>\n<Cart {count} />\n");
    repository.write("src/routes/flags.ts", "export const prerender = true;\n");
    repository.write("src/lib/Cart.svelte", "<p>cart</p>\n");
    // The third line calls Math.max, which is an ordinary call. It has to appear among the handles
    // but not among the runes.
    repository.write("src/lib/state/counter.svelte.ts",
                     "export const count = $state(0);\nexport const twice = $derived.by(() => 2);\n"
                     "export const plain = Math.max(1, 2);\n");
    repository.write("src/routes/state/+page.ts", "export const ssr = false;\n");
    repository.write("src/routes/broken/+page.svelte", "<script>\n  let = ;\n</script>\n");
    repository.write("src/lib/types.d.ts", "export type Id = string;\n");
    const std::string text = facts_document(repository);
    auto document = json::parse(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(member_text(&*document, "parser_contract") + member_text(&*document, "analyzer"),
              R"("svelte-backend-v12""svelte")");

    const json::Value* page = file_of(*document, "src/routes/+page.svelte");
    EXPECT_EQ(member_text(page, "source_kind") + member_text(page, "module"), R"("svelte""routes.+page")");
    // The module script's import comes first: fact sets go script by script.
    EXPECT_EQ(page ? page->find("imports")->as_array().size() : 0u, 2u);
    EXPECT_EQ(member_text(page, "svelte"),
              compact(R"({"scripts": [{"context": "module", "location": {"path": "src/routes/+page.svelte",
                  "line": 1, "column": 25}}, {"context": "instance", "location": {"path": "src/routes/+page.svelte",
                  "line": 4, "column": 18}}], "module_runes": [{"name": "$state", "location": {"path":
                  "src/routes/+page.svelte", "line": 6, "column": 14}}], "has_component_markup": true,
                  "route": true, "state_module": false})"));
    // The rune is recorded twice at 147, as a call and as a rune. The two share a start, so the
    // kind decides and "call" comes before "svelte_rune".
    EXPECT_EQ(handle_list(page),
              "svelte_script -@25 import ./flags@28 svelte_script -@93 import $lib/Cart.svelte@96 "
              "binding count@139 call $state@147 svelte_rune $state@147");

    // A state module of a Svelte target: its rune bindings, at the calls.
    const json::Value* counter = file_of(*document, "src/lib/state/counter.svelte.ts");
    // One suffix is removed from the name, so counter.svelte.ts keeps ".svelte" in its module, and
    // the source kind is plain typescript.
    EXPECT_EQ(member_text(counter, "source_kind") + member_text(counter, "purpose") + member_text(counter, "module"),
              R"("typescript""support""lib.state.counter.svelte")");
    EXPECT_EQ(member_text(counter, "svelte"),
              compact(R"({"scripts": [], "module_runes": [{"name": "$state", "location": {"path":
                  "src/lib/state/counter.svelte.ts", "line": 1, "column": 21}}, {"name": "$derived.by", "location":
                  {"path": "src/lib/state/counter.svelte.ts", "line": 2, "column": 21}}], "has_component_markup":
                  false, "route": false, "state_module": true})"));
    // The arrow function passed to $derived.by has no name of its own and is listed as
    // <anonymous>. It starts at 65, after the 12 characters of "$derived.by(" at 53.
    EXPECT_EQ(handle_list(counter),
              "binding count@13 call $state@21 svelte_rune $state@21 binding twice@45 call $derived.by@53 "
              "svelte_rune $derived.by@53 function <anonymous>@65 binding plain@88 call Math.max@96");

    const json::Value* state_route = file_of(*document, "src/routes/state/+page.ts");
    // The section says route false here, although the bare path test in RouteAndStateModulePaths
    // accepts this same path. In this test the flag is true for the two .svelte pages under
    // routes, so it is not the path test alone. The state directory makes it a state module.
    EXPECT_EQ(member_text(state_route, "svelte"),
              compact(R"({"scripts": [], "module_runes": [], "has_component_markup": false, "route": false,
                  "state_module": true})"));

    // A failed component: the parse error, no facts, the path tests only.
    const json::Value* broken = file_of(*document, "src/routes/broken/+page.svelte");
    EXPECT_NE(member_text(broken, "parse_error"), "null");
    EXPECT_EQ(member_text(broken, "imports") + member_text(broken, "syntax_handles") +
                  member_text(broken, "public_export_count") + member_text(broken, "svelte"),
              "[][]0" + compact(R"({"scripts": [], "module_runes": [], "has_component_markup": false,
                  "route": true, "state_module": false})"));

    const json::Value* types = file_of(*document, "src/lib/types.d.ts");
    // A definition file loses the whole ".d.ts" in its module name. Its section is null even
    // though the target is a Svelte one, unlike the state modules above, which get a section with
    // empty parts.
    EXPECT_EQ(member_text(types, "source_kind") + member_text(types, "module") + member_text(types, "svelte"),
              R"("typescript_definition""lib.types"null)");
}

// Pins the two functions that work on names alone, without any repository.
TEST(WebCustomFactsTest, ModuleNamesAndSourceKinds) {
    struct Case {
        std::vector<std::string> components;
        std::string module;
    };
    // A known suffix is removed once and as a whole: types.d.ts gives types, not types.d, while
    // counter.svelte.ts keeps ".svelte". An unknown suffix such as ".min" stays. A backslash
    // inside a component separates like a slash, so "a\b" and c.cjs give a.b.c. A bare ".ts" and
    // an empty list both give an empty name.
    const Case names[] = {
        {{"lib", "Button.svelte"}, "lib.Button"},
        {{"lib", "types.d.ts"}, "lib.types"},
        {{"lib", "state", "counter.svelte.ts"}, "lib.state.counter.svelte"},
        {{"api.d.mts"}, "api"},
        {{"a\\b", "c.cjs"}, "a.b.c"},
        {{"index.tsx"}, "index"},
        {{"vendor.min"}, "vendor.min"},
        {{".ts"}, ""},
        {{}, ""},
    };
    for (const Case& c : names) EXPECT_EQ(web_module_name(c.components), c.module) << c.module;

    // The definition suffixes end in a plain script suffix too, so they have to be recognised
    // first: b.d.ts would otherwise count as typescript.
    const std::pair<const char*, const char*> kinds[] = {
        {"a/b.js", "javascript"},
        {"b.mjs", "javascript_module"},
        {"b.cjs", "javascript_commonjs"},
        {"b.jsx", "javascript_jsx"},
        {"b.ts", "typescript"},
        {"b.mts", "typescript_module"},
        {"b.cts", "typescript_commonjs"},
        {"b.d.ts", "typescript_definition"},
        {"b.d.mts", "typescript_module_definition"},
        {"b.d.cts", "typescript_commonjs_definition"},
        {"b.tsx", "typescript_jsx"},
    };
    for (const auto& [path, kind] : kinds) EXPECT_EQ(web_source_kind_text(path), kind) << path;
}

TEST(WebCustomFactsTest, RouteAndStateModulePaths) {
    struct Case {
        const char* path;
        bool route;
        bool state;
    };
    // A route needs a whole component "routes" and a file name that starts with "+", so "myroutes"
    // and page.svelte fail. A state module ends in ".svelte.ts" or has a component "state" or
    // "_state"; "states" is a different name and ".svelte.js" does not count. The last component
    // counts as well, as the bare "state" shows, and one path can pass both tests.
    const Case cases[] = {
        {"src/routes/+page.svelte", true, false},
        {"src/routes/blog/+layout.svelte", true, false},
        {"src/routes/blog/page.svelte", false, false},
        {"src/myroutes/+page.svelte", false, false},
        {"routes/+", true, false},
        {"src/lib/counter.svelte.ts", false, true},
        {"src/lib/counter.svelte.js", false, false},
        {"src/state/cart.ts", false, true},
        {"src/_state/cart.ts", false, true},
        {"src/states/cart.ts", false, false},
        {"src/routes/state/+page.ts", true, true},
        {"state", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_route_module_path(c.path), c.route) << c.path;
        EXPECT_EQ(is_state_module_path(c.path), c.state) << c.path;
    }
}

TEST(WebCustomFactsTest, HandlesSortByStartKindThenName) {
    // Sets the start alone, since the ties below are to be settled by kind and name. The rest of
    // the location keeps its defaults.
    auto at = [](std::uint64_t start) {
        quorv::web::SourceLocation span;
        span.start = start;
        return span;
    };
    // The facts are added out of their final order, with the function before the binding, "b"
    // before "a" and the import last. A result in order of insertion would fail.
    quorv::web::WebModuleFacts facts;
    auto& function = facts.functions.emplace_back();
    function.name = "f";
    function.location = at(5);
    auto& binding = facts.bindings.emplace_back();
    binding.name = "f";
    binding.location = at(5);
    for (const char* name : {"b", "a"}) {
        auto& call = facts.calls.emplace_back();
        call.name = name;
        call.location = at(9);
    }
    facts.re_exports.push_back(at(9));
    auto& import = facts.imports.emplace_back();
    import.specifier = "x";
    import.location = at(0);
    // The handles are collected from a list of fact sets, because a component can bring one for
    // each script. A single set is enough for the sort order.
    const quorv::web::WebModuleFacts* sets[] = {&facts};
    std::string order;
    for (const SyntaxHandle& handle : collect_syntax_handles(sets, {}))
        order += std::string(handle.kind) + ":" + handle.name.value_or("-") + " ";
    // Start 0 comes first, at 5 "binding" precedes "function", and at 9 "call" precedes
    // "re_export" with the calls ordered by name. The loop adds a blank after each handle, which
    // explains the one at the end.
    EXPECT_EQ(order, "import:x binding:f function:f call:a call:b re_export:- ");
}

}  // namespace
}  // namespace quorv::web_rules
