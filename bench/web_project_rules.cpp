// Times the web rules of a generated SvelteKit tree: the project-level step
// (which reads the whole target) against a run of the per-module rules, over
// the same modules, facts extracted beforehand. The project rules must stay below the per-module
// rules' time: none of them scans the modules once per module.
//
// bench_web_project_rules [MODULES]   (default 5000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "configuration/thresholds.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/web_policy.hpp"

namespace {

using namespace quorv;
using web_rules::ResolvedImport;
using web_rules::WebModule;

// One generated module before analysis. The resolved imports are given by hand beside the text, as
// no resolver runs here.
struct Spec {
    std::string path;
    std::string text;
    std::string root_role = "root";
    std::vector<ResolvedImport> imports;
};

// Keeps a module's text and analysis alive for the WebModule made from it. At most one of facts
// and component is set, and neither when the text is rejected.
struct Stored {
    Spec spec;
    std::vector<std::string> segments;
    std::unique_ptr<web::WebModuleFacts> facts;
    std::unique_ptr<web::svelte::SvelteComponent> component;
};

// An owner of the tree: a main entry, an API client, a state module, helpers,
// a component, a route using it and tests; neighbours import each other's
// main entries and every tenth owner closes an import cycle.
void add_owner(std::vector<Spec>& specs, int owner, int owners) {
    const std::string name = fmt::format("area{:04}", owner);
    const std::string lib = "src/lib/" + name;
    // The modulo closes the ring: with three owners, owner 2 imports owner 0. This way each main
    // entry has a target in the generated tree.
    const std::string next_main = fmt::format("src/lib/area{:04}/main/index.ts", (owner + 1) % owners);
    specs.push_back({lib + "/main/index.ts",
                     "import { load } from '../_api/client';\nimport { next } from '$lib/next/main';\n"
                     "export function open(id: string) { return load(id) + next(id); }\n",
                     "root",
                     {{"../_api/client", lib + "/_api/client.ts"}, {"$lib/next/main", next_main}}});
    specs.push_back({lib + "/_api/client.ts",
                     "import { shape } from '../_helpers/shape';\n"
                     "export async function load(id: string) { return shape(await fetch(`/api/items/${id}`)); }\n",
                     "root",
                     {{"../_helpers/shape", lib + "/_helpers/shape.ts"}}});
    // Small modules without imports that make up the bulk. Doubled braces are literal ones in the
    // format, so helper 3 gives "{ return value * 3; }".
    for (int helper = 0; helper < 8; ++helper)
        specs.push_back({fmt::format("{}/_helpers/h{}.ts", lib, helper),
                         fmt::format("export function h{}(value: number) {{ return value * {}; }}\n", helper, helper)});
    std::vector<ResolvedImport> shape_imports;
    // The client always imports shape, so this one resolved import back closes the cycle. The
    // source text is the same for all owners; only the resolved list differs.
    if (owner % 10 == 0) shape_imports.push_back({"../_api/client", lib + "/_api/client.ts"});
    specs.push_back(
        {lib + "/_helpers/shape.ts",
         "import { load } from '../_api/client';\nexport function shape(value: unknown) { return value; }\n", "root",
         shape_imports});
    specs.push_back(
        {lib + "/_state/items.state.svelte.ts",
         "export function createItemsState() {\n  let items = $state([]);\n  const count = $derived(items.length);\n"
         "  return { get items() { return items; }, get count() { return count; } };\n}\n"});
    specs.push_back({lib + "/types.ts", "export interface Item { readonly id: string }\n"});
    specs.push_back({lib + "/components/ItemList.svelte",
                     "<script lang=\"ts\">\n  let { items } = $props();\n</script>\n{#each items as "
                     "item}<p>{item.id}</p>{/each}\n"});
    specs.push_back({fmt::format("src/routes/{}/+page.svelte", name),
                     "<script lang=\"ts\">\n  import { open } from '$lib/main';\n  let value = "
                     "$state(0);\n</script>\n<p>{value}</p>\n",
                     "root",
                     {{"$lib/main", lib + "/main/index.ts"}}});
    specs.push_back({fmt::format("src/routes/{}/+page.ts", name),
                     "export async function load({ fetch }) { return { items: await fetch('/api/items') }; }\n"});
    specs.push_back(
        {fmt::format("tests/lib/{}/client.test.ts", name),
         "import { load } from '$lib/x/_api/client';\nit('loads', () => { expect(load).toBeDefined(); });\n",
         "test",
         {{"$lib/x/_api/client", lib + "/_api/client.ts"}}});
    specs.push_back(
        {fmt::format("tests/lib/{}/items.test.ts", name), "it('counts', () => { expect(1).toBe(1); });\n", "test"});
}

class Tree {
public:
    explicit Tree(std::size_t wanted) {
        std::vector<Spec> specs;
        // Must equal the number of modules add_owner adds: the eight helpers and ten others. Too
        // high a number would give a tree smaller than asked for.
        constexpr int modules_per_owner = 18;
        // Rounds up: for 5000 modules 5017 / 18 gives 278 owners, which make 5004 modules.
        const int owners = static_cast<int>((wanted + modules_per_owner - 1) / modules_per_owner);
        for (int owner = 0; owner < owners; ++owner) add_owner(specs, owner, owners);
        // Cuts the surplus of the last owner, four modules in the case of 5000, so that the count
        // is exact.
        specs.resize(std::min(specs.size(), wanted));
        for (Spec& spec : specs) add(std::move(spec));
        // The views are made in a second pass, when every module is stored and analysed.
        for (std::size_t index = 0; index < stored_.size(); ++index) modules_.push_back(view(stored_[index]));
    }
    std::span<const WebModule> modules() const { return modules_; }

private:
    void add(Spec spec) {
        Stored& stored = stored_.emplace_back();
        // The spec is moved into its final place first; the path reference below must refer to the
        // stored string, not to the parameter that was moved from.
        stored.spec = std::move(spec);
        const std::string& path = stored.spec.path;
        std::string placed = path;
        // A test is placed like the code it mirrors: dropping the six characters of "tests/" turns
        // "tests/lib/area0001/client.test.ts" into "src/lib/area0001/client.test.ts", so it gets
        // library segments too.
        if (stored.spec.root_role == "test") placed = "src/" + path.substr(6);
        if (placed.starts_with("src/lib/")) {
            std::string rest = placed.substr(8);
            // Splits at each slash: "area0001/main/index.ts" gives "area0001" and "main" in the
            // loop, and the rest, "index.ts", is added after it. Routes lie outside src/lib and
            // get no segments.
            for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1))
                stored.segments.push_back(rest.substr(0, slash));
            stored.segments.push_back(rest);
        }
        // The state modules end in ".svelte.ts" and so are extracted as scripts, not parsed as
        // components.
        if (path.ends_with(".svelte")) {
            if (auto component = web::svelte::parse_svelte_component(stored.spec.text))
                stored.component = std::make_unique<web::svelte::SvelteComponent>(std::move(*component));
        } else if (auto facts =
                       web::extract_script_facts(stored.spec.text, web::syntax::classify_web_source_kind(path))) {
            stored.facts = std::make_unique<web::WebModuleFacts>(std::move(*facts));
        }
    }

    // Builds the module the rules read. The analysis is a plain pointer into the stored entry, so
    // the entry must outlive the module and must not change afterwards.
    static WebModule view(const Stored& stored) {
        WebModule module;
        module.path = stored.spec.path;
        module.file_name = std::string_view(stored.spec.path).substr(stored.spec.path.rfind('/') + 1);
        module.text = stored.spec.text;
        // A role that the parser of root kinds does not know counts as Runtime.
        module.root_role =
            configuration::parse_root_kind(stored.spec.root_role).value_or(configuration::RootKind::Runtime);
        // Only modules with segments have a library root; for routes it stays unset.
        if (!stored.segments.empty()) module.library_root = "src/lib";
        module.library_segments = stored.segments;
        module.resolved_imports = stored.spec.imports;
        if (stored.component) module.analysis = stored.component.get();
        if (stored.facts) module.analysis = stored.facts.get();
        return module;
    }

    // A deque, because adding at its end does not move the elements already there, so references
    // to stored entries stay valid while the tree grows.
    std::deque<Stored> stored_;
    std::vector<WebModule> modules_;
};

// Works for both family tables, as it needs only rows with a list of codes. A code listed by two
// rows is kept once.
std::unordered_set<std::string> codes_of(auto rows) {
    std::unordered_set<std::string> codes;
    for (const auto& row : rows)
        for (std::string_view code : row.codes) codes.emplace(code);
    return codes;
}

// The project-level step of a run alone: its module sets, tables and rows.
std::vector<web_rules::WebPolicyFinding> run_project_rules(const web_rules::WebPolicyContext& context) {
    std::vector<web_rules::WebPolicyFinding> findings;
    // The preparation is done inside the function that is timed, so its cost counts as part of the
    // project step.
    const web_rules::ProjectRuleInput input = web_rules::prepare_project_rule_input(context);
    for (const web_rules::ProjectFamilyRow& row : web_rules::project_families()) {
        // A row runs once as soon as one of its codes is selected, however many of them are.
        if (std::any_of(row.codes.begin(), row.codes.end(),
                        [&](std::string_view code) { return context.selected_codes.contains(std::string(code)); }))
            row.run(input, findings);
    }
    return findings;
}

// The best of a few runs, and the findings of the last.
template <class Rules>
std::pair<double, std::size_t> time_rules(const web_rules::WebPolicyContext& context, Rules rules) {
    double best = 1e9;
    std::size_t findings = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The findings are freed at the end of this statement, before the clock is read again, so
        // the time includes releasing them.
        findings = rules(context).size();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {best, findings};
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number reads as 0 and gives an empty tree.
    const std::size_t wanted = argc > 1 ? static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)) : 5000;
    const Tree tree(wanted);
    configuration::Configuration configuration;
    configuration.analyzer = model::Analyzer::Svelte;
    configuration.roots = {"src"};
    configuration.tests = {"tests"};
    configuration.rule_packs = {"typescript", "sveltekit"};
    configuration.thresholds = configuration::default_thresholds();
    const web_rules::ThresholdOverrides overrides;
    const std::unordered_set<std::string> project = codes_of(web_rules::project_families());
    const std::unordered_set<std::string> per_module = codes_of(web_rules::module_families());
    // Both contexts have the same configuration and modules and differ only in the selected codes,
    // so the two times compare the rules and nothing else.
    const web_rules::WebPolicyContext project_context{configuration, tree.modules(), {}, project, overrides};
    const web_rules::WebPolicyContext module_context{configuration, tree.modules(), {}, per_module, overrides};
    const auto [project_seconds, project_findings] = time_rules(project_context, run_project_rules);
    const auto [module_seconds, module_findings] = time_rules(module_context, web_rules::run_web_policy);
    std::printf("%zu modules\n", tree.modules().size());
    std::printf("project rules:    %8.1f ms, %zu findings\n", project_seconds * 1e3, project_findings);
    std::printf("per-module rules: %8.1f ms, %zu findings\n", module_seconds * 1e3, module_findings);
    // Times each project family with only its own codes selected. Each of these runs prepares the
    // input anew, so that shared cost is contained in every row and the rows do not add up to the
    // total above.
    for (const web_rules::ProjectFamilyRow& row : web_rules::project_families()) {
        std::unordered_set<std::string> codes;
        for (std::string_view code : row.codes) codes.emplace(code);
        const web_rules::WebPolicyContext context{configuration, tree.modules(), {}, codes, overrides};
        std::printf("  %-40s %8.1f ms\n", std::string(row.name).c_str(),
                    time_rules(context, run_project_rules).first * 1e3);
    }
    // The exit status is the check: 1 when the project rules take as long as the per-module rules
    // or longer, so a script can fail on it.
    return project_seconds < module_seconds ? 0 : 1;
}
