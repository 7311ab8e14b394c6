/*
 * Builds small web targets on disk, prepares their sources and compares the outcome as short text
 * lines. A test fills a Target, and prepared_imports writes its files and links, gathers the
 * project inputs and runs the preparation through prepared_lines. It does so first without
 * listings and then with those of the source walk, and both runs have to agree. The result has one
 * line per source, in the order given, or a single message when something was refused. The tests
 * therefore compare plain strings for resolved, unresolved and refused imports alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/driver_fixture.hpp"
#include "check/preparation/target_sources.hpp"
#include "web_rules/project/web_project_inputs.hpp"
#include "web_rules/project/web_source_preparation.hpp"

namespace quorv::web_rules {
namespace {

using check::testing::FixtureRepository;

// Used for a file's path and contents, and in the links list for a link's path and what it points
// to.
struct File {
    std::string path;
    std::string text;
};

// The defaults describe a Svelte target with the one source root "src", so a test sets just what
// differs.
struct Target {
    model::Analyzer analyzer = model::Analyzer::Svelte;
    // These files are written to disk and also handed to the preparation as sources. An import can
    // resolve to one of them.
    std::vector<File> sources;
    // These are written to disk but not handed over as sources. The tests use them for
    // tsconfig.json and svelte.config.js.
    std::vector<File> others;
    // Link path and what it points to; "{OUTSIDE}" is a directory beside the target.
    std::vector<File> links;
    std::vector<std::string> roots{"src"};
};

// Per source "path: specifier -> resolved, ..." (or "!" and the syntax
// error), or the one message of the preparation.
std::vector<std::string> prepared_lines(const FixtureRepository& repository, const Target& target,
                                        std::span<const analysis::ProjectInput> inputs,
                                        std::span<const analysis::ListedDirectory> listings) {
    // The sources are built afresh on each call because the preparation takes them over by move.
    // Their text comes from the Target and not from disk. The target root is the repository root
    // here, so both relative paths are the same.
    std::vector<analysis::SourceFile> sources;
    for (const File& file : target.sources) {
        analysis::SourceFile& source = sources.emplace_back();
        source.absolute_path = repository.root() / file.path;
        source.repository_path = source.path = file.path;
        source.contents = file.text;
    }
    auto prepared =
        prepare_web_sources(target.analyzer, repository.root(), std::move(sources), inputs, target.roots, listings);
    if (!prepared) {
        std::string message = prepared.error();
        // Messages naming absolute paths are compared below the fixture.
        for (std::size_t at; (at = message.find(repository.root().string())) != std::string::npos;)
            message.replace(at, repository.root().string().size(), "{ROOT}");
        return {message};
    }
    std::vector<std::string> lines;
    for (const analysis::SourceFile& source : *prepared) {
        std::string line = source.path + ":";
        // A syntax error belongs to its source and does not stop the others, so it is shown on
        // that source's own line. Imports are appended independently of it.
        if (const auto* error = std::get_if<analysis::SourceSyntaxError>(&source.analysis))
            line += " ! " + error->message;
        // An import without a source is shown as "-". The expected lines list the imports by
        // specifier and not in written order, so "$lib" comes before "./util", and that before
        // "svelte/store".
        for (const web::ResolvedImport& import : source.resolved_imports)
            line += " " + import.specifier + " -> " + import.resolved.value_or("-");
        lines.push_back(line);
    }
    return lines;
}

// The lines of a preparation that asks the file system itself, once a
// preparation answered from the listings of the source walk gave the same.
std::vector<std::string> prepared_imports(const Target& target) {
    FixtureRepository repository;
    for (const File& file : target.sources) repository.write(file.path, file.text);
    for (const File& file : target.others) repository.write(file.path, file.text);
    // A second directory next to the repository, as the goal of links that leave the target. It
    // has to live until the preparations are done, or those links would dangle instead of leading
    // outside.
    FixtureRepository outside;
    outside.write("far/away.ts", "export const far = 1;\n");
    // Links come after the files, because the directory that holds a link has to exist already. A
    // relative goal is read from the link's own directory: src/alias pointing to "real" means
    // src/real, and src/up pointing to ".." means the target root.
    for (const File& link : target.links) {
        std::string pointed = link.text;
        // The marker is 9 characters long, so "{OUTSIDE}/far" keeps its "/far" behind the real
        // path.
        if (pointed.starts_with("{OUTSIDE}")) pointed.replace(0, 9, outside.root().string());
        std::filesystem::create_symlink(pointed, repository.root() / link.path);
    }
    configuration::Configuration configuration;
    configuration.analyzer = target.analyzer;
    configuration.roots = target.roots;
    configuration.rule_packs = {"sveltekit"};
    // Repository root and target root are the same directory in these tests. A failure here is
    // returned as the one message, just like a refusal by the preparation itself.
    auto inputs = resolve_web_target_roots(repository.root(), repository.root(), configuration);
    if (!inputs) return {inputs.error()};
    // With no listings given, the preparation has to look at the file system. This answer is the
    // reference for the second run.
    const std::vector<std::string> asked = prepared_lines(repository, target, *inputs, {});
    // A root the walk refuses ends the check before any preparation.
    auto walked = check::walk_target_sources(repository.root(), repository.root(), configuration, {},
                                             check::SourceDigests::Skipped);
    if (!walked) return asked;
    // An empty result would make the second run a repeat of the first, and the comparison below
    // would prove nothing.
    if (walked->listings.empty()) return {"the walk kept no listings"};
    // Listings may save work but may not change an answer. A difference replaces the result with a
    // message that no test expects, so each test that gets this far checks both ways.
    if (prepared_lines(repository, target, *inputs, walked->listings) != asked)
        return {"the walk's listings change the answers"};
    return asked;
}

// Covers the usual forms side by side: an exact name, a missing suffix, a directory with an index
// file, a script extension, the $lib alias, a package and a name with no file.
TEST(WebImportResolution, ResolvesToTheSourcesOfTheTarget) {
    Target target;
    target.sources = {
        {"src/routes/+page.svelte",
         "<script lang=\"ts\">\nimport B from './Button.svelte';\nimport { u } from './util';\n"
         "import c from './components';\nimport { api } from './api.js';\nimport { cart } from '$lib/stores/cart';\n"
         "import { writable } from 'svelte/store';\nimport x from './nothing';\n</script>\n<B />\n"},
        {"src/routes/Button.svelte", "<button>b</button>\n"},
        {"src/routes/util.ts", "export const u = 1;\n"},
        {"src/routes/components/index.ts", "export default 1;\n"},
        {"src/routes/api.ts", "export const api = 1;\n"},
        {"src/routes/api.js", "export const api = 2;\n"},
        {"src/lib/stores/cart.ts", "export const cart = 1;\n"},
        {"other/outside.ts", "import { cart } from '$lib/stores/cart';\n"},
    };
    // './api.js' goes to api.ts although api.js is a source too, since the TypeScript counterpart
    // is tried first. '$lib/stores/cart' is looked up in src/lib. The package and './nothing' stay
    // unresolved without failing the preparation.
    EXPECT_EQ(prepared_imports(target),
              (std::vector<std::string>{
                  "src/routes/+page.svelte: $lib/stores/cart -> src/lib/stores/cart.ts ./Button.svelte -> "
                  "src/routes/Button.svelte ./api.js -> src/routes/api.ts ./components -> "
                  "src/routes/components/index.ts ./nothing -> - ./util -> src/routes/util.ts svelte/store -> -",
                  "src/routes/Button.svelte:", "src/routes/util.ts:", "src/routes/components/index.ts:",
                  "src/routes/api.ts:", "src/routes/api.js:", "src/lib/stores/cart.ts:",
                  // Outside every source root `$lib` names nothing.
                  "other/outside.ts: $lib/stores/cart -> -"}));
}

// The tries run in a fixed order and the first source found wins: the
// name itself, then each suffix, then the directory's index files, the
// Svelte index last; an explicit script extension tries its counterparts.
TEST(WebImportResolution, TakesTheFirstSourceInTryOrder) {
    Target target;
    // Most names have a rival that has to lose: both.ts wins over both/index.ts, decl.d.ts over
    // decl/index.ts, and m.mts over the m.mjs that is written out. './only/index.js' has no such
    // file and falls to its counterpart index.d.ts. The empty texts are enough, as only paths
    // matter for those files.
    target.sources = {
        {"src/main.ts",
         "import a from './both';\nimport b from './widget';\nimport c from './decl';\nimport d from './m.mjs';\n"
         "import e from './plain.svelte';\nimport f from './only/index.js';\n"},
        {"src/both.ts", ""},
        {"src/both/index.ts", ""},
        {"src/widget/index.svelte", "<p>w</p>\n"},
        {"src/decl.d.ts", ""},
        {"src/decl/index.ts", ""},
        {"src/m.mts", ""},
        {"src/m.mjs", ""},
        {"src/plain.svelte", "<p>p</p>\n"},
        {"src/only/index.d.ts", ""},
        {"src/sub/deep/x.ts", "import g from '.';\nimport h from '..';\nimport i from '../../both';\n"},
        {"src/sub/deep/index.ts", ""},
        {"src/sub/index.ts", ""},
    };
    const std::vector<std::string> imports = prepared_imports(target);
    // Index 10 is read below, so at least eleven lines are needed. A refusal gives a single
    // message and stops here.
    ASSERT_GE(imports.size(), 11u);
    EXPECT_EQ(imports.front(),
              "src/main.ts: ./both -> src/both.ts ./decl -> src/decl.d.ts ./m.mjs -> src/m.mts ./only/index.js -> "
              "src/only/index.d.ts ./plain.svelte -> src/plain.svelte ./widget -> src/widget/index.svelte");
    // The importing file's directory is src/sub/deep. So '.' is that directory's index, '..' is
    // the index of src/sub, and '../../both' climbs to src and finds both.ts.
    EXPECT_EQ(imports[10],
              "src/sub/deep/x.ts: . -> src/sub/deep/index.ts .. -> src/sub/index.ts ../../both -> src/both.ts");
}

TEST(WebImportResolution, FollowsAliasesInPrecedenceThenTheBaseDirectory) {
    Target target;
    // The analyzer is the TypeScript one, yet the alias from svelte.config.js still has to work:
    // '$kit/k' resolves through it below.
    target.analyzer = model::Analyzer::Typescript;
    // The first import matches two patterns and the second just the wider one. The next two match
    // patterns that lead nowhere, 'base/b' matches none, and '$kit/k' needs the kit alias.
    target.sources = {
        {"src/main.ts",
         "import a from '$components/ui/Button';\nimport b from '$components/Card';\nimport c from '#shared/s';\n"
         "import d from '#none/n';\nimport e from 'base/b';\nimport f from '$kit/k';\n"},
        {"src/lib/ui/Button.ts", ""},
        {"src/lib/components/Card.ts", ""},
        {"src/root/shared/s.ts", ""},
        {"src/root/base/b.ts", ""},
        {"src/kit/k.ts", ""},
    };
    // Alias locations lie below the base directory, kit aliases below the target root.
    target.others = {
        {"tsconfig.json", R"({"compilerOptions": {"baseUrl": "src/root", "paths": {
             // more specific first, whatever the written order
             "$components/*": ["../lib/components/*"], "$components/ui/*": ["../lib/ui/*"],
             "#shared/*": ["nowhere/*"], "#none/*": [],
         }}})"},
        {"svelte.config.js", "export default { kit: { alias: { $kit: 'src/kit' } } };"},
    };
    // '$components/ui/Button' takes the longer pattern and becomes src/root/../lib/ui/Button,
    // which is src/lib/ui/Button.ts; the wider pattern would look in src/lib/components/ui.
    // '#shared/s' leads to src/root/nowhere, where nothing is, and '#none/n' has an empty list, so
    // both stay "-". 'base/b' is found below the base directory src/root.
    EXPECT_EQ(prepared_imports(target),
              (std::vector<std::string>{
                  "src/main.ts: #none/n -> - #shared/s -> - $components/Card -> src/lib/components/Card.ts "
                  "$components/ui/Button -> src/lib/ui/Button.ts $kit/k -> src/kit/k.ts base/b -> src/root/base/b.ts",
                  "src/lib/ui/Button.ts:", "src/lib/components/Card.ts:", "src/root/shared/s.ts:",
                  "src/root/base/b.ts:", "src/kit/k.ts:"}));
}

TEST(WebImportResolution, RefusesToLeaveTheTargetOrGuessDynamicAliases) {
    struct Case {
        const char* name;
        std::string import;
        std::string config;
        std::string message;
    };
    // From src/a/b three steps up reach the target root and the fourth leaves it. '$api/users'
    // matches an alias whose value is a call and not a literal. '$apix' is not below $api, but the
    // spread could define it, so it is refused too. In the last case the aliases are dynamic as a
    // whole, yet a package and a relative path just stay unresolved.
    const Case cases[] = {
        {"a relative path above the target", "import x from '../../../../elsewhere/x';", "",
         "Web import candidate escapes the target: {ROOT}/src/a/b/../../../../elsewhere/x."},
        {"a dynamic alias", "import u from '$api/users';",
         "export default { kit: { alias: { $api: path.resolve('api') } } };",
         "SvelteKit alias \"$api\" in svelte.config.js uses a dynamic value required to resolve import "
         "\"$api/users\"; use a literal kit.alias value."},
        {"a specifier past a dynamic alias", "import u from '$apix';",
         "export default { kit: { alias: { ...more, $api: path.resolve('api') } } };",
         "SvelteKit aliases in svelte.config.js are dynamic and import \"$apix\" cannot be resolved statically; use "
         "literal kit.alias entries."},
        {"an unresolved package beside dynamic aliases", "import s from 'svelte'; import x from './x';",
         "export default { kit: { alias: aliases } };", "src/a/b/c.ts: ./x -> - svelte -> -"},
    };
    for (const Case& item : cases) {
        Target target;
        target.sources = {{"src/a/b/c.ts", item.import + "\n"}};
        // The relative path case has no configuration, and then no file is written at all.
        if (!item.config.empty()) target.others = {{"svelte.config.js", item.config}};
        // With a single source the result has one element either way, whether it is a refusal or
        // that source's line.
        EXPECT_EQ(prepared_imports(target), std::vector<std::string>{item.message}) << item.name;
    }
}

// Links are followed to the source they name, wherever they are in the
// specifier, and a link out of the target is refused like a "../" path.
TEST(WebImportResolution, FollowsLinksToTheirSources) {
    struct Case {
        const char* name;
        std::string import;
        std::vector<File> links;
        std::string outcome;
    };
    // Expected paths name the real source and not the link, because the link itself is not among
    // the sources. For './up/../real/x' the order matters: taken as text it is ./real/x, while
    // following src/up first would reach the target root and then climb out of it. In the last
    // case the refused path has the suffix ".ts" added, as that is the file found behind the link.
    const Case cases[] = {
        {"a linked directory", "import x from './alias/x';", {{"src/alias", "real"}}, "./alias/x -> src/real/x.ts"},
        {"a linked directory's index",
         "import x from './alias';",
         {{"src/alias", "real"}},
         "./alias -> src/real/index.ts"},
        {"a linked file", "import y from './y';", {{"src/y.ts", "real/x.ts"}}, "./y -> src/real/x.ts"},
        {"a link to a link",
         "import y from './y';",
         {{"src/y.ts", "z.ts"}, {"src/z.ts", "real/x.ts"}},
         "./y -> src/real/x.ts"},
        {"a dangling link", "import y from './y';", {{"src/y.ts", "nowhere.ts"}}, "./y -> -"},
        {"a directory reached back through a link",
         "import x from './up/src/real/x';",
         {{"src/up", ".."}},
         "./up/src/real/x -> src/real/x.ts"},
        {"a file taken for a directory", "import x from './real/x.ts/inner';", {}, "./real/x.ts/inner -> -"},
        {"down and up again", "import x from './real/../real/x';", {}, "./real/../real/x -> src/real/x.ts"},
        // The specifier's ".." is taken lexically, as Node's resolution does.
        {"up from a linked directory",
         "import x from './up/../real/x';",
         {{"src/up", ".."}},
         "./up/../real/x -> src/real/x.ts"},
        {"a link out of the target",
         "import f from './far/away';",
         {{"src/far", "{OUTSIDE}/far"}},
         "Web import candidate escapes the target: {ROOT}/src/./far/away.ts."},
    };
    for (const Case& item : cases) {
        Target target;
        target.analyzer = model::Analyzer::Typescript;
        target.sources = {{"src/main.ts", item.import + "\n"},
                          {"src/real/x.ts", "export const x = 1;\n"},
                          {"src/real/index.ts", "export const i = 1;\n"}};
        target.links = item.links;
        const std::vector<std::string> outcome = prepared_imports(target);
        // A refusal stands alone, while a resolved or missing import is shown on the line of
        // main.ts. The cases leave that prefix out.
        const std::string expected =
            item.outcome.starts_with("Web import") ? item.outcome : "src/main.ts: " + item.outcome;
        // The importing file is the first source, so its line is the first. The other two import
        // nothing, and their lines are not compared.
        EXPECT_EQ(outcome.front(), expected) << item.name;
    }
}

TEST(WebSourcePreparation, KeepsSyntaxErrorsAndRejectsWhatNoParserTakes) {
    struct Case {
        const char* name;
        model::Analyzer analyzer;
        std::vector<File> sources;
        std::vector<std::string> roots;
        std::vector<std::string> outcome;
    };
    // A file whose text does not parse keeps its place with an error; "<div/>" is one, since a .ts
    // file takes no markup. A file whose name fits no parser refuses the whole preparation, even
    // beside a good src/a.ts. Suffixes are case-sensitive, so a.TS is not a script. In the last
    // case "src" is a valid root, but "../shared" is enough to refuse.
    const Case cases[] = {
        {"syntax errors stay in the source",
         model::Analyzer::Typescript,
         {{"src/a.ts", "const = 1;\nimport x from './b';\n"},
          {"src/b.ts", "<div/>\n"},
          {"src/types.d.ts", "declare const x: number;\n"}},
         {"src"},
         {"src/a.ts: ! unexpected", "src/b.ts: ! unexpected", "src/types.d.ts:"}},
        {"a component in a TypeScript target",
         model::Analyzer::Typescript,
         {{"src/a.ts", ""}, {"src/B.svelte", ""}},
         {"src"},
         {"Parser dispatch rejected unsupported TypeScript source: src/B.svelte"}},
        {"an unsupported name",
         model::Analyzer::Svelte,
         {{"src/a.TS", ""}},
         {"src"},
         {"Parser dispatch rejected unsupported svelte source: src/a.TS"}},
        {"a source root above the target",
         model::Analyzer::Svelte,
         {{"src/a.ts", ""}},
         {"src", "../shared"},
         {"Web source root escapes the target: ../shared."}},
    };
    for (const Case& item : cases) {
        Target target;
        target.analyzer = item.analyzer;
        target.sources = item.sources;
        target.roots = item.roots;
        const std::vector<std::string> outcome = prepared_imports(target);
        // The sizes have to match before the loop, which indexes both lists together.
        ASSERT_EQ(outcome.size(), item.outcome.size()) << item.name;
        // Only the start of each line is compared, so the rest of a parser's message may change
        // without failing the test.
        for (std::size_t index = 0; index < outcome.size(); ++index)
            EXPECT_TRUE(outcome[index].starts_with(item.outcome[index])) << item.name << ": " << outcome[index];
    }
}

}  // namespace
}  // namespace quorv::web_rules
