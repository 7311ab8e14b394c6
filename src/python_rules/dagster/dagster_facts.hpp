#pragma once

// The fact records the Dagster checks read, copied out of the module's fact
// tables with only the fields they use, and the queries over them that
// several checks share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/module_facts.hpp"
#include "python_rules/dagster/dagster_scan.hpp"
#include "python_rules/engine/module_handle.hpp"

namespace quorv::python_rules::dagster {

inline constexpr std::array<std::string_view, 3> asset_decorator_names{"asset", "dbt_assets", "multi_asset"};
inline constexpr std::array<std::string_view, 1> definitions_decorator_names{"definitions"};

struct ImportedName {
    // Dotted for a plain import.
    std::string written;
    // The alias, else the last dotted part of the name.
    std::string local;
};

struct ImportRecord {
    // A from-import's module split at "."; empty for a plain import and for
    // a relative import without module.
    std::vector<std::string> module_parts;
    std::vector<ImportedName> names;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    std::uint32_t level = 0;
    bool is_from = false;
};

struct FunctionRecord {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

struct FunctionTable {
    // Every function and method, nested ones included.
    std::vector<FunctionRecord> functions;
    // Indices into `functions` of the top-level functions, in statement order.
    std::vector<std::size_t> top_level;
};

struct ClassRecord {
    std::string name;
    std::vector<std::string> bases;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    bool in_module_body = false;
};

struct EnclosingFunction {
    std::string name;
    std::uint32_t line = 1;
};

struct CallRecord {
    std::vector<std::string> name_parts;
    std::optional<std::string> dotted;
    // The innermost function around the call; none at module level.
    std::optional<EnclosingFunction> enclosing;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

bool project_has_module(std::span<const PythonModuleHandle> modules, std::string_view path);

// From-imports first, then plain imports, each group in source order.
std::vector<ImportRecord> read_imports(const python::PythonModuleFacts& facts);
FunctionTable read_functions(const python::PythonModuleFacts& facts);
std::vector<ClassRecord> read_classes(const python::PythonModuleFacts& facts);
std::vector<CallRecord> read_calls(const python::PythonModuleFacts& facts);

std::vector<std::string> imported_module_names(const ImportRecord& record);

// An index past the end of the table is skipped.
std::vector<FunctionRecord> collect_function_refs(const FunctionTable& table, std::span<const std::size_t> indices);
std::vector<FunctionRecord> top_level_functions(const FunctionTable& table);

std::vector<FunctionRecord> collect_asset_functions(const Lines& lines, std::span<const FunctionRecord> functions);
std::vector<FunctionRecord> filter_definitions_providers(const Lines& lines, std::span<const FunctionRecord> functions);

// `assets` bound, under an AssetsDefinition annotation, to the result of a
// builder that the module imports.
bool is_asset_factory_module(const python::PythonModuleFacts& facts, const Lines& lines);

}  // namespace quorv::python_rules::dagster
