/*
 * Models a Python module as a list of name parts and works out who owns it. Directories of the
 * ownership roots become name prefixes; OwnershipFrame::owner_of picks the deepest one a module
 * begins with, and module_ownership cuts the parts at that depth and at the first role directory
 * into package, domain, inner path and remainder. Two such records can then be compared for a
 * shared domain. Imports are resolved in two steps, first the modules a statement names, then
 * those extended by its imported names. The prefixes depend on the target alone, so frames share
 * one list when the context carries it.
 */
#include "python_rules/families/layers_modules.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <utility>

#include "python_rules/engine/target_share.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;
namespace {

// Matched against whole module parts, and the last part has already lost its ".py", so a file
// types.py takes the Types role just as a directory types does.
constexpr std::array<std::pair<std::string_view, analysis::ModuleRole>, 7> role_directories{{
    {"main", analysis::ModuleRole::Main},
    {"types", analysis::ModuleRole::Types},
    {"models", analysis::ModuleRole::Models},
    {"classes", analysis::ModuleRole::Classes},
    {"_helpers", analysis::ModuleRole::Helpers},
    {"constants", analysis::ModuleRole::Constants},
    {"exceptions", analysis::ModuleRole::Exceptions},
}};

std::optional<analysis::ModuleRole> role_of_directory(std::string_view part) {
    for (const auto& [name, role] : role_directories) {
        if (name == part) return role;
    }
    return std::nullopt;
}

// The normal components of a lexically normalised path: "." and the empty
// text of a trailing separator dropped.
std::vector<std::string> normal_components(const fs::path& path) {
    std::vector<std::string> components;
    for (const fs::path& component : path.lexically_normal()) {
        if (component.empty() || component == ".") continue;
        components.push_back(support::unicode::to_valid_utf8(component.string()));
    }
    return components;
}

// The size test must come first: std::equal reads as many elements from `parts` as `prefix` has.
// An empty prefix matches everything.
bool begins_with(std::span<const std::string> parts, std::span<const std::string> prefix) {
    return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

std::string_view after_last_slash(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// For "src/shop" this gives "src" where after_last_slash gives "shop". Without a slash it gives an
// empty text, not the whole one.
std::string_view before_last_slash(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : text.substr(0, slash);
}

}  // namespace

// With source root name "shop", the parts "billing", "pay.py" give shop.billing.pay, and
// "billing", "__init__.py" give shop.billing. The suffix has to go first, since the "__init__"
// test compares the bare name. The source root's own "__init__.py" leaves just "shop".
ModuleParts unit_module_segments(const NativeRuleContext& context) {
    ModuleParts parts{context.source_root_name};
    parts.insert(parts.end(), context.relative_parts.begin(), context.relative_parts.end());
    std::string& last = parts.back();
    if (last.size() > 2 && last.ends_with(".py")) last.resize(last.size() - 3);
    if (last == "__init__") parts.pop_back();
    return parts;
}

bool unit_is_package(const NativeRuleContext& context) {
    return !context.path_components.empty() && context.path_components.back() == "__init__.py";
}

std::vector<ModuleParts> import_target_modules(const python::ImportFact& import, std::span<const std::string> importer,
                                               bool importer_is_package) {
    std::vector<ModuleParts> targets;
    if (!import.is_from) {
        for (const python::ImportedNameClause& name : import.names) targets.push_back(split_dotted(name.name));
        return targets;
    }
    if (import.module.empty()) return targets;
    if (import.level == 0) {
        targets.push_back(import.module);
        return targets;
    }
    // From the module shop.billing.pay, `from ..tax import x` has level 2: dropping "pay" leaves
    // shop.billing, the climb of 1 leaves shop, and the target is shop.tax. A package's name
    // already is its own base, so nothing is dropped for it before the climb.
    ModuleParts base(importer.begin(), importer.end());
    if (!importer_is_package && !base.empty()) base.pop_back();
    const std::size_t climb = import.level - 1;
    // A climb past the top yields no target. Without this test the subtraction in the resize below
    // would wrap round to a huge size.
    if (base.size() < climb) return targets;
    base.resize(base.size() - climb);
    base.insert(base.end(), import.module.begin(), import.module.end());
    targets.push_back(std::move(base));
    return targets;
}

// `from shop.billing import pay` may name a module or something inside one, and the statement
// alone does not tell which, so both shop.billing and shop.billing.pay are returned. Targets stay
// ahead of the extended names. A plain import already names its modules in full and gets nothing
// added.
std::vector<ModuleParts> import_candidate_modules(const python::ImportFact& import,
                                                  std::span<const ModuleParts> targets) {
    std::vector<ModuleParts> candidates(targets.begin(), targets.end());
    if (!import.is_from) return candidates;
    // First occurrence wins; the set keeps a long name list from a quadratic scan.
    std::set<ModuleParts> seen(candidates.begin(), candidates.end());
    for (const ModuleParts& target : targets) {
        for (const python::ImportedNameClause& name : import.names) {
            ModuleParts candidate = target;
            ModuleParts extra = split_dotted(name.name);
            candidate.insert(candidate.end(), extra.begin(), extra.end());
            // insert copies the candidate into the set, so moving it into the list afterwards is
            // sound.
            if (seen.insert(candidate).second) candidates.push_back(std::move(candidate));
        }
    }
    return candidates;
}

ModuleOwnership module_ownership(std::span<const std::string> module, bool is_package, std::size_t depth,
                                 std::optional<std::string> ownership_root) {
    ModuleOwnership ownership;
    const std::size_t count = module.size();
    // Clamped so that a depth beyond the module's length cannot push the iterators below past the
    // end.
    const std::size_t first = std::min(count, depth);
    auto role = std::find_if(module.begin() + static_cast<std::ptrdiff_t>(first), module.end(),
                             [](const std::string& part) { return role_of_directory(part).has_value(); });
    auto at = [&](std::size_t index) { return module.begin() + static_cast<std::ptrdiff_t>(index); };
    if (role != module.end()) {
        ownership.inner_path.assign(at(first), role);
        ownership.role = role_of_directory(*role);
        ownership.remainder.assign(role + 1, module.end());
    } else {
        // Without a role, a plain module's last part is its own name and goes to the remainder:
        // shop.billing.tax at depth 1 gives inner path "billing" and remainder "tax". As a package
        // it gives "billing", "tax" and no remainder. The max keeps the end from falling before
        // `first` when the depth is the full length.
        const std::size_t end = is_package ? count : std::max(first, count == 0 ? 0 : count - 1);
        ownership.inner_path.assign(at(first), at(end));
        ownership.remainder.assign(at(end), module.end());
    }
    if (count > 0) ownership.package = module.front();
    if (!ownership.inner_path.empty()) ownership.domain = ownership.inner_path.front();
    ownership.ownership_root = std::move(ownership_root);
    return ownership;
}

// Package and domain must be present as well as equal; two empty optionals compare equal, so
// otherwise modules without a domain would count as sharing one. The ownership root may be absent
// on both sides.
bool in_same_owning_domain(const ModuleOwnership& left, const ModuleOwnership& right) {
    return left.package && left.package == right.package && left.domain && left.domain == right.domain &&
           left.ownership_root == right.ownership_root;
}

bool is_public_surface_role(const ModuleOwnership& ownership) {
    return ownership.role && *ownership.role != analysis::ModuleRole::Helpers;
}

namespace {

using RuntimeRoots = std::vector<OwnershipFrame::RuntimeRoot>;

struct OwnershipShare final : FamilyShare {
    RuntimeRoots roots;
};

}  // namespace

// For a source root /w/src/shop and an ownership root /w/src/shop/billing the result is a root
// "shop" with the prefix shop.billing. An ownership root equal to the source root gives the prefix
// "shop" alone.
RuntimeRoots ownership_root_prefixes(const NativeRuleContext& context) {
    // Every runtime root normalised once and indexed by each of its leading
    // paths, so that a target with many roots costs no product of the two
    // lists.
    RuntimeRoots roots;
    // Kept in step with context.runtime_roots: the position in one is the index into the other,
    // which the lookup below uses to recover the original text of the root.
    std::vector<std::vector<std::string>> owners;
    owners.reserve(context.runtime_roots.size());
    std::unordered_map<std::string, std::vector<std::size_t>> owners_by_leading_path;
    for (const std::string& ownership_root : context.runtime_roots) {
        // Taken as given and not joined to the target root, so an ownership root is found only
        // when it normalises to the same leading components as the joined source root below.
        owners.push_back(normal_components(ownership_root));
        std::string leading;
        for (const std::string& component : owners.back()) {
            leading += '/';
            leading += component;
            owners_by_leading_path[leading].push_back(owners.size() - 1);
        }
    }
    const fs::path target_root(context.target_root);
    for (const SourceRootEntry& source_root : context.source_roots) {
        if (source_root.kind != configuration::RootKind::Runtime) continue;
        const std::vector<std::string> root_components = normal_components(target_root / source_root.path);
        // A path that normalises to nothing has no last component, and back() below needs one.
        if (root_components.empty()) continue;
        OwnershipFrame::RuntimeRoot root{root_components.back(), {}};
        // Must be built exactly as the leading paths above. Because keys grow by whole components,
        // src/sh is no leading path of src/shop/billing.
        std::string key;
        for (const std::string& component : root_components) {
            key += '/';
            key += component;
        }
        if (auto found = owners_by_leading_path.find(key); found != owners_by_leading_path.end()) {
            for (std::size_t index : found->second) {
                const std::vector<std::string>& owner_components = owners[index];
                OwnershipFrame::Prefix prefix{{root.name}, context.runtime_roots[index]};
                prefix.parts.insert(prefix.parts.end(),
                                    owner_components.begin() + static_cast<std::ptrdiff_t>(root_components.size()),
                                    owner_components.end());
                root.prefixes.push_back(std::move(prefix));
            }
        }
        // Added even when no ownership root lies beneath it; its prefix list is then empty and
        // owner_of finds nothing there.
        roots.push_back(std::move(root));
    }
    return roots;
}

// The prefixes depend on the target alone, and every unit of a target asks
// for them two or three times: normalising all roots each time cost a
// product of roots and units (half the check of a target with 88 roots).
std::shared_ptr<const FamilyShare> build_ownership_share(const NativeRuleContext& context,
                                                         const std::set<std::string>& /*implemented_codes*/,
                                                         const SharedQueryAnswerer& /*answer*/) {
    auto share = std::make_shared<OwnershipShare>();
    share->roots = ownership_root_prefixes(context);
    return share;
}

namespace {

// The aliasing constructor points at the roots but holds a reference to the whole share, so they
// stay alive as long as a frame uses them. Without a share in the context the list is computed for
// this frame alone.
std::shared_ptr<const RuntimeRoots> shared_roots(const NativeRuleContext& context) {
    if (const OwnershipShare* share = family_share<OwnershipShare>(context))
        return std::shared_ptr<const RuntimeRoots>(context.target_share, &share->roots);
    return std::make_shared<const RuntimeRoots>(ownership_root_prefixes(context));
}

}  // namespace

// The frame keeps a reference to the context, so the context must outlive it.
OwnershipFrame::OwnershipFrame(const NativeRuleContext& context) : context_(context), roots_(shared_roots(context)) {}

OwnerPlacement OwnershipFrame::owner_of(std::span<const std::string> module) const {
    std::optional<OwnerPlacement> best;
    if (!module.empty()) {
        // Does not stop at the first root of the right name: several source roots may end in the
        // same directory name, and the deepest prefix among them all is wanted.
        for (const RuntimeRoot& root : *roots_) {
            if (root.name != module.front()) continue;
            for (const Prefix& prefix : root.prefixes) {
                if (!begins_with(module, prefix.parts)) continue;
                if (!best || prefix.parts.size() >= best->depth)
                    best = OwnerPlacement{prefix.parts.size(), prefix.ownership_root};
            }
        }
    }
    // The fallback depth is the module's full length, which makes module_ownership leave the
    // domain unset.
    return best.value_or(OwnerPlacement{module.size(), std::nullopt});
}

ModuleOwnership OwnershipFrame::unit_ownership() const {
    const ModuleParts module = unit_module_segments(context_);
    const bool is_package = unit_is_package(context_);
    if (context_.domain_index && context_.root_directory) {
        // The index counts parts below the source root, while the module starts with the source
        // root's name, hence the + 1. With the parts "billing", "main", "pay.py" and index 0,
        // depth 1 in shop.billing.main.pay points at "billing", which becomes the domain.
        return module_ownership(module, is_package, *context_.domain_index + 1, context_.root_directory);
    }
    return module_ownership(module, is_package, module.size(), std::nullopt);
}

// A root path "src/shop" gives "src" for the modules of shop, and a path "shop" gives an empty
// text. That differs from no value, which means that no runtime root carries the name.
std::optional<std::string> OwnershipFrame::root_parent_of(std::span<const std::string> module) const {
    if (module.empty()) return std::nullopt;
    for (const SourceRootEntry& source_root : context_.source_roots) {
        if (source_root.kind != configuration::RootKind::Runtime) continue;
        if (after_last_slash(source_root.path) == module.front())
            return std::string(before_last_slash(source_root.path));
    }
    return std::nullopt;
}

}  // namespace quorv::python_rules
