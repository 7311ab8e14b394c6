#pragma once

// The module model the import-boundary rules share: a unit's dotted name,
// the modules an import refers to, and where a module stands beneath its
// ownership root (package, domain, inner path, role directory).

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/unit_roles.hpp"
#include "python/tables/import_facts.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "python_rules/engine/rule_family.hpp"
#include "python_rules/families/layers_findings.hpp"

namespace quorv::python_rules {

struct ModuleOwnership {
    // Between the owner depth and the role directory (or the module's
    // package when it has none).
    ModuleParts inner_path;
    // After the role directory (or the module's own name).
    ModuleParts remainder;
    std::optional<std::string> package;
    std::optional<std::string> domain;
    // The role of the role directory, when the module lies under one.
    std::optional<analysis::ModuleRole> role;
    std::optional<std::string> ownership_root;
};

// The source root name, then the unit's parts below its source root with
// ".py" and a final "__init__" dropped.
ModuleParts unit_module_segments(const NativeRuleContext& context);

bool unit_is_package(const NativeRuleContext& context);

// The modules one import statement refers to; a relative import climbs from
// the importing module.
std::vector<ModuleParts> import_target_modules(const python::ImportFact& import, std::span<const std::string> importer,
                                               bool importer_is_package);

// The targets, then for a from-import each target extended by each
// imported name, without repeats.
std::vector<ModuleParts> import_candidate_modules(const python::ImportFact& import,
                                                  std::span<const ModuleParts> targets);

ModuleOwnership module_ownership(std::span<const std::string> module, bool is_package, std::size_t depth,
                                 std::optional<std::string> ownership_root);

// Package, domain and ownership root all equal.
bool in_same_owning_domain(const ModuleOwnership& left, const ModuleOwnership& right);

bool is_public_surface_role(const ModuleOwnership& ownership);

struct OwnerPlacement {
    std::size_t depth = 0;
    std::optional<std::string> ownership_root;
};

// The context's runtime source roots and the ownership roots beneath each,
// as module-name prefixes, computed once per target.
class OwnershipFrame {
public:
    explicit OwnershipFrame(const NativeRuleContext& context);

    // The deepest ownership root whose prefix the module begins with, the
    // later one on ties; without one, the module's own length.
    OwnerPlacement owner_of(std::span<const std::string> module) const;

    // The ownership record of the unit itself.
    ModuleOwnership unit_ownership() const;

    // The text before the last "/" of the first runtime root whose last
    // text names the module's package; the base of the planned subjects.
    std::optional<std::string> root_parent_of(std::span<const std::string> module) const;

    struct Prefix {
        ModuleParts parts;
        std::string ownership_root;
    };
    struct RuntimeRoot {
        std::string name;
        std::vector<Prefix> prefixes;
    };

private:
    const NativeRuleContext& context_;
    // The target's, or the frame's own for a context built without one.
    std::shared_ptr<const std::vector<RuntimeRoot>> roots_;
};

// What an ownership frame holds, computed from the context's target fields.
std::vector<OwnershipFrame::RuntimeRoot> ownership_root_prefixes(const NativeRuleContext& context);

// The same once for every unit of a target, which its frames then share.
std::shared_ptr<const FamilyShare> build_ownership_share(const NativeRuleContext& context,
                                                         const std::set<std::string>& implemented_codes,
                                                         const SharedQueryAnswerer& answer);

}  // namespace quorv::python_rules
