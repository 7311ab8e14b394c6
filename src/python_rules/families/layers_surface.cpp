/*
 * Checks how packages expose and use each other's modules, through two entry points.
 * run_layer_surface_rules answers one rule code for a single unit by looking it up in a table of
 * functions over that unit's import facts. check_public_main_entries takes a set of modules at
 * once: it places each within its owning domain, indexes the public main entries, marks those
 * imported from elsewhere and reports the rest. The index has to be complete before imports are
 * walked, since an importer may come before the entry it uses.
 */
#include "python_rules/families/layers_surface.hpp"

#include <array>
#include <unordered_set>

#include "python/tables/import_facts.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/families/layers_findings.hpp"
#include "python_rules/families/layers_modules.hpp"

namespace quorv::python_rules {
namespace {

// Holds for units under rules/exemplars at the domain position: with index 0, the parts "rules",
// "exemplars", "a.py" match. The size test guards both subscripts that follow it.
bool is_exempt_exemplar(const NativeRuleContext& context) {
    if (!context.domain_index) return false;
    const std::size_t domain = *context.domain_index;
    const std::vector<std::string>& parts = context.relative_parts;
    return parts.size() >= domain + 2 && parts[domain] == "rules" && parts[domain + 1] == "exemplars";
}

bool is_source_root_package_file(const NativeRuleContext& context) {
    return context.relative_parts.size() == 1 && context.relative_parts.front() == "__init__.py";
}

// Applies to runtime units alone. The source root's own "__init__.py" and the exemplars are let
// through before the import facts are asked for.
NativeFindings bare_package_imports(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (context.root_kind != configuration::RootKind::Runtime || is_exempt_exemplar(context) ||
        is_source_root_package_file(context))
        return {};
    return collect_bare_package_import_findings(python::import_facts(input.facts).imports, code,
                                                context.source_root_name);
}

bool has_helpers_part(std::span<const std::string> parts) {
    return std::ranges::find(parts, "_helpers") != parts.end();
}

// Walks imports and private attribute accesses in walk order, so an access
// is judged only against the imports seen before it.
class HelperPrivateUses {
public:
    // The table is held by reference and the code as a view, so both must outlive the object.
    HelperPrivateUses(const python::ImportFacts& table, std::string_view code) : table_(table), code_(code) {}

    // Meant for one call per object: the findings are moved out at the end, and the bound names
    // are not reset.
    NativeFindings collect() {
        for (const python::ImportSequenceEntry& entry : table_.sequence) {
            if (const auto* import = std::get_if<python::import_sequence::Import>(&entry)) {
                visit_import(table_.imports.at(import->index));
            } else {
                visit_access(std::get<python::import_sequence::PrivateAttribute>(entry));
            }
        }
        return std::move(findings_);
    }

private:
    // For a from-import the module must contain a "_helpers" part, and every imported name is
    // judged. A plain import is judged name by name, by the last part of its dotted text, and only
    // if "_helpers" is among its parts.
    void visit_import(const python::ImportFact& import) {
        if (import.is_from) {
            if (!has_helpers_part(import.module)) return;
            for (const python::ImportedNameClause& name : import.names) judge_name(import, name.name, name.local_name);
            return;
        }
        for (const python::ImportedNameClause& name : import.names) {
            const ModuleParts parts = split_dotted(name.name);
            if (has_helpers_part(parts)) judge_name(import, parts.back(), name.local_name);
        }
    }

    // A private capitalised name is reported at the import and not remembered, so accesses through
    // it add no second finding. Other names are remembered under their local name, `y` for `import
    // x as y`, because later accesses start from that one. A name stays bound for the rest of the
    // walk.
    void judge_name(const python::ImportFact& import, std::string_view imported, const std::string& bound) {
        if (python::is_private_capitalised_name(imported)) {
            findings_.push_back(new_native_finding(code_, import.line, import.column));
        } else {
            bound_.insert(bound);
        }
    }

    // Needs both a private capitalised attribute and a known root name, one that an earlier import
    // from a helpers module has bound. An access without a root is skipped.
    void visit_access(const python::import_sequence::PrivateAttribute& access) {
        if (!python::is_private_capitalised_name(access.attribute) || !access.root) return;
        if (bound_.contains(*access.root)) findings_.push_back(new_native_finding(code_, access.line, access.column));
    }

    const python::ImportFacts& table_;
    std::string_view code_;
    std::unordered_set<std::string> bound_;
    NativeFindings findings_;
};

NativeFindings helper_private_classes(const NativeRuleInput& input, std::string_view code) {
    return HelperPrivateUses(python::import_facts(input.facts), code).collect();
}

NativeFindings tooling_imports(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (context.root_kind != configuration::RootKind::Runtime) return {};
    return collect_predicate_import_findings(
        python::import_facts(input.facts).imports,
        [&](const python::ImportFact& import) { return is_tooling_import(context, import); }, code);
}

constexpr auto surface_rules = std::to_array<CodeRuleEntry>({
    {"QFL103", bare_package_imports},
    {"QFL110", helper_private_classes},
    {"QFL301", tooling_imports},
});

// `handle` points into the caller's span and is not owned, so a placed module is valid only as
// long as that span.
struct PlacedModule {
    const PythonModuleHandle* handle;
    bool is_package;
    ModuleOwnership ownership;
};

PlacedModule place_module(const PythonModuleHandle& handle) {
    const bool is_package = handle.path.ends_with("/__init__.py");
    // A module without an owner depth gets its full length, which leaves it without a domain, so
    // it cannot become a public main entry.
    const std::size_t depth = handle.depth.value_or(handle.module_parts.size());
    return {&handle, is_package, module_ownership(handle.module_parts, is_package, depth, handle.root_path)};
}

// With depth 1, shop.billing.main.pay qualifies: domain "billing", role Main, remainder "pay". A
// file main.py directly in billing does not, as nothing follows the role part, and neither does
// shop.main.pay, which has no domain. A last part that starts with an underscore marks the entry
// as private.
bool is_public_main_entry(const PlacedModule& module) {
    const std::string& path = module.handle->path;
    if (module.handle->root_kind != configuration::RootKind::Runtime || path.size() <= 2 || !path.ends_with(".py") ||
        path.ends_with("/__init__.py")) {
        return false;
    }
    const ModuleOwnership& ownership = module.ownership;
    if (!ownership.package || !ownership.domain || ownership.role != analysis::ModuleRole::Main ||
        ownership.remainder.empty())
        return false;
    const std::string& last = ownership.remainder.back();
    return last.empty() || !last.starts_with("_");
}

// Both maps carry the same keys: one supplies the path for the finding, the other the ownership
// that importers are compared with.
struct EntryIndex {
    MainEntryMap entries;
    std::map<ModuleParts, ModuleOwnership> owners;
};

EntryIndex index_public_main_entries(std::span<const PlacedModule> modules) {
    EntryIndex index;
    for (const PlacedModule& module : modules) {
        if (!is_public_main_entry(module)) continue;
        // If two files share a module name, the later one replaces the earlier in both maps, so
        // path and ownership still describe the same file.
        index.entries.insert_or_assign(module.handle->module_parts, MainEntryRecord{module.handle->path});
        index.owners.insert_or_assign(module.handle->module_parts, module.ownership);
    }
    return index;
}

void mark_imported_entries(const PlacedModule& importer, const EntryIndex& index, ImportedFromOutside& used) {
    if (!importer.handle->facts) return;
    for (const python::ImportFact& import : python::import_facts(*importer.handle->facts).imports) {
        const std::vector<ModuleParts> targets =
            import_target_modules(import, importer.handle->module_parts, importer.is_package);
        for (const ModuleParts& candidate : import_candidate_modules(import, targets)) {
            auto owner = index.owners.find(candidate);
            if (owner == index.owners.end()) continue;
            if (importer.handle->root_kind == configuration::RootKind::Runtime &&
                in_same_owning_domain(importer.ownership, owner->second))
                continue;
            used.insert(candidate);
        }
    }
}

}  // namespace

FamilyAnswer run_layer_surface_rules(const NativeRuleInput& input, std::string_view code) {
    // All codes in the table have six characters, so any other length is declined without a
    // lookup.
    if (code.size() != 6) return NotMine{};
    return answer_from_table(surface_rules, input, code);
}

NativeFindings check_public_main_entries(std::string_view code, std::span<const PythonModuleHandle> modules,
                                         std::span<const std::string> entry_modules) {
    std::vector<PlacedModule> placed;
    placed.reserve(modules.size());
    for (const PythonModuleHandle& handle : modules) placed.push_back(place_module(handle));
    const EntryIndex index = index_public_main_entries(placed);
    ImportedFromOutside used;
    // Modules listed as entry modules count as used from the start, whoever imports them. Names
    // that match no indexed entry have no effect.
    for (const std::string& module : entry_modules) used.insert(split_dotted(module));
    // With no entries there is nothing to mark, so the walk over every module's imports is
    // skipped.
    if (!index.entries.empty()) {
        for (const PlacedModule& importer : placed) mark_imported_entries(importer, index, used);
    }
    return collect_unimported_main_entry_findings(index.entries, used, code);
}

}  // namespace quorv::python_rules
