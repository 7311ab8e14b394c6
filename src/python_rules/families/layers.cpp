/*
 * Checks the imports of a unit against package, domain and `main` boundaries, and plans the
 * repository queries those checks depend on. Planning has to come first: the plan functions list
 * the paths to probe, and the rules later read the answers from the context by building the same
 * paths again. An unanswered query reads as false, so a path spelt differently on the two sides
 * changes the result without an error. Codes missing from the table here pass on to the surface
 * rules.
 */
#include "python_rules/families/layers.hpp"

#include <array>

#include <fmt/format.h>

#include "python/tables/import_facts.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/families/layers_findings.hpp"
#include "python_rules/families/layers_modules.hpp"
#include "python_rules/families/layers_surface.hpp"
#include "python_rules/placement/import_subjects.hpp"

namespace quorv::python_rules {
namespace {

const std::vector<python::ImportFact>& imports_of(const NativeRuleInput& input) {
    return python::import_facts(input.facts).imports;
}

NativeFindings relative_imports(const NativeRuleInput& input, std::string_view code) {
    return collect_relative_import_findings(imports_of(input), code);
}

NativeFindings star_imports(const NativeRuleInput& input, std::string_view code) {
    return collect_star_import_findings(imports_of(input), code);
}

// A target is a package when the planner's probe found its `__init__.py`
// beneath the runtime root that names its first part.
bool target_is_package(const NativeRuleContext& context, const OwnershipFrame& frame, const ModuleParts& target) {
    if (target.empty()) return false;
    std::optional<std::string> parent = frame.root_parent_of(target);
    if (!parent) return false;
    // With the parent `src`, the target `shop.cart` asks for `src/shop/cart/__init__.py`, the
    // spelling used by plan_package_internal_queries.
    return repository_fact_is_true(context, RepositoryQueryKind::Exists,
                                   fmt::format("{}/{}/{}", *parent, join_parts(target, "/"), "__init__.py"), "");
}

// QFL101 and QFL102 share the walk; `code` picks which one reports.
std::optional<NativeFinding> package_internals_finding(const NativeRuleContext& context, const OwnershipFrame& frame,
                                                       const ModuleOwnership& unit, const ModuleParts& target,
                                                       std::string_view code, const python::ImportFact& import) {
    const OwnerPlacement owner = frame.owner_of(target);
    const ModuleOwnership ownership =
        module_ownership(target, target_is_package(context, frame, target), owner.depth, owner.ownership_root);
    bool reported = false;
    if (code == "QFL101") {
        // QFL101 looks inside the unit's own domain: the target is reported when its inner path
        // differs from the unit's.
        reported = in_same_owning_domain(unit, ownership) && unit.inner_path != ownership.inner_path;
    } else {
        // QFL102 needs the same package and a domain on both sides, and then a difference in
        // domain or in ownership root. A unit or target without a domain is not reported.
        reported = unit.package && unit.package == ownership.package && unit.domain && ownership.domain &&
                   (unit.domain != ownership.domain || unit.ownership_root != ownership.ownership_root);
    }
    if (!reported || is_public_surface_role(ownership)) return std::nullopt;
    const std::string module = join_parts(target, ".");
    const std::string message = code == "QFL101" ? fmt::format("import '{}' reaches into sibling internals", module)
                                                 : fmt::format("import '{}' reaches into internal structure of '{}'",
                                                               module, join_parts(leading_parts(target, 2), "."));
    return new_native_finding(code, import.line, import.column, message);
}

NativeFindings package_internals(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    const OwnershipFrame frame(context);
    const ModuleOwnership unit = frame.unit_ownership();
    const ModuleParts importer = unit_module_segments(context);
    const bool importer_is_package = unit_is_package(context);
    NativeFindings findings;
    for (const python::ImportFact& import : imports_of(input)) {
        for (const ModuleParts& target : import_target_modules(import, importer, importer_is_package)) {
            if (auto finding = package_internals_finding(context, frame, unit, target, code, import)) {
                findings.push_back(std::move(*finding));
                // The first reported target ends the inner loop, so an import with several
                // offending targets yields one finding.
                break;
            }
        }
    }
    return findings;
}

// `_name` in a `main` directory, but not `__name`.
bool is_private_main_entry(const ModuleOwnership& ownership) {
    // back() is undefined on an empty vector, so the remainder is tested before its last part is
    // read.
    if (ownership.role != analysis::ModuleRole::Main || ownership.remainder.empty()) return false;
    const std::string& last = ownership.remainder.back();
    return last.starts_with("_") && !last.starts_with("__");
}

bool reaches_private_main_entry(const NativeRuleContext& context, const OwnershipFrame& frame,
                                const ModuleOwnership& unit, const ModuleParts& candidate) {
    const OwnerPlacement owner = frame.owner_of(candidate);
    // The candidate is taken as a plain module, hence `false` for the package flag; the query
    // below then confirms that it is a `.py` file.
    const ModuleOwnership ownership = module_ownership(candidate, false, owner.depth, owner.ownership_root);
    // A private entry may be imported within its own domain, so only candidates from elsewhere go
    // on to the file check.
    if (!is_private_main_entry(ownership) || in_same_owning_domain(unit, ownership)) return false;
    std::optional<std::string> parent = frame.root_parent_of(candidate);
    // An imported name can be a function and not a module; only an existing file makes it a
    // finding. The candidate `shop.cart.main._run` with the parent `src` asks for
    // `src/shop/cart/main/_run.py`.
    return parent && repository_fact_is_true(context, RepositoryQueryKind::IsFile,
                                             fmt::format("{}/{}.py", *parent, join_parts(candidate, "/")), "");
}

NativeFindings private_main_imports(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    const OwnershipFrame frame(context);
    const ModuleOwnership unit = frame.unit_ownership();
    const ModuleParts importer = unit_module_segments(context);
    const bool importer_is_package = unit_is_package(context);
    NativeFindings findings;
    for (const python::ImportFact& import : imports_of(input)) {
        const std::vector<ModuleParts> targets = import_target_modules(import, importer, importer_is_package);
        for (const ModuleParts& candidate : import_candidate_modules(import, targets)) {
            if (!reaches_private_main_entry(context, frame, unit, candidate)) continue;
            findings.push_back(new_native_finding(
                code, import.line, import.column,
                fmt::format("import '{}' reaches a domain-private main entry", join_parts(candidate, "."))));
            break;
        }
    }
    return findings;
}

NativeFindings public_main_entries(const NativeRuleInput& input, std::string_view code) {
    return check_public_main_entries(code, input.modules, input.entry_modules);
}

// QFL101 and QFL102 share a function, which is why the functions in this table also take the code.
constexpr auto layer_rules = std::to_array<CodeRuleEntry>({
    {"QFL001", relative_imports},
    {"QFL002", star_imports},
    {"QFL101", package_internals},
    {"QFL102", package_internals},
    {"QFL104", private_main_imports},
    {"QFL105", public_main_entries},
});

}  // namespace

FamilyAnswer run_layer_rules(const NativeRuleInput& input, std::string_view code) {
    FamilyAnswer answer = answer_from_table(layer_rules, input, code);
    // An empty list of findings is an answer too and is returned; only NotMine goes on to the
    // surface rules.
    if (!is_not_mine(answer)) return answer;
    return run_layer_surface_rules(input, code);
}

void plan_package_internal_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                   const NativeRuleContext& context) {
    for (const std::vector<std::string>& parts : collect_imported_modules(facts, context)) {
        // front() below needs at least one part.
        if (parts.empty()) continue;
        auto root = runtime_root_named(context, parts.front());
        // Without a runtime root of that name there is no base path to probe; the missing answer
        // then reads as false and the module is not taken for a package.
        if (!root) continue;
        queries.push_back(
            {RepositoryQueryKind::Exists, root->base + "/" + join_parts(parts, "/") + "/" + "__init__.py", ""});
    }
}

void plan_private_main_entry_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                     const NativeRuleContext& context) {
    for (const std::vector<std::string>& parts : collect_import_targets(facts, context)) {
        // The length test also keeps front() valid, and the name test limits the file probes to
        // imports that can name a private entry.
        if (parts.size() < 2 || !names_private_main_entry(parts)) continue;
        auto root = runtime_root_named(context, parts.front());
        if (!root) continue;
        // Has to match the subject built in reaches_private_main_entry, with an empty argument on
        // both sides.
        queries.push_back({RepositoryQueryKind::IsFile, root->base + "/" + join_parts(parts, "/") + ".py", ""});
    }
}

}  // namespace quorv::python_rules
