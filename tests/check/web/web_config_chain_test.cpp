/*
 * Tests how a web target's project inputs are found and how TypeScript path settings are resolved
 * from them. One helper writes files to a temporary repository, runs the discovery and renders
 * each input with its parents as a line of text. The other builds inputs in memory and renders the
 * base URL and aliases that result. Both return the error message in place of the result, so
 * successes and failures fit the same tables of expected text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "check/driver_fixture.hpp"
#include "web_rules/project/typescript_config_paths.hpp"
#include "web_rules/project/web_project_inputs.hpp"

namespace quorv::web_rules {
namespace {

using check::testing::FixtureRepository;

struct File {
    std::string path;
    std::string text;
};

// An empty pack list is the plain case; naming sveltekit changes how an absent generated
// configuration is treated.
configuration::Configuration web_configuration(std::vector<std::string> packs = {}) {
    configuration::Configuration configuration;
    configuration.analyzer = model::Analyzer::Svelte;
    configuration.roots = {"src"};
    configuration.rule_packs = std::move(packs);
    return configuration;
}

// "repository path (target path) <- parents" per input, or the message.
std::vector<std::string> chain_of(const std::vector<File>& files, const std::string& target = "",
                                  const configuration::Configuration& configuration = web_configuration()) {
    // Each call gets its own repository, so files of one case cannot satisfy a lookup in the next.
    FixtureRepository repository;
    for (const File& file : files) repository.write(file.path, file.text);
    // An empty target leaves the repository root itself as the target, and then both paths in a
    // rendered line are the same.
    auto inputs = resolve_web_target_roots(repository.root(), repository.root() / target, configuration);
    // A failure becomes a list of one message, which cannot be mistaken for an input line in the
    // comparisons.
    if (!inputs) return {inputs.error()};
    std::vector<std::string> lines;
    for (const analysis::ProjectInput& input : *inputs) {
        std::string line = input.repository_path + " (" + input.path + ")";
        if (!input.present) line += " missing";
        // Parents are absolute paths; they are cut back to the repository because its location is
        // temporary.
        for (const auto& parent : input.parents)
            line += " <- " + parent.lexically_relative(repository.root()).generic_string();
        lines.push_back(line);
    }
    return lines;
}

TEST(TypescriptConfigChain, FindsEveryExtendedConfigurationOnce) {
    struct Case {
        const char* name;
        std::vector<File> files;
        std::vector<std::string> inputs;
    };
    // Inputs are expected in repository path order, while parents keep the order of extends. With
    // a.json and b.json both extending common.json, the shared base is listed once but named as
    // parent by both, and tsconfig.json shows a before b. A name may lack .json or lead to a
    // directory holding tsconfig.json. The broken svelte.config.js and package.json are still
    // recorded, so their contents are not parsed at this stage.
    const Case cases[] = {
        {"a name without .json",
         {{"tsconfig.json", R"({"extends": "./base"})"}, {"base.json", "{}"}},
         {"base.json (base.json)", "tsconfig.json (tsconfig.json) <- base.json"}},
        {"a directory holding tsconfig.json",
         {{"tsconfig.json", R"({"extends": "./base.json"})"}, {"base.json/tsconfig.json", "{}"}},
         {"base.json/tsconfig.json (base.json/tsconfig.json)",
          "tsconfig.json (tsconfig.json) <- base.json/tsconfig.json"}},
        {"a package beneath the configuration's node_modules",
         {{"tsconfig.json", R"({"extends": "@scope/config"})"}, {"node_modules/@scope/config.json", "{}"}},
         {"node_modules/@scope/config.json (node_modules/@scope/config.json)",
          "tsconfig.json (tsconfig.json) <- node_modules/@scope/config.json"}},
        {"an array sharing one base",
         {{"tsconfig.json", R"({"extends": ["./a.json", "./b.json"]})"},
          {"a.json", R"({"extends": "./common.json"})"},
          {"b.json", R"({"extends": "./common.json"})"},
          {"common.json", "{}"}},
         {"a.json (a.json) <- common.json", "b.json (b.json) <- common.json", "common.json (common.json)",
          "tsconfig.json (tsconfig.json) <- a.json <- b.json"}},
        {"tsconfig.json before jsconfig.json",
         {{"tsconfig.json", "{}"}, {"jsconfig.json", "{}"}},
         {"tsconfig.json (tsconfig.json)"}},
        {"jsconfig.json when tsconfig.json is a directory",
         {{"tsconfig.json/x", ""}, {"jsconfig.json", "{}"}},
         {"jsconfig.json (jsconfig.json)"}},
        {"an empty extends list", {{"tsconfig.json", R"({"extends": []})"}}, {"tsconfig.json (tsconfig.json)"}},
        {"dependency files beside the chain",
         {{"tsconfig.json", "{}"}, {"svelte.config.js", "not even javascript ("}, {"package.json", "{"}},
         {"package.json (package.json)", "svelte.config.js (svelte.config.js)", "tsconfig.json (tsconfig.json)"}},
    };
    for (const Case& item : cases) EXPECT_EQ(chain_of(item.files), item.inputs) << item.name;
}

// A monorepo base beside the target is followed and recorded by its
// repository-relative text.
TEST(TypescriptConfigChain, FollowsABaseOutsideTheTargetInsideTheRepository) {
    // With web as the target, web/tsconfig.json is shortened to tsconfig.json in the parentheses.
    // The base lies outside web and keeps its repository path in both places.
    EXPECT_EQ(chain_of({{"web/tsconfig.json", R"({"extends": "../tsconfig.base.json"})"}, {"tsconfig.base.json", "{}"}},
                       "web"),
              (std::vector<std::string>{"tsconfig.base.json (tsconfig.base.json)",
                                        "web/tsconfig.json (tsconfig.json) <- tsconfig.base.json"}));
}

TEST(TypescriptConfigChain, FindsAPackageBeneathAnAncestorsNodeModules) {
    // The search climbs from web to the repository root, where the package is a directory and its
    // tsconfig.json is taken.
    EXPECT_EQ(
        chain_of({{"web/tsconfig.json", R"({"extends": "shared-config"})"},
                  {"node_modules/shared-config/tsconfig.json", "{}"}},
                 "web"),
        (std::vector<std::string>{"node_modules/shared-config/tsconfig.json (node_modules/shared-config/tsconfig.json)",
                                  "web/tsconfig.json (tsconfig.json) <- node_modules/shared-config/tsconfig.json"}));
}

TEST(TypescriptConfigChain, RecordsTheMissingGeneratedConfigurationOnlyForSvelteKit) {
    // The generated file does not exist on disk in either call; only the configured packs differ.
    const std::vector<File> files{{"tsconfig.json", R"({"extends": "./.svelte-kit/tsconfig.json"})"}};
    // The absent file is recorded as an input marked missing and is still linked as a parent.
    EXPECT_EQ(chain_of(files, "", web_configuration({"sveltekit"})),
              (std::vector<std::string>{".svelte-kit/tsconfig.json (.svelte-kit/tsconfig.json) missing",
                                        "tsconfig.json (tsconfig.json) <- .svelte-kit/tsconfig.json"}));
    // The pack name is matched with its case, so SvelteKit gets no exception and the absent base
    // is an ordinary failure.
    EXPECT_EQ(chain_of(files, "", web_configuration({"SvelteKit"})),
              (std::vector<std::string>{
                  "Could not resolve TypeScript config extends \"./.svelte-kit/tsconfig.json\" from tsconfig.json."}));
}

TEST(TypescriptConfigChain, FailsWithTheMessageOfEachFault) {
    struct Case {
        const char* name;
        std::vector<File> files;
        std::string message;
    };
    // A cycle message lists the path from the first file back to the repeated one. Positions are
    // worked out from the text: in {"a" 1} the digit is the sixth character, where a colon was
    // expected, hence column 6. Items of an extends array count from zero, so the 3 after ./a.json
    // is item 1. Null is refused like a number and is not treated as an absent key.
    const Case cases[] = {
        {"a cycle",
         {{"tsconfig.json", R"({"extends": "./b.json"})"}, {"b.json", R"({"extends": "./tsconfig.json"})"}},
         "TypeScript config extends cycle: tsconfig.json -> b.json -> tsconfig.json."},
        {"a self cycle",
         {{"tsconfig.json", R"({"extends": "./tsconfig.json"})"}},
         "TypeScript config extends cycle: tsconfig.json -> tsconfig.json."},
        {"a missing base",
         {{"tsconfig.json", R"({"extends": "./nowhere.json"})"}},
         "Could not resolve TypeScript config extends \"./nowhere.json\" from tsconfig.json."},
        {"bad JSON in a base",
         {{"tsconfig.json", R"({"extends": "./b.json"})"}, {"b.json", "{\"a\" 1}"}},
         "Could not parse TypeScript config b.json: expected `:` at line 1 column 6"},
        {"a number",
         {{"tsconfig.json", R"({"extends": 5})"}},
         "TypeScript config tsconfig.json key extends must be a string or array of strings."},
        {"null",
         {{"tsconfig.json", R"({"extends": null})"}},
         "TypeScript config tsconfig.json key extends must be a string or array of strings."},
        {"an array item",
         {{"tsconfig.json", R"({"extends": ["./a.json", 3]})"}, {"a.json", "{}"}},
         "TypeScript config tsconfig.json key extends item 1 must be a string."},
        {"a path above the repository",
         {{"tsconfig.json", R"({"extends": "../../../../../../../../../../outside.json"})"}},
         "TypeScript config path escapes the repository: "},
        {"a missing shadcn document",
         {{"tsconfig.json", "{}"}},
         "Configured target-local web dependency does not exist: components.json."},
    };
    for (const Case& item : cases) {
        configuration::Configuration configuration = web_configuration();
        // This case needs a setting besides its files and is picked out by name, so renaming it in
        // the table means changing the string here too.
        if (std::string(item.name) == "a missing shadcn document") configuration.shadcn = "components.json";
        const std::vector<std::string> outcome = chain_of(item.files, "", configuration);
        // Stops before front() is called on an empty list, and also fails if discovery succeeded
        // with several inputs.
        ASSERT_EQ(outcome.size(), 1u) << item.name;
        // A prefix is enough because the message about escaping the repository goes on with a path
        // that depends on the temporary directory.
        EXPECT_TRUE(outcome.front().starts_with(item.message)) << item.name << ": " << outcome.front();
    }
}

TEST(WebProjectInputs, ConfiguredDocumentsMustExistInsideTheTargetAndHoldJson) {
    struct Case {
        const char* name;
        std::vector<File> files;
        std::optional<std::string> shadcn;
        std::optional<std::string> openapi;
        std::optional<std::string> ui_kit;
        std::vector<std::string> outcome;
    };
    // Existence is checked before containment: ../spec/openapi.json gives the escape error when
    // the file is there and the does-not-exist error when it is not. A configured document must
    // parse, so a lone brace fails, unlike the package.json found by discovery alone. A UI kit
    // directory may be absent and adds no input, but it may not lead out of the target. The web/x
    // files only make the target directory exist.
    const Case cases[] = {
        {"shadcn holding only a brace",
         {{"web/components.json", "{"}},
         "components.json",
         {},
         {},
         {"Could not parse target-local web dependency components.json: EOF while parsing an object at line 1 column "
          "1"}},
        {"shadcn naming package.json",
         {{"web/package.json", "{}"}},
         "package.json",
         {},
         {},
         {"web/package.json (package.json)"}},
        {"openapi outside the target",
         {{"spec/openapi.json", "{}"}, {"web/x", ""}},
         {},
         "../spec/openapi.json",
         {},
         {"Configured target-local web dependency escapes the target: ../spec/openapi.json."}},
        {"openapi missing",
         {{"web/x", ""}},
         {},
         "../spec/openapi.json",
         {},
         {"Configured target-local web dependency does not exist: ../spec/openapi.json."}},
        {"a UI kit not there yet", {{"web/x", ""}}, {}, {}, "src/lib/ui", {}},
        {"a UI kit leading away",
         {{"outside/ui/x", ""}, {"web/x", ""}},
         {},
         {},
         "../outside/ui",
         {"Configured target-local UI-kit path escapes the target: ../outside/ui."}},
    };
    for (const Case& item : cases) {
        configuration::Configuration configuration = web_configuration();
        configuration.shadcn = item.shadcn;
        configuration.openapi = item.openapi;
        configuration.ui_kit = item.ui_kit;
        EXPECT_EQ(chain_of(item.files, "web", configuration), item.outcome) << item.name;
    }
}

TEST(WebProjectInputs, ComeInRepositoryPathOrder) {
    // The order follows the characters of the path, so the leading dot puts the generated
    // configuration first, even though it is missing and was reached through the last entry.
    EXPECT_EQ(chain_of({{"tsconfig.json", R"({"extends": "./.svelte-kit/tsconfig.json"})"},
                        {"svelte.config.js", ""},
                        {"package.json", "{}"}},
                       "", web_configuration({"sveltekit"})),
              (std::vector<std::string>{".svelte-kit/tsconfig.json (.svelte-kit/tsconfig.json) missing",
                                        "package.json (package.json)", "svelte.config.js (svelte.config.js)",
                                        "tsconfig.json (tsconfig.json) <- .svelte-kit/tsconfig.json"}));
}

// In-memory inputs: each with the paths it extends.
struct InputSpec {
    std::string path;
    std::string text;
    std::vector<std::string> parents;
};

// Resolves the last spec, so a case must list the extending configuration after its parents.
std::string resolution_of(const std::vector<InputSpec>& specs) {
    std::vector<analysis::ProjectInput> inputs;
    for (const InputSpec& spec : specs) {
        // The reference holds only until the next element is added, so each input is filled
        // completely within its own turn.
        analysis::ProjectInput& input = inputs.emplace_back();
        input.absolute_path = "/r/" + spec.path;
        input.repository_path = spec.path;
        input.contents = spec.text;
        for (const std::string& parent : spec.parents) input.parents.push_back("/r/" + parent);
    }
    ProjectInputsByPath by_path;
    // Pointers into the vector are taken only once it is full; growing it afterwards could move
    // the elements and leave the map dangling.
    for (const analysis::ProjectInput& input : inputs) by_path[input.absolute_path] = &input;
    auto config = read_typescript_paths(inputs.back().absolute_path, inputs.back(), by_path);
    if (!config) return config.error();
    // The dash stands for no base URL, which keeps that case apart from an empty path.
    std::string text = "base=" + (config->base_url ? config->base_url->string() : std::string("-"));
    for (const PathAlias& alias : config->path_aliases) {
        text += " " + alias.pattern + "=";
        for (const auto& location : alias.locations) text += location.string() + ";";
    }
    return text;
}

TEST(TypescriptConfigPaths, InheritsBaseAndAliasesThroughTheChain) {
    struct Case {
        const char* name;
        std::vector<InputSpec> inputs;
        std::string resolution;
    };
    const Case cases[] = {
        {"a child's baseUrl keeps the parent's aliases where the parent put them",
         {{"base/tsconfig.json", R"({"compilerOptions": {"baseUrl": ".", "paths": {"#a/*": ["src/a/*"]}}})", {}},
          {"tsconfig.json", R"({"compilerOptions": {"baseUrl": "./web"}})", {"base/tsconfig.json"}}},
         "base=/r/web #a/*=/r/base/src/a/*;"},
        {"a child's paths resolve against the inherited baseUrl",
         {{"base/tsconfig.json", R"({"compilerOptions": {"baseUrl": "lib"}})", {}},
          {"tsconfig.json", R"({"compilerOptions": {"paths": {"#x": ["x.ts", "y.ts"]}}})", {"base/tsconfig.json"}}},
         "base=/r/base/lib #x=/r/base/lib/x.ts;/r/base/lib/y.ts;"},
        {"without any baseUrl, against the child's directory",
         {{"web/tsconfig.json", R"({"compilerOptions": {"paths": {"#x": ["./x.ts"]}}})", {}}},
         "base=- #x=/r/web/x.ts;"},
        {"the later of two parents wins whole",
         {{"a.json", R"({"compilerOptions": {"paths": {"#a": ["a"]}}})", {}},
          {"b.json", R"({"compilerOptions": {"paths": {"#b": ["b"]}}})", {}},
          {"tsconfig.json", "{}", {"a.json", "b.json"}}},
         "base=- #b=/r/b;"},
        {"an empty paths object clears inherited aliases",
         {{"a.json", R"({"compilerOptions": {"paths": {"#a": ["a"]}}})", {}},
          {"tsconfig.json", R"({"compilerOptions": {"paths": {}}})", {"a.json"}}},
         "base=-"},
        {"a parent's failure comes before the child's",
         {{"a.json", R"({"compilerOptions": 1})", {}}, {"tsconfig.json", "{", {"a.json"}}},
         "TypeScript config a.json key compilerOptions must be an object."},
        {"an undiscovered parent",
         {{"tsconfig.json", "{}", {"gone.json"}}},
         "Extended TypeScript config was not discovered: /r/gone.json."},
        {"baseUrl not a string",
         {{"tsconfig.json", R"({"compilerOptions": {"baseUrl": 1}})", {}}},
         "TypeScript config tsconfig.json key compilerOptions.baseUrl must be a string."},
        {"paths not an object",
         {{"tsconfig.json", R"({"compilerOptions": {"paths": []}})", {}}},
         "TypeScript config tsconfig.json key compilerOptions.paths must be an object."},
        {"a path alias not an array",
         {{"tsconfig.json", R"({"compilerOptions": {"paths": {"#a": "a"}}})", {}}},
         "TypeScript config tsconfig.json path alias #a must be an array of strings."},
        {"a path alias with a number",
         {{"tsconfig.json", R"({"compilerOptions": {"paths": {"#a": ["a", 2]}}})", {}}},
         "TypeScript config tsconfig.json path alias #a must contain only strings."},
    };
    for (const Case& item : cases) EXPECT_EQ(resolution_of(item.inputs), item.resolution) << item.name;
}

}  // namespace
}  // namespace quorv::web_rules
