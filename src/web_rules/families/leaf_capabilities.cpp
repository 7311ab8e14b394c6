/*
 * Judges the modules of one owner as a unit: whether they have a main entry, whether runtime code
 * exists outside it, and whether the role containers keep their shape and size. The owner groups
 * come from the ownership layout in ProjectTables, and one LeafCheck is reused for all of them.
 * For a group it looks up the role of each member once and passes that list to the separate
 * checks. The two functions outside the anonymous namespace supply the runtime and nesting answers
 * those checks depend on.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/families/project_tables.hpp"

namespace quorv::web_rules {
namespace {

// One kind of content is enough, and a public export alone already counts.
bool facts_have_runtime_content(const web::WebModuleFacts& facts) {
    return facts.public_export_count != 0 || !facts.functions.empty() || !facts.classes.empty() ||
           !facts.models.empty() || !facts.module_calls.empty();
}

// Pairs a role with the name of the setting that limits its module count, so another bounded
// container needs only one more row in container_roles.
struct ContainerRole {
    WebRole role;
    std::string_view count_threshold;
};

constexpr ContainerRole container_roles[] = {{WebRole::Main, "max_main_container_modules"},
                                             {WebRole::Helpers, "max_helpers_container_modules"}};

// The role pointer refers to a slot inside ProjectTables. It stays valid because that vector is
// sized once, for all modules, and does not grow afterwards.
struct LeafMember {
    const WebModule* module;
    const std::optional<WebRole>* role;
};

class LeafCheck {
public:
    LeafCheck(const WebPolicyContext& context, ProjectTables& tables, Findings& findings)
        : context_(context), tables_(tables), findings_(findings) {}

    // The group must not be empty, since its first member supplies the owner and library root for
    // all. Groups from the layout satisfy this because they come into being when a module is
    // pushed.
    void run(std::span<const WebModule* const> group) {
        const configuration::Configuration& configuration = context_.configuration;
        const auto owner = module_owner(*group.front(), configuration.tooling);
        if (!owner) return;
        // Findings are filed under this label instead of a file path, for example 'src/lib/cart'
        // for the owner 'cart'.
        const std::string leaf = fmt::format(
            "{}/{}", group.front()->library_root ? *group.front()->library_root : std::string_view("src/lib"), *owner);
        std::vector<LeafMember> members;
        members.reserve(group.size());
        for (const WebModule* module : group) members.push_back({module, &tables_.role(*module)});
        check_main_entry(members, *owner, leaf);
        check_runtime_roles(members, *owner, leaf);
        if (is_selected(context_, "QWR301"))
            for (const ContainerRole& container : container_roles) check_container(members, *owner, leaf, container);
    }

private:
    void check_main_entry(const std::vector<LeafMember>& members, const std::string& owner, const std::string& leaf) {
        if (!is_selected(context_, "QWR309")) return;
        const bool has_main = std::any_of(members.begin(), members.end(),
                                          [](const LeafMember& member) { return *member.role == WebRole::Main; });
        if (!has_main)
            push_unplaced_finding(findings_, "QWR309", leaf, fmt::format("leaf '{}' has no main entry", owner));
    }

    void check_runtime_roles(const std::vector<LeafMember>& members, const std::string& owner,
                             const std::string& leaf) {
        if (!is_selected(context_, "QWR311")) return;
        // Modules without a role or without runtime content add nothing, and several files of one
        // role count once.
        std::set<WebRole> runtime_roles;
        for (const LeafMember& member : members)
            if (*member.role && module_has_runtime_content(*member.module)) runtime_roles.insert(**member.role);
        // A main entry beside a types file without runtime content leaves only Main in the set and
        // is reported. Adding a helper with a function makes two roles and passes. An empty set is
        // not reported either.
        if (runtime_roles.size() == 1 && *runtime_roles.begin() == WebRole::Main)
            push_unplaced_finding(findings_, "QWR311", leaf,
                                  fmt::format("leaf '{}' contains only main entries", owner));
    }

    // A container is flat (files directly in it) or grouped (files one level
    // of directories down), bounded in depth and count.
    void check_container(const std::vector<LeafMember>& members, const std::string& owner, const std::string& leaf,
                         const ContainerRole& container) {
        std::vector<const WebModule*> inside;
        for (const LeafMember& member : members)
            if (*member.role == container.role) inside.push_back(member.module);
        if (inside.empty()) return;
        // Both limits are resolved for the first module and then applied to the whole container.
        // The early return above guarantees that this module exists.
        const WebModule& first = *inside.front();
        const std::uint32_t depth_limit =
            resolve_threshold(context_.configuration, context_.threshold_overrides, first, "max_role_depth");
        const std::uint32_t count_limit =
            resolve_threshold(context_.configuration, context_.threshold_overrides, first, container.count_threshold);
        bool flat = false;
        bool grouped = false;
        bool too_deep = false;
        for (const WebModule* module : inside) {
            // Counts the segments after the role, including the file name: 1 for a file directly
            // in the container, 2 for a file one directory down. A file that is itself the role
            // segment gives 0, so it is neither flat nor grouped but still adds to the count.
            const std::size_t below = container_relative_segments(*module).size();
            flat = flat || below == 1;
            grouped = grouped || below >= 2;
            // The extra one stands for the file name: with a limit of 1, two segments pass and
            // three are too deep. Widening to 64 bits keeps the addition from wrapping at the
            // largest 32-bit limit.
            too_deep = too_deep || below > std::uint64_t{depth_limit} + 1;
        }
        if ((flat && grouped) || too_deep || inside.size() > count_limit)
            push_unplaced_finding(findings_, "QWR301", fmt::format("{}/{}", leaf, web_role_name(container.role)),
                                  fmt::format("{}/{} must be flat or grouped with depth {} and at most {} entries",
                                              owner, web_role_name(container.role), depth_limit, count_limit));
    }

    const WebPolicyContext& context_;
    ProjectTables& tables_;
    Findings& findings_;
};

}  // namespace

// Looks at whichever analysis the module holds. Plain facts decide alone, a Svelte component
// counts through its scripts, runes or markup, and a module with neither analysis has no runtime
// content.
bool module_has_runtime_content(const WebModule& module) {
    if (const auto* facts = std::get_if<const web::WebModuleFacts*>(&module.analysis))
        return facts_have_runtime_content(**facts);
    if (const auto* component = std::get_if<const web::svelte::SvelteComponent*>(&module.analysis)) {
        const auto& scripts = (*component)->scripts;
        if (std::any_of(scripts.begin(), scripts.end(), [](const web::svelte::SvelteScript& script) {
                return facts_have_runtime_content(script.facts);
            }))
            return true;
        // A component whose scripts hold nothing of interest still runs if it uses runes or has
        // markup.
        return !(*component)->runes.empty() || (*component)->has_component_markup;
    }
    return false;
}

// The role index is relative to the tail, not to the full library segments: with the role at index
// 0 of a three-segment tail, the last two segments are returned. The result is a view and does not
// own the strings. No role gives an empty view.
std::span<const std::string> container_relative_segments(const WebModule& module) {
    const std::span<const std::string> rest = tail_segments(module.library_segments);
    const auto role = first_role_segment(rest);
    if (!role) return {};
    return rest.subspan(*role + 1);
}

// Each leaf owner exposes a main entry, holds more than main entries, and
// keeps its role containers bounded.
void check_leaf_capabilities(const ProjectRuleInput& input, Findings& findings) {
    // The groups sit in an ordered map, so findings come out by library root and then by owner.
    const OwnershipLayout& layout = input.tables->ownership_layout(input.structural);
    LeafCheck check(input.context, *input.tables, findings);
    for (const auto& group : layout.owner_groups) check.run(group.second);
}

}  // namespace quorv::web_rules
