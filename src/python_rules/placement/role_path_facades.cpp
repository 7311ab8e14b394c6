/*
 * Checks where a module sits below its source root and whether runtime modules import through a
 * public facade. The placement check works from path depth and the domain index. The import check
 * expands every import into absolute dotted names, then looks up those made of the source root and
 * one further part as facade facts in the context.
 */
#include "python/public_facade.hpp"
#include "python/tables/import_facts.hpp"
#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/placement/import_subjects.hpp"
#include "python_rules/placement/role_names.hpp"
#include "python_rules/placement/role_path_checks.hpp"

namespace quorv::python_rules {
namespace {

using ModuleParts = std::vector<std::string>;

// The unit's dotted name: a package's `__init__.py` has the package's.
ModuleParts importing_module_parts(const NativeRuleContext& context) {
    // Under root "app", orders/api.py becomes app.orders.api and orders/__init__.py becomes
    // app.orders. The size check further down keeps the root name from ever being popped.
    ModuleParts parts{context.source_root_name};
    parts.insert(parts.end(), context.relative_parts.begin(), context.relative_parts.end());
    std::string& last = parts.back();
    if (last.ends_with(".py")) last.resize(last.size() - 3);
    if (parts.size() > 1 && parts.back() == "__init__") parts.pop_back();
    return parts;
}

// The package a relative import climbs from, `level` - 1 packages up;
// nothing above the first part.
std::optional<ModuleParts> climbed_package(ModuleParts package, std::uint32_t level) {
    // From app.orders, level 1 stays there, level 2 gives app and level 3 gives nothing. The level
    // must be at least 1, because the subtraction is unsigned.
    const std::size_t climb = level - 1;
    if (climb >= package.size()) return std::nullopt;
    package.resize(package.size() - climb);
    return package;
}

// Relative imports start from the package: an `__init__.py` is its own package, any other module
// uses its parent, and a one-part name has none.
std::optional<ModuleParts> importing_package_of(const NativeRuleContext& context, const ModuleParts& module) {
    if (unit_file_name(context) == "__init__.py") return module;
    if (module.size() < 2) return std::nullopt;
    return ModuleParts(module.begin(), module.end() - 1);
}

// In app.orders.api, `from ..pricing import rate` climbs from app.orders to app and yields
// app.pricing. A plain import yields one target per clause.
std::vector<ModuleParts> import_target_modules(const python::ImportFact& record, const NativeRuleContext& context,
                                               const ModuleParts& module) {
    std::vector<ModuleParts> targets;
    if (!record.is_from) {
        for (const python::ImportedNameClause& name : record.names) targets.push_back(split_text(name.name, '.'));
        return targets;
    }
    if (record.level == 0) {
        targets.push_back(record.module);
        return targets;
    }
    // `from . import name` has no module to resolve; facade_candidates joins its names to the
    // climbed package instead.
    if (record.module.empty()) return targets;
    auto package = importing_package_of(context, module);
    if (!package) return targets;
    auto climbed = climbed_package(std::move(*package), record.level);
    if (!climbed) return targets;
    climbed->insert(climbed->end(), record.module.begin(), record.module.end());
    targets.push_back(std::move(*climbed));
    return targets;
}

void append_members(std::vector<ModuleParts>& candidates, const ModuleParts& base, const python::ImportFact& record) {
    for (const python::ImportedNameClause& name : record.names) {
        ModuleParts member = base;
        for (std::string& part : split_text(name.name, '.')) member.push_back(std::move(part));
        candidates.push_back(std::move(member));
    }
}

// An imported name may be a submodule or an attribute, so both readings are kept: `from app import
// orders` gives app and app.orders.
std::vector<ModuleParts> facade_candidates(const python::ImportFact& record, const NativeRuleContext& context,
                                           const ModuleParts& module) {
    std::vector<ModuleParts> targets = import_target_modules(record, context, module);
    std::vector<ModuleParts> candidates = targets;
    if (record.is_from) {
        for (const ModuleParts& target : targets) append_members(candidates, target, record);
    }
    if (record.is_from && record.level > 0 && record.module.empty()) {
        if (auto package = importing_package_of(context, module)) {
            if (auto climbed = climbed_package(std::move(*package), record.level)) {
                append_members(candidates, *climbed, record);
            }
        }
    }
    return candidates;
}

bool imports_public_facade(const NativeRuleContext& context, const python::ImportFact& record,
                           const ModuleParts& module) {
    for (const ModuleParts& candidate : facade_candidates(record, context, module)) {
        // Only the root plus one name can match, so app.orders is looked up while app and
        // app.orders.api are passed over.
        if (candidate.size() != 2 || candidate.front() != context.source_root_name) continue;
        if (repository_fact_is_true(context, RepositoryQueryKind::PublicFacade,
                                    public_facade_subject(context, candidate.back()), context.source_root_name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The checks go from shallow to deep, and findings carry position 0, 0 because they concern the
// path, not a line. With domain index 1, group/x.py is reported as a direct module of a group,
// group/orders/x.py as an ad hoc module of a domain, and deeper files pass.
NativeFindings root_level_direct_modules(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    std::string_view file_name = unit_file_name(context);
    if (context.root_kind == configuration::RootKind::Tooling || file_name.empty() || file_name == "__init__.py" ||
        file_name == "__main__.py") {
        return {};
    }
    const std::size_t segments = context.relative_parts.size();
    // Must come before the domain check, which would otherwise also catch a file directly in the
    // root and give it the group message.
    if (segments == 1) {
        if (python::module_binds_public_name(input.facts, context.source_root_name)) return {};
        return {new_native_finding(code, 0, 0,
                                   "runtime roots may contain only package protocol modules and domain packages")};
    }
    // Without a domain index, every file below the first level ends here.
    if (!context.domain_index || segments <= *context.domain_index + 1) {
        return {new_native_finding(code, 0, 0,
                                   "structural ownership groups must contain domain packages, not direct modules")};
    }
    if (segments == *context.domain_index + 2 && !is_role_file_name(file_name)) {
        return {new_native_finding(code, 0, 0, "top-level domains must not contain ad hoc direct modules")};
    }
    return {};
}

// An import statement gives at most one finding, at its own position, even when several of its
// names reach a facade.
NativeFindings public_facade_imports(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    NativeFindings findings;
    if (context.root_kind != configuration::RootKind::Runtime || context.relative_parts.empty()) return findings;
    const ModuleParts module = importing_module_parts(context);
    for (const python::ImportFact& record : python::import_facts(input.facts).imports) {
        if (!imports_public_facade(context, record, module)) continue;
        findings.push_back(new_native_finding(code, record.line, record.column,
                                              "runtime modules must import the facade's owning domain directly"));
    }
    return findings;
}

}  // namespace quorv::python_rules
