/*
 * Answers questions about one module by combining its fact records with its source lines: the
 * records tell where functions and statements stand, and the lines supply decorators and
 * annotations. The function queries chain, from the table's top-level indices to records and then
 * through a decorator filter, and they keep the order of their input. The factory test works from
 * statement declarations and imports instead, to recognise an `assets` value built by an imported
 * callable.
 */
#include "python_rules/dagster/dagster_facts.hpp"

#include <algorithm>

#include "python/tables/module_declarations.hpp"

namespace quorv::python_rules::dagster {
namespace {

// Decorators are looked up from the line in each record, so `lines` must come from the same source
// as `functions`. One matching decorator in a stack is enough to keep a function.
std::vector<FunctionRecord> filter_decorated(const Lines& lines, std::span<const FunctionRecord> functions,
                                             std::span<const std::string_view> names) {
    std::vector<FunctionRecord> kept;
    for (const FunctionRecord& function : functions) {
        if (has_decorator_named(lines, function.line, names)) kept.push_back(function);
    }
    return kept;
}

// The callee of `assets: ...AssetsDefinition... = builder(...)` on the
// statement's first line.
std::optional<std::string_view> factory_callee(std::string_view line) {
    // The first "=" splits annotation from value. For `assets: AssetsDefinition = lib.build(x=1)`
    // the left side holds the type name, the value is `lib.build(x=1)` and the result is
    // `lib.build`. The result is a view into `line`.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    if (line.substr(0, equals).find("AssetsDefinition") == std::string_view::npos) return std::nullopt;
    const std::string_view value = trim_text(line.substr(equals + 1));
    const std::size_t open = value.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    return value.substr(0, open);
}

// A name the module imports is the builder; a builder reached through a
// plainly imported module counts by the module's local name.
bool imports_builder(std::span<const ImportRecord> imports, std::string_view callee) {
    // With `from lib import build`, the callee `build` equals the local name. With `import lib`,
    // the callee `lib.build` matches through its head `lib`. A from-import must match the full
    // callee, so `from pkg import lib` does not make `lib.build` count.
    const std::string_view head = callee.substr(0, callee.find('.'));
    return std::ranges::any_of(imports, [&](const ImportRecord& record) {
        return std::ranges::any_of(record.names, [&](const ImportedName& name) {
            return name.local == callee || (!record.is_from && name.local == head);
        });
    });
}

}  // namespace

bool project_has_module(std::span<const PythonModuleHandle> modules, std::string_view path) {
    return std::ranges::any_of(modules, [&](const PythonModuleHandle& module) { return module.path == path; });
}

std::vector<std::string> imported_module_names(const ImportRecord& record) {
    std::vector<std::string> written;
    // A from-import leaves `written` empty, since its name comes from the module parts alone.
    if (!record.is_from) {
        written.reserve(record.names.size());
        for (const ImportedName& name : record.names) written.push_back(name.written);
    }
    return imported_module_names(record.module_parts, written, record.is_from);
}

std::vector<FunctionRecord> collect_function_refs(const FunctionTable& table, std::span<const std::size_t> indices) {
    std::vector<FunctionRecord> records;
    records.reserve(indices.size());
    for (std::size_t index : indices) {
        if (index < table.functions.size()) records.push_back(table.functions[index]);
    }
    return records;
}

std::vector<FunctionRecord> top_level_functions(const FunctionTable& table) {
    return collect_function_refs(table, table.top_level);
}

std::vector<FunctionRecord> collect_asset_functions(const Lines& lines, std::span<const FunctionRecord> functions) {
    return filter_decorated(lines, functions, asset_decorator_names);
}

std::vector<FunctionRecord> filter_definitions_providers(const Lines& lines,
                                                         std::span<const FunctionRecord> functions) {
    return filter_decorated(lines, functions, definitions_decorator_names);
}

bool is_asset_factory_module(const python::PythonModuleFacts& facts, const Lines& lines) {
    const python::ModuleDeclarations& declarations = python::module_declarations(facts);
    // Imports are read at most once, and not before a statement has the right form, so modules
    // without such an `assets` binding skip that work.
    std::optional<std::vector<ImportRecord>> imports;
    for (const python::StatementDeclaration& statement : declarations.statements) {
        if (std::ranges::find(statement.assigned_names, "assets") == statement.assigned_names.end()) continue;
        const std::optional<std::string_view> callee = factory_callee(line_at(lines, statement.line));
        if (!callee) continue;
        if (!imports) imports = read_imports(facts);
        if (imports_builder(*imports, *callee)) return true;
    }
    return false;
}

}  // namespace quorv::python_rules::dagster
