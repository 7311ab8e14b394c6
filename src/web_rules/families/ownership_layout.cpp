/*
 * Reports modules that sit at the wrong level of the ownership hierarchy and owner roots whose
 * name says nothing specific. The grouping is done beforehand by ProjectTables, so the code here
 * turns its lists into findings and then examines the members of each owner root. Naming and
 * layout are selected independently, which is why each finding tests its own flag.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/families/project_tables.hpp"

namespace quorv::web_rules {
namespace {

// Names are compared whole, so 'shared' is generic and 'shared-cart' is not. The declared size
// must equal the number of names: a larger one would leave empty views that match an empty name.
constexpr std::array<std::string_view, 16> generic_owner_names{
    "common", "components", "composables", "config",   "core",   "data",   "domains", "features",
    "misc",   "platform",   "schemas",     "services", "shared", "stores", "types",   "utils"};

bool is_generic_owner(std::string_view name) {
    return std::find(generic_owner_names.begin(), generic_owner_names.end(), name) != generic_owner_names.end();
}

// Both flags can be set at once, and that combination is the mixture being reported.
struct GroupContent {
    bool direct = false;
    bool subdomain = false;
};

// A file directly in the owner root, or a role directory right under it, is
// direct content; any other directory except a role-file-named one is a
// subdomain.
GroupContent classify_members(std::span<const WebModule* const> members) {
    GroupContent content;
    for (const WebModule* member : members) {
        const std::span<const std::string> rest = tail_segments(member->library_segments);
        if (rest.empty()) continue;
        // A single remaining segment is the file itself, sitting directly in the owner root. With
        // more segments, the front one is a directory.
        if (rest.size() == 1 || is_role_directory(rest.front()))
            content.direct = true;
        else if (!is_role_file_stem(strip_web_extension(rest.front())))
            content.subdomain = true;
    }
    return content;
}

}  // namespace

// Owners are leaves or branches within the domain and subdomain levels, and
// generic names organise no application code.
void check_ownership_layout(const ProjectRuleInput& input, Findings& findings) {
    const OwnershipLayout& layout = input.tables->ownership_layout(input.structural);
    const bool layout_selected = is_selected(input.context, "QWR306");
    const bool generic_selected = is_selected(input.context, "QWR204");
    if (layout_selected) {
        for (const WebModule* module : layout.structural_root_modules)
            push_unplaced_finding(findings, "QWR306", module->path,
                                  "structural ownership group contains direct role content");
        for (const WebModule* module : layout.deep_owner_modules)
            push_unplaced_finding(findings, "QWR306", module->path,
                                  "ownership hierarchy exceeds the configured domain and optional subdomain slots");
    }
    for (const auto& [key, members] : layout.owner_root_groups) {
        const std::string& owner_root = key.second;
        // The first member stands for the whole group. Groups are created by adding a module, so
        // there is one.
        const std::string display = owner_display(*members.front());
        if (generic_selected && is_generic_owner(owner_root))
            push_unplaced_finding(findings, "QWR204", display,
                                  fmt::format("generic owner '{}' does not identify a producer", owner_root));
        // Must stay below the naming check, which has to run even when the layout code is not
        // selected.
        if (!layout_selected) continue;
        const GroupContent content = classify_members(members);
        if (content.direct && content.subdomain)
            push_unplaced_finding(findings, "QWR306", display,
                                  fmt::format("owner '{}' mixes direct roles with subdomains", owner_root));
    }
}

}  // namespace quorv::web_rules
