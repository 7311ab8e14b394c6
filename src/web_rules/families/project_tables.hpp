#pragma once

// What the project-level families read of the whole target, each table built
// once per target on first use, so no family scans the modules once per
// module: the ownership structure beneath the library directories, every
// module's ownership, the module index and the importers of each file.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "web_rules/module_classification.hpp"
#include "web_rules/web_module.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::web_rules {

// (library root, owner root segment) or (library root, owner).
using OwnerKey = std::pair<std::string, std::string>;
using OwnerGroups = std::map<OwnerKey, std::vector<const WebModule*>>;

// One pass over the structural modules, members in context order.
struct OwnershipLayout {
    // Role content directly at the structural level, each path once.
    std::vector<const WebModule*> structural_root_modules;
    // More directory levels between owner root and role than the domain and
    // subdomain slots allow, each path once.
    std::vector<const WebModule*> deep_owner_modules;
    OwnerGroups owner_root_groups;
    OwnerGroups owner_groups;
};

class ProjectTables {
public:
    explicit ProjectTables(const WebPolicyContext& context) : context_(context) {}

    const OwnershipLayout& ownership_layout(std::span<const WebModule* const> structural);
    // Of a module of the context.
    const std::optional<WebRole>& role(const WebModule& module);
    const std::optional<ModuleOwnership>& ownership(const WebModule& module);
    const ModuleIndex& module_index();
    // The modules whose resolved imports name the path, in context order,
    // each once.
    std::span<const WebModule* const> importers(std::string_view path);

private:
    const WebPolicyContext& context_;
    std::optional<OwnershipLayout> layout_;
    std::vector<std::optional<std::optional<WebRole>>> roles_;
    std::vector<std::optional<std::optional<ModuleOwnership>>> ownerships_;
    std::optional<ModuleIndex> module_index_;
    std::optional<std::unordered_map<std::string_view, std::vector<const WebModule*>>> importers_;
};

}  // namespace quorv::web_rules
