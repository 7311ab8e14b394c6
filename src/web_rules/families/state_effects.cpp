/*
 * Checks who creates, exposes and changes shared state, what effects do, and who owns long-lived
 * resources. run() goes through the checks in a fixed order, and each is switched on by its own
 * rule code. Several depend on the module's role: the State role must have one factory, and the
 * Resources role must show cleanup, while other modules are checked for creating resources at all.
 * Evidence comes mainly from parsed facts, with text scans for lifecycle calls and cleanup
 * markers.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/families/svelte_text_scans.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

// Matches a direct call and one through a namespace, such as "svelte.onMount".
bool is_on_mount(std::string_view name) { return name == "onMount" || name.ends_with(".onMount"); }

// An exported "createCartState" qualifies; "createCart" and an unexported "createCartState" do
// not.
bool is_state_factory(const web::WebFunctionFact& function) {
    const std::string_view name = function.name;
    return function.exported && name.size() > 5 && name.starts_with("create") && name.ends_with("State");
}

class StateEffects {
public:
    StateEffects(const ModuleRuleInput& input, Findings& findings)
        : input_(input), findings_(findings), role_(input.role) {}

    void run() {
        check_factory_count();
        if (input_.state_module_file && selected("QWV103")) check_facade_size();
        check_imported_mutations();
        check_calls();
        check_effect_in_on_mount();
        // The role splits the two resource rules: an owner is checked for cleanup, any other
        // module for creating resources, so one module never gets both.
        const bool role_owner = role_ == WebRole::Resources;
        // A component is exempt as soon as its text has a lifecycle call; a script module gets no
        // such exemption.
        if (selected("QWV201") && !role_owner && !(input_.component && has_lifecycle_call(input_.module.text)))
            check_resource_ownership();
        if (selected("QWV202") && role_owner) check_resource_cleanup();
    }

private:
    bool selected(std::string_view code) const { return is_selected(input_.context, code); }

    std::vector<const web::WebResourceFact*> resources() const {
        std::vector<const web::WebResourceFact*> all;
        for (const web::WebModuleFacts* facts : input_.facts)
            for (const web::WebResourceFact& resource : facts->resources) all.push_back(&resource);
        return all;
    }

    // Resolved for this module, taking the threshold overrides into account, so the same name may
    // give different limits in different modules.
    std::uint32_t limit(std::string_view threshold) const {
        return resolve_threshold(input_.context.configuration, input_.context.threshold_overrides, input_.module,
                                 threshold);
    }

    void check_factory_count() {
        // The role is optional, and an absent one compares unequal to State, so modules without a
        // role leave here.
        if (role_ != WebRole::State || !selected("QWV102")) return;
        const auto count =
            std::count_if(input_.functions.begin(), input_.functions.end(),
                          [](const web::WebFunctionFact* function) { return is_state_factory(*function); });
        // Zero is reported as well as two or more, since the rule wants exactly one.
        if (count != 1)
            push_file_finding(findings_, "QWV102", input_.module,
                              fmt::format("state module exposes {} create-state factories; expected 1", count));
    }

    // The members of the object the first factory returns last in the text.
    void check_facade_size() {
        // With several factories, the first in the function list is measured and the rest are
        // ignored here; their number is the concern of check_factory_count().
        const auto factory =
            std::find_if(input_.functions.begin(), input_.functions.end(),
                         [](const web::WebFunctionFact* function) { return is_state_factory(*function); });
        if (factory == input_.functions.end()) return;
        const web::ReturnedObjectFact* facade = nullptr;
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::ReturnedObjectFact& object : facts->returned_objects) {
                // Returned objects are tied to the factory by function name alone.
                if (object.function_name != (*factory)->name) continue;
                // The greatest start offset wins, and on equal offsets the later entry replaces
                // the earlier one.
                if (!facade || object.location.start >= facade->location.start) facade = &object;
            }
        }
        if (!facade) return;
        const std::uint32_t members = limit("max_state_public_members");
        // The limit itself is allowed: with a limit of 12, a facade of 12 members passes and one
        // of 13 is reported.
        if (facade->member_count > members)
            push_located_finding(
                findings_, "QWV103", input_.module, facade->location,
                fmt::format("state facade has {} members; limit is {}", facade->member_count, members));
    }

    void check_imported_mutations() {
        // UI-kit modules are exempt from this rule.
        if (!selected("QWV104") || is_ui_kit_path(input_.module.path, input_.context.configuration)) return;
        for (const web::WebModuleFacts* facts : input_.facts)
            for (const web::ImportedStateMutation& mutation : facts->imported_state_mutations)
                push_located_finding(findings_, "QWV104", input_.module, mutation.location,
                                     fmt::format("consumer mutates imported '{}' directly", mutation.name));
    }

    void check_calls() {
        const bool derived = selected("QWV105");
        const bool transport = selected("QWV106");
        if (!derived && !transport) return;
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::WebCallFact& call : facts->calls) {
                // The name must be exactly "$derived", so "$derived.by" with a function argument
                // passes.
                if (derived && call.name == "$derived" && call.function_argument)
                    push_located_finding(findings_, "QWV105", input_.module, call.location,
                                         "function-valued derivation uses $derived instead of $derived.by");
                // Any enclosing "$effect" call counts, however deep the fetch lies. Both names are
                // compared exactly, so "$effect.pre" as an ancestor does not match.
                if (transport && call.name == "fetch" &&
                    std::any_of(call.ancestor_calls.begin(), call.ancestor_calls.end(),
                                [](const web::SharedText& ancestor) { return ancestor == "$effect"; }))
                    push_located_finding(findings_, "QWV106", input_.module, call.location,
                                         "effect performs raw transport");
            }
        }
    }

    // An $effect counts only when its call lies inside the onMount call, so
    // one that merely follows onMount in the text is not nested. Calls stand
    // in text order, so the first onMount whose span holds a nested effect's
    // start is the outermost one.
    void check_effect_in_on_mount() {
        if (!selected("QWV107")) return;
        const web::WebCallFact* first = nullptr;
        for (const web::WebModuleFacts* facts : input_.facts) {
            // Kept per fact set, so an effect is matched against onMount calls of its own script
            // and not those of another.
            std::vector<std::uint64_t> nested;
            for (const web::WebCallFact& call : facts->calls)
                if (call.name == "$effect" &&
                    std::any_of(call.ancestor_calls.begin(), call.ancestor_calls.end(),
                                [](const web::SharedText& name) { return is_on_mount(name); }))
                    nested.push_back(call.location.start);
            if (nested.empty()) continue;
            // lower_bound below needs sorted offsets.
            std::sort(nested.begin(), nested.end());
            for (const web::WebCallFact& call : facts->calls) {
                if (!is_on_mount(call.name)) continue;
                // Finds the first nested effect that starts at or after this onMount. With nested
                // starts {40, 95}, an onMount spanning 10 to 60 finds 40 and matches; one spanning
                // 50 to 60 finds 95, which is past its end, and is skipped.
                const auto inside = std::lower_bound(nested.begin(), nested.end(), call.location.start);
                if (inside == nested.end() || *inside > call.location.end) continue;
                // Across scripts the smallest start offset wins, so the module gets one finding,
                // placed at its earliest offending onMount.
                if (!first || call.location.start < first->location.start) first = &call;
                break;
            }
        }
        if (first)
            push_located_finding(findings_, "QWV107", input_.module, first->location,
                                 "effect is nested inside onMount");
    }

    void check_resource_ownership() {
        const auto all = resources();
        if (all.empty()) return;
        // The first resource stands for all of them, which keeps this at one finding per module;
        // the family count below can add a second under the same code.
        push_located_finding(findings_, "QWV201", input_.module, all.front()->location,
                             fmt::format("{} is constructed outside a resource owner", all.front()->family));
        if (!input_.state_module_file) return;
        std::set<std::string_view> families;
        // The set counts distinct families, so three resources of one family use up one place in
        // the limit.
        for (const web::WebResourceFact* resource : all) families.insert(resource->family);
        const std::uint32_t allowed = limit("max_resource_families");
        if (families.size() > allowed)
            push_file_finding(
                findings_, "QWV201", input_.module,
                fmt::format("state module owns {} resource families; limit is {}", families.size(), allowed));
    }

    void check_resource_cleanup() {
        if (resources().empty() || has_cleanup_marker(input_.module.text)) return;
        push_file_finding(findings_, "QWV202", input_.module, "resource owner does not expose cleanup");
    }

    const ModuleRuleInput& input_;
    Findings& findings_;
    // Refers to the role inside the input, so the input must outlive this object.
    const std::optional<WebRole>& role_;
};

}  // namespace

// State is exposed through one bounded facade and mutated by its owner,
// effects stay free of transport and lifecycle nesting, and long-lived
// resources belong to resource owners that clean them up.
void check_state_effects(const ModuleRuleInput& input, Findings& findings) { StateEffects(input, findings).run(); }

}  // namespace quorv::web_rules
