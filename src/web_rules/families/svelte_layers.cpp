/*
 * Enforces the layering of a Svelte application: where raw transport, navigation and imports
 * between routes, server and UI kit may appear. run() first checks transport and navigation from
 * the parsed calls and literals, then looks at imports, and last applies the layout rules to
 * modules in the kit. Import checks work on two levels: the written specifier is enough for Node
 * modules, while route and client rules need the target module found through the index. Findings
 * go to the caller's list, and the checks keep no other state.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/import_targets.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::array<std::string_view, 11> node_builtin_modules{
    "fs", "path", "os", "child_process", "worker_threads", "net", "tls", "http", "https", "stream", "crypto"};

// Any "node:" specifier counts, as do a listed name and its subpaths: "fs/promises" matches
// through "fs", while "fs-extra" fails because a slash must follow the name.
bool is_node_builtin(std::string_view specifier) {
    if (specifier.starts_with("node:")) return true;
    return std::any_of(node_builtin_modules.begin(), node_builtin_modules.end(), [specifier](std::string_view name) {
        return specifier == name ||
               (specifier.starts_with(name) && specifier.size() > name.size() && specifier[name.size()] == '/');
    });
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Compares whole segments, the file name included: "src/http/client.ts" has "http", but
// "src/https/client.ts" does not.
bool has_segment(std::string_view path, std::string_view segment) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // On the last segment slash is npos; the count is then larger than what remains, and
        // substr stops at the end of the path.
        if (path.substr(start, slash - start) == segment) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// Framework loaders and endpoints: +page.ts, +layout.server.js, +server.ts.
bool is_loader_file(std::string_view name) {
    return !name.ends_with(".svelte") &&
           (name.starts_with("+page.") || name.starts_with("+layout.") || name.starts_with("+server."));
}

// Components and rune modules such as "cart.svelte.ts" count as client code; a plain "cart.ts"
// does not.
bool is_client_module(const WebModule& module) {
    if (std::holds_alternative<const web::svelte::SvelteComponent*>(module.analysis)) return true;
    const std::string_view name = file_name_of(module.path);
    return name.size() > 9 && (name.ends_with(".svelte.ts") || name.ends_with(".svelte.js"));
}

class SvelteLayers {
public:
    SvelteLayers(const ModuleRuleInput& input, Findings& findings)
        : input_(input), findings_(findings), configuration_(input.context.configuration) {}

    void run() {
        if (!is_api_or_loader_module()) check_transport();
        if (selected("QWA103") && input_.component && !input_.route_file && navigates())
            push_file_finding(findings_, "QWA103", input_.module, "component owns application navigation");
        check_imports();
        // check_ui_kit() dereferences the optional kit path, so it must stay behind this test.
        if (is_ui_kit_path(input_.module.path, configuration_)) check_ui_kit();
    }

private:
    bool selected(std::string_view code) const { return is_selected(input_.context, code); }

    // Any one of the three is enough: the Api role, an "http" segment anywhere in the path, or a
    // loader file name.
    bool is_api_or_loader_module() const {
        return input_.role == WebRole::Api || has_segment(input_.module.path, "http") ||
               is_loader_file(input_.file_name);
    }

    void check_transport() {
        // Read once before the loops, since the two rules can be selected separately.
        const bool fetches = selected("QWA101");
        const bool endpoints = selected("QWA102");
        for (const web::WebModuleFacts* facts : input_.facts) {
            if (fetches)
                for (const web::WebCallFact& call : facts->calls)
                    if (call.name == "fetch")
                        push_located_finding(findings_, "QWA101", input_.module, call.location,
                                             "raw fetch call appears outside an API or loader module");
            if (endpoints)
                for (const web::WebStringLiteralFact& literal : facts->string_literals)
                    if (literal.value.size() > 4 && literal.value.starts_with("/api/"))
                        push_located_finding(
                            findings_, "QWA102", input_.module, literal.location,
                            fmt::format("endpoint literal '{}' appears outside an API or loader module",
                                        literal.value));
        }
    }

    // A call of goto imported from $app/navigation, under any local name or
    // through a namespace import.
    bool navigates() const {
        std::set<std::string, std::less<>> callees;  // looked up by the calls' names
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::WebImportFact& import : facts->imports) {
                if (import.specifier != "$app/navigation") continue;
                for (const web::WebImportBinding& binding : import.bindings) {
                    // "goto as go" adds "go", and a namespace import named "nav" adds "nav.goto"
                    // on the next line.
                    if (binding.imported_name == "goto") callees.insert(binding.local_name);
                    if (binding.imported_name == "*") callees.insert(binding.local_name + ".goto");
                }
            }
        }
        if (callees.empty()) return false;
        // Runs after the names of all scripts are gathered, so an import in one script of a
        // component is matched with a call in another.
        return std::any_of(input_.facts.begin(), input_.facts.end(), [&](const web::WebModuleFacts* facts) {
            return std::any_of(facts->calls.begin(), facts->calls.end(),
                               [&](const web::WebCallFact& call) { return callees.contains(call.name); });
        });
    }

    // The route a path belongs to: its directories below the first root's
    // routes directory, up to the first one starting with "_".
    std::optional<std::string> route_key(std::string_view path) const {
        for (const std::string& root : configuration_.roots) {
            const auto below = path_below_root(path, root);
            if (!below || !below->starts_with("routes/")) continue;
            const std::string_view rest = below->substr(7);
            const std::size_t last = rest.rfind('/');
            std::string key;
            // A file directly in the routes directory gets an empty key. That is a route of its
            // own, unlike the nullopt returned for paths outside any routes directory.
            if (last == std::string_view::npos) return key;
            const std::string_view directory = rest.substr(0, last);
            for (std::size_t start = 0;;) {
                const std::size_t slash = directory.find('/', start);
                const std::string_view segment = directory.substr(start, slash - start);
                if (segment.starts_with('_')) break;
                // The separator is added from the second segment on, so the key never starts with
                // a slash.
                if (start > 0) key += '/';
                key += segment;
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
            return key;
        }
        return std::nullopt;
    }

    void check_imports() {
        const bool builtins = selected("QWL106");
        const bool routes = selected("QWL104");
        const bool clients = selected("QWL107");
        if (!builtins && !routes && !clients) return;
        const bool server = is_server_module_path(input_.module.path, configuration_.roots);
        // Empty when the rule is off or the module is not in a route; the test of own_route in the
        // loop covers both cases.
        const std::optional<std::string> own_route = routes ? route_key(input_.module.path) : std::nullopt;
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::WebImportFact& import : facts->imports) {
                // Must come before the target lookup, because an import without a target in the
                // index skips the rest of the loop body.
                if (builtins && !server && is_node_builtin(import.specifier))
                    push_located_finding(findings_, "QWL106", input_.module, import.location,
                                         fmt::format("browser module imports '{}'", import.specifier));
                const WebModule* target = import_target(input_.module, import.specifier, input_.module_index);
                if (!target || target->purpose == ModulePurpose::Generated) continue;
                if (own_route) {
                    const auto target_route = route_key(target->path);
                    // Keys are compared as a whole, so "shop" and "shop/cart" are different routes
                    // and an import in either direction is reported.
                    if (target_route && *target_route != *own_route)
                        push_located_finding(findings_, "QWL104", input_.module, import.location,
                                             fmt::format("route imports another route '{}'", *target_route));
                }
                if (clients && server && is_client_module(*target))
                    push_located_finding(findings_, "QWL107", input_.module, import.location,
                                         fmt::format("server module imports client module '{}'", target->path));
            }
        }
    }

    // Components sit in one family directory right below the kit, other
    // kit modules at most one directory deep, and the kit imports no
    // application source.
    void check_ui_kit() {
        const std::string& kit = *configuration_.ui_kit;
        const std::string_view path = input_.module.path;
        // The size test keeps substr in range, and the extra 1 skips the slash after the kit path.
        const std::string_view below = path.size() > kit.size() ? path.substr(kit.size() + 1) : std::string_view();
        // Counts path parts below the kit: "Button.svelte" is 1, "button/Button.svelte" is 2 and
        // "forms/button/x.ts" is 3. Depth 1 is wrong for components alone, while 3 or more is
        // wrong for all modules.
        const auto depth = 1 + std::count(below.begin(), below.end(), '/');
        if (selected("QWU003") && (depth >= 3 || (input_.component && depth == 1)))
            push_file_finding(findings_, "QWU003", input_.module,
                              fmt::format("UI-kit module '{}' is not directly inside one component family", below));
        if (!selected("QWU002") || input_.module_index.empty()) return;
        for (const ResolvedImport& import : input_.module.resolved_imports) {
            // Imports that did not resolve, or that resolve to a path not in the index, are passed
            // over without a finding.
            if (!import.resolved) continue;
            const auto found = input_.module_index.find(*import.resolved);
            if (found == input_.module_index.end()) continue;
            const WebModule& target = *found->second;
            // The kit may import its own modules, and test or tooling targets do not count as
            // application source.
            if (is_ui_kit_path(target.path, configuration_) || target.root_role == configuration::RootKind::Test ||
                target.root_role == configuration::RootKind::Tooling)
                continue;
            push_file_finding(findings_, "QWU002", input_.module,
                              fmt::format("UI-kit module imports application source '{}'", target.path));
        }
    }

    const ModuleRuleInput& input_;
    Findings& findings_;
    const configuration::Configuration& configuration_;
};

}  // namespace

// Transport stays in API and loader modules, navigation in routes, server,
// browser and route code within their layers, and the UI kit flat and
// self-contained.
void check_svelte_layers(const ModuleRuleInput& input, Findings& findings) { SvelteLayers(input, findings).run(); }

}  // namespace quorv::web_rules
