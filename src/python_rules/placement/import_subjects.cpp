/*
 * Turns the imports of a unit into dotted module paths, held as vectors of parts.
 * resolve_import_modules handles one import record, and the two collectors run it over the unit's
 * import table, one keeping just the modules and the other adding the imported members. Relative
 * imports are resolved purely from the unit's own path parts, without looking at the disk. The
 * remaining functions match such paths against runtime roots, recognise private main entries and
 * build a module's file path.
 */
#include "python_rules/placement/import_subjects.hpp"

#include <algorithm>

#include "python/tables/import_facts.hpp"
#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/placement/role_names.hpp"

namespace quorv::python_rules {
namespace {

using ModuleParts = std::vector<std::string>;

// The dotted module a relative import starts from: the unit's package.
ModuleParts importing_package(const NativeRuleContext& context) {
    ModuleParts parts{context.source_root_name};
    parts.insert(parts.end(), context.relative_parts.begin(), context.relative_parts.end());
    // There is always a last part, since the source root name was put in first.
    std::string& last = parts.back();
    if (last.size() > 2 && last.ends_with(".py")) last.resize(last.size() - 3);
    if (last == "__init__") parts.pop_back();
    // For domain/api.py under the root app this drops "api" and leaves app.domain. A package's own
    // "__init__" was already removed above, so domain/__init__.py ends at app.domain too.
    if (unit_file_name(context) != "__init__.py" && !parts.empty()) parts.pop_back();
    return parts;
}

}  // namespace

std::optional<RuntimeRoot> runtime_root_named(const NativeRuleContext& context, std::string_view first_part) {
    for (const SourceRootEntry& root : context.source_roots) {
        if (root.kind != configuration::RootKind::Runtime) continue;
        std::string_view path = root.path;
        std::string_view trimmed = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
        std::size_t slash = trimmed.rfind('/');
        std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
        if (name != first_part) continue;
        std::size_t base_end = path.rfind('/');
        // For a root path "src/app" the base is "src"; a path without a slash has an empty base.
        return RuntimeRoot{base_end == std::string_view::npos ? std::string() : std::string(path.substr(0, base_end))};
    }
    return std::nullopt;
}

bool names_private_main_entry(const ModuleParts& parts) {
    // Needs at least one part, because the search starts behind the first, the root's own name.
    // The first role found must be "main", so a main/ beneath another role does not count.
    auto role = std::find_if(parts.begin() + 1, parts.end(),
                             [](const std::string& part) { return is_role_directory_name(part); });
    if (role == parts.end() || *role != "main" || role + 1 == parts.end()) return false;
    const std::string& last = parts.back();
    // "_run" and "_" are private; names with two leading underscores, such as "__init__", are not.
    return last.starts_with('_') && (last == "_" || !last.starts_with("__"));
}

std::vector<ModuleParts> resolve_import_modules(const python::ImportFact& record, const NativeRuleContext& context) {
    std::vector<ModuleParts> modules;
    if (!record.is_from) {
        for (const python::ImportedNameClause& name : record.names) modules.push_back(split_text(name.name, '.'));
        return modules;
    }
    if (record.level == 0) {
        if (!record.module.empty()) modules.push_back(record.module);
        return modules;
    }
    ModuleParts parts = importing_package(context);
    // One dot means the package itself, so level 2 climbs one step. From app.domain, "from
    // ..shared import x" gives app.shared. Climbing past the top yields no module.
    const std::size_t climb = record.level - 1;
    if (climb > parts.size()) return modules;
    parts.resize(parts.size() - climb);
    parts.insert(parts.end(), record.module.begin(), record.module.end());
    modules.push_back(std::move(parts));
    return modules;
}

std::vector<ModuleParts> collect_imported_modules(const python::PythonModuleFacts& facts,
                                                  const NativeRuleContext& context) {
    std::vector<ModuleParts> modules;
    for (const python::ImportFact& record : python::import_facts(facts).imports) {
        std::ranges::move(resolve_import_modules(record, context), std::back_inserter(modules));
    }
    return modules;
}

std::vector<ModuleParts> collect_import_targets(const python::PythonModuleFacts& facts,
                                                const NativeRuleContext& context) {
    std::vector<ModuleParts> targets;
    for (const python::ImportFact& record : python::import_facts(facts).imports) {
        for (ModuleParts& module : resolve_import_modules(record, context)) {
            targets.push_back(module);
            if (!record.is_from) continue;
            for (const python::ImportedNameClause& name : record.names) {
                // Copies the module for each member: "from app.domain import x, y" yields
                // app.domain, app.domain.x and app.domain.y.
                ModuleParts member = module;
                std::ranges::move(split_text(name.name, '.'), std::back_inserter(member));
                targets.push_back(std::move(member));
            }
        }
    }
    return targets;
}

std::string public_facade_subject(const NativeRuleContext& context, std::string_view module_name) {
    std::vector<std::string> parts = root_directory_parts(context);
    parts.push_back(std::string(module_name) + ".py");
    return join_parts(parts, "/");
}

}  // namespace quorv::python_rules
