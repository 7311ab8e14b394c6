/*
 * Turns source texts held in memory into the WebModule values the policy works on, runs the policy
 * and prints its findings as lines. A ModuleSpec describes one module; ModuleSet::add copies it,
 * parses the text and fills a WebModule that points into that copy. PolicyRun joins the set with a
 * configuration, selected codes and overrides into a context, and calling it returns the lines
 * from finding_lines. The set must outlive a context or span taken from it, and modules are to be
 * added before either is taken.
 */
#pragma once

// Web modules built from real source texts for the web rule tests: script
// modules through the facts extractor, components through the Svelte
// parser, library segments below "src/lib" as preparation gives them.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "configuration/configuration.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::web_rules::testing {

// Tests fill this by position as well as by name, so the order of the fields matters and a new one
// belongs at the end.
struct ModuleSpec {
    std::string path;
    std::string text;
    std::string root_role = "root";
    std::optional<std::string> tested{};
    ModulePurpose purpose = ModulePurpose::Direct;
    // Where the library segments come from when not the tested or own path
    // (a mirrored test, placed where its subject lives).
    std::optional<std::string> library_path{};
    // What preparation resolved the module's specifiers to.
    std::vector<ResolvedImport> imports{};
};

class ModuleSet {
public:
    // The reference holds until the next call.
    const WebModule& add(const ModuleSpec& spec) {
        Stored& stored = stored_.emplace_back();
        // Copied first, since the views set below must point at text the set owns; the caller's
        // spec may be a temporary.
        stored.spec = spec;
        const std::string& library_path = spec.library_path ? *spec.library_path
                                          : spec.tested     ? *spec.tested
                                                            : spec.path;
        // Drops the eight characters of "src/lib/" and splits the rest at slashes:
        // "src/lib/auth/login.ts" gives "auth" and "login.ts". Other paths leave root and segments
        // empty.
        if (library_path.starts_with("src/lib/")) {
            stored.library_root = "src/lib";
            std::string rest = library_path.substr(8);
            for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1))
                stored.segments.push_back(rest.substr(0, slash));
            stored.segments.push_back(rest);
        }
        WebModule& module = modules_.emplace_back();
        module.path = stored.spec.path;
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the file
        // name.
        module.file_name = std::string_view(stored.spec.path).substr(stored.spec.path.rfind('/') + 1);
        module.text = stored.spec.text;
        module.purpose = spec.purpose;
        // value() throws for a role the parser does not know, so a misspelt role stops the test.
        module.root_role = configuration::parse_root_kind(stored.spec.root_role).value();
        if (stored.library_root) module.library_root = *stored.library_root;
        module.library_segments = stored.segments;
        if (stored.spec.tested) module.tested_module_path = *stored.spec.tested;
        module.resolved_imports = stored.spec.imports;
        if (spec.path.ends_with(".svelte")) {
            auto component = web::svelte::parse_svelte_component(stored.spec.text);
            if (component) {
                // The stored entry owns the result, because the module keeps just a raw pointer to
                // it.
                stored.component = std::make_unique<web::svelte::SvelteComponent>(std::move(*component));
                module.analysis = stored.component.get();
            } else {
                stored.error = component.error();
            }
        } else {
            auto facts = web::extract_script_facts(stored.spec.text, web::syntax::classify_web_source_kind(spec.path));
            if (facts) {
                stored.facts = std::make_unique<web::WebModuleFacts>(std::move(*facts));
                module.analysis = stored.facts.get();
            } else {
                stored.error = facts.error();
            }
        }
        // Replaces the analysis after a failed parse of either kind. The message comes from the
        // stored error, which lives as long as the set.
        if (stored.error)
            module.analysis = ModuleSyntaxError{stored.error->message, static_cast<std::uint32_t>(stored.error->line),
                                                static_cast<std::uint32_t>(stored.error->column)};
        return module;
    }

    // Valid until the next add, which may reallocate modules_.
    std::span<const WebModule> modules() const { return std::span(modules_.data(), modules_.size()); }

private:
    // After add, exactly one of facts, component and error is set.
    struct Stored {
        ModuleSpec spec;
        std::optional<std::string> library_root;
        std::vector<std::string> segments;
        std::unique_ptr<web::WebModuleFacts> facts;
        std::unique_ptr<web::svelte::SvelteComponent> component;
        std::optional<web::SourceSyntaxError> error;
    };
    // A deque, as emplace_back leaves references to its elements valid; a vector would move them
    // on growth and leave the views dangling.
    std::deque<Stored> stored_;
    // Views into `stored_`, whose elements never move.
    std::vector<WebModule> modules_;
};

// "path:line:column CODE message", "-" for an absent position.
inline std::vector<std::string> finding_lines(const std::vector<WebPolicyFinding>& findings) {
    std::vector<std::string> lines;
    for (const WebPolicyFinding& finding : findings) {
        // Line and column are checked separately; a finding with neither prints as "b.ts:-:-
        // QWU001 unplaced".
        lines.push_back(fmt::format("{}:{}:{} {} {}", finding.path, finding.line ? std::to_string(*finding.line) : "-",
                                    finding.column ? std::to_string(*finding.column) : "-", finding.code,
                                    finding.message));
    }
    return lines;
}

inline configuration::Configuration web_configuration(model::Analyzer analyzer = model::Analyzer::Typescript) {
    configuration::Configuration configuration;
    configuration.analyzer = analyzer;
    configuration.roots = {"src"};
    configuration.tests = {"tests"};
    configuration.rule_packs = {"typescript"};
    return configuration;
}

struct PolicyRun {
    configuration::Configuration configuration = web_configuration();
    std::unordered_set<std::string> selected;
    ThresholdOverrides overrides;
    std::vector<WebProjectInput> inputs;

    // Built anew per call, so a change to selected or overrides counts from the next run on.
    WebPolicyContext context(const ModuleSet& modules) const {
        return WebPolicyContext{configuration, modules.modules(), inputs, selected, overrides};
    }
    std::vector<std::string> operator()(const ModuleSet& modules) const {
        return finding_lines(run_web_policy(context(modules)));
    }
};

}  // namespace quorv::web_rules::testing
