/*
 * Checks the layout, shape and imports of asset packages, where an assets.py declares assets and
 * hands the work to a main.py beside it. A check first tests whether the unit concerns it and
 * returns no findings if not. Parsed records and raw source text are used together: a record's
 * line number locates the definition or signature whose text is then searched. Some checks treat
 * modules recognised as asset factories apart, either exempting them or holding them to a
 * different statement rule. A finding points at a statement, import or function, or at the path
 * when the fault lies with the module as a whole.
 */
#include "python_rules/dagster/asset_rules.hpp"

#include <algorithm>
#include <array>

#include "python/tables/module_declarations.hpp"
#include "python_rules/dagster/dagster_facts.hpp"

namespace quorv::python_rules::dagster {
namespace {

// Matched as plain substrings of the signature text. The open bracket asks for a parameterised
// type, so `Iterator[int]` passes and a bare `Iterator` does not; `AsyncIterator[int]` passes too,
// as it contains `Iterator[`.
constexpr std::array<std::string_view, 5> approved_result_markers{"MaterializeResult", "Iterator[", "Generator[",
                                                                  "NoReturn", "Never"};
constexpr std::array<std::string_view, 4> owner_support_roles{"constants", "exceptions", "models", "types"};

NativeFinding finding_at(std::string_view code, const FunctionRecord& function) {
    return new_coded_finding(code, function.line, function.column);
}

bool is_private_name(std::string_view name) { return name.starts_with('_'); }

// The directory's file named `file_name`, or the bare name at the top.
std::string sibling_path(std::string_view unit_path, std::string_view file_name) {
    const std::string_view directory = directory_of(unit_path);
    if (unit_path.find('/') == std::string_view::npos) return std::string(file_name);
    return std::string(directory) + "/" + std::string(file_name);
}

bool has_non_context_parameters(const Lines& lines, const FunctionRecord& function) {
    const std::vector<std::string> parameters = asset_callback_parameters(lines, function.line);
    // Exactly one parameter called `context` is accepted, so an asset without parameters is
    // reported as well. The size test comes first so that front() is not called on an empty list.
    return parameters.size() != 1 || parameters.front() != "context";
}

bool contains_definition_of(std::string_view definition, std::string_view name) {
    return definition.find("def " + std::string(name)) != std::string_view::npos;
}

std::vector<FunctionRecord> filter_named(std::span<const FunctionRecord> functions, bool keep_main) {
    std::vector<FunctionRecord> kept;
    for (const FunctionRecord& function : functions) {
        if (keep_main ? function.name == "main" : !is_private_name(function.name)) kept.push_back(function);
    }
    return kept;
}

std::vector<FunctionRecord> filter_public_functions(std::span<const FunctionRecord> functions) {
    return filter_named(functions, false);
}
std::vector<FunctionRecord> filter_main_functions(std::span<const FunctionRecord> functions) {
    return filter_named(functions, true);
}

void collect_private_function_findings(NativeFindings& findings, std::span<const FunctionRecord> functions,
                                       std::string_view code) {
    for (const FunctionRecord& function : functions) {
        if (!function.name.empty() && is_private_name(function.name)) findings.push_back(finding_at(code, function));
    }
}

bool binds_assets(const python::StatementDeclaration& statement) {
    return std::ranges::find(statement.assigned_names, "assets") != statement.assigned_names.end();
}

void collect_non_asset_statement_findings(NativeFindings& findings, const python::ModuleDeclarations& declarations,
                                          std::string_view code) {
    for (const python::StatementDeclaration& statement : declarations.statements) {
        if (statement.is_import || binds_assets(statement)) continue;
        findings.push_back(new_coded_finding(code, statement.line, statement.column));
    }
}

void collect_non_main_statement_findings(NativeFindings& findings, const python::ModuleDeclarations& declarations,
                                         std::string_view code) {
    for (const python::StatementDeclaration& statement : declarations.statements) {
        if (statement.is_import || statement.function_name == "main" || statement.is_string_statement) continue;
        findings.push_back(new_coded_finding(code, statement.line, statement.column));
    }
}

// A public undecorated function still passes when it is a factory whose
// body spells out one of the module's asset functions.
bool is_acceptable_assets_function(const Lines& lines, const FunctionRecord& function,
                                   std::span<const FunctionRecord> asset_functions) {
    if (has_decorator_named(lines, function.line, asset_decorator_names)) return true;
    const std::string definition = definition_text(lines, function.line);
    return std::ranges::any_of(asset_functions, [&](const FunctionRecord& asset) {
        return asset.line > function.line && contains_definition_of(definition, asset.name);
    });
}

bool imports_sibling_main(std::span<const ImportRecord> imports, std::string_view expected_module) {
    return std::ranges::any_of(imports, [&](const ImportRecord& record) {
        if (!record.is_from || record.level != 0 || join_parts(record.module_parts, ".") != expected_module) {
            return false;
        }
        // Both names must be `main`: delegates_to_main looks for the literal text `main(`, so a
        // renamed import would not match the call.
        return std::ranges::any_of(
            record.names, [](const ImportedName& name) { return name.written == "main" && name.local == "main"; });
    });
}

bool delegates_to_main(const Lines& lines, const FunctionRecord& function) {
    const std::string definition = definition_text(lines, function.line);
    const std::vector<std::string_view> statements = body_statements(definition);
    // The one statement must be the delegation itself: a docstring sits at body indentation and
    // counts as a second statement, which makes the asset fail.
    return statements.size() == 1 &&
           (statements.front().starts_with("return main(") || statements.front().starts_with("yield from main("));
}

bool has_approved_result(const Lines& lines, const FunctionRecord& function) {
    const std::string signature = signature_text(lines, function.line);
    return std::ranges::any_of(approved_result_markers,
                               [&](std::string_view marker) { return signature.find(marker) != std::string::npos; });
}

void collect_nested_main_findings(NativeFindings& findings, const Lines& lines, const FunctionTable& table,
                                  std::span<const FunctionRecord> top_level, const FunctionRecord& main,
                                  std::string_view code) {
    const std::string definition = definition_text(lines, main.line);
    for (const FunctionRecord& function : table.functions) {
        if (function.line <= main.line) continue;
        // Records are compared by line, which tells nested functions from top-level ones. The text
        // search then drops functions that come after `main` but are not spelled out inside it.
        const bool top =
            std::ranges::any_of(top_level, [&](const FunctionRecord& other) { return other.line == function.line; });
        if (!top && contains_definition_of(definition, function.name)) findings.push_back(finding_at(code, function));
    }
}

// The nearest directory from the unit upward that holds an assets.py.
std::optional<std::string> asset_package_directory(std::span<const PythonModuleHandle> modules,
                                                   std::string_view unit_path) {
    std::string_view directory = directory_of(unit_path);
    while (true) {
        // The lookup comes before the stop test, so a directory without a slash is still tried
        // before giving up. From "pkg/defs/assets/sales" the search goes to "pkg/defs/assets",
        // then "pkg/defs", and ends at "pkg".
        if (project_has_module(modules, std::string(directory) + "/assets.py")) return std::string(directory);
        if (directory.find('/') == std::string_view::npos) return std::nullopt;
        directory = directory_of(directory);
    }
}

bool is_public_utility_import(std::string_view name, std::string_view root, const ImportRecord& record) {
    const std::string package(root);
    // The trailing dots demand a submodule for the two resource places: `pkg.resources.db`
    // qualifies and `pkg.resources` does not, while `pkg.utils` qualifies by itself.
    const bool public_place = name.starts_with(package + ".defs.resources.") ||
                              name.starts_with(package + ".resources.") || name == package + ".utils" ||
                              name.starts_with(package + ".utils.");
    if (!public_place) return false;
    const std::vector<std::string> parts = split_text(name, '.');
    // Skips the first part, so an underscore at the start of the root name is no obstacle, while
    // one in a later part, as in `pkg.utils._io`, rules the import out. The place test above
    // ensures there is a first part to skip.
    if (std::any_of(parts.begin() + 1, parts.end(), [](const std::string& part) { return is_private_name(part); })) {
        return false;
    }
    return std::ranges::none_of(record.names, [](const ImportedName& bound) { return is_private_name(bound.local); });
}

bool is_allowed_asset_import(std::string_view name, std::string_view root, const ImportRecord& record,
                             std::string_view package, std::span<const std::string> owners) {
    if (is_public_utility_import(name, root, record)) return true;
    if (name == std::string(package) + ".main") return true;
    if (std::ranges::any_of(owners, [&](const std::string& owner) { return is_owner_support_module(owner, name); })) {
        return true;
    }
    return record.is_from && name.ends_with(".assets");
}

bool is_project_module(std::string_view name, std::string_view root) {
    // The character after the root must be a dot, so with root `pkg` the name `pkg.utils` belongs
    // and `pkgtools` does not. The size test guards the index.
    return name == root || (name.starts_with(root) && name.size() > root.size() && name[root.size()] == '.');
}

}  // namespace

std::vector<std::string> owner_package_prefixes(std::string_view dotted) {
    const std::vector<std::string> parts = split_text(dotted, '.');
    std::vector<std::string> prefixes;
    // Takes proper prefixes of four or more parts, shortest first: "a.b.c.d.e.f" gives "a.b.c.d"
    // and "a.b.c.d.e". The full name is left out, and a name of fewer than five parts gives an
    // empty list.
    for (std::size_t count = 4; count < parts.size(); ++count) {
        prefixes.push_back(join_parts(std::span(parts).first(count), "."));
    }
    return prefixes;
}

bool is_owner_support_module(std::string_view owner, std::string_view module) {
    const std::string base(owner);
    // Modules below `_helpers` match at any depth, while the roles must match the whole name:
    // `owner.models` is accepted and `owner.models.user` is not.
    if (module.starts_with(base + "._helpers.")) return true;
    return std::ranges::any_of(owner_support_roles,
                               [&](std::string_view role) { return module == base + "." + std::string(role); });
}

// Works on line text: skips the header, takes the indentation of the first non-blank body line as
// the body's, and returns the lines that start at that level outside brackets, without their
// indentation. Statements nested in an `if` or `with` are deeper and do not appear. The results
// are views into `definition`, so the caller must keep that text alive.
std::vector<std::string_view> body_statements(std::string_view definition) {
    std::vector<std::string_view> statements;
    const Lines lines = split_lines(definition);
    int depth = 0;
    bool in_header = true;
    std::optional<std::size_t> body_indentation;
    for (std::string_view line : lines) {
        const int count = [&] {
            int total = 0;
            for (char c : line) {
                if (c == '(' || c == '[' || c == '{') ++total;
                if (c == ')' || c == ']' || c == '}') --total;
            }
            return total;
        }();
        if (in_header) {
            // The running bracket depth lets a header span lines: `def f(` raises it to 1,
            // `context,` leaves it there, and `) -> int:` brings it back to 0, where the closing
            // colon ends the header.
            depth += count;
            if (depth <= 0) {
                depth = 0;
                if (trim_text_end(line).ends_with(':')) in_header = false;
            }
            continue;
        }
        if (trim_text(line).empty()) continue;
        const std::size_t indentation = indentation_of(line);
        if (!body_indentation) body_indentation = indentation;
        // Depth is tested before this line's own brackets are added, so a line that opens a call
        // is recorded while the lines that finish it are not. `return main(`, `context,` and `)`
        // together give one statement, even with the closing bracket at body indentation.
        if (indentation == *body_indentation && depth == 0) statements.push_back(line.substr(indentation));
        depth += count;
    }
    return statements;
}

NativeFindings check_asset_package_layout(const NativeRuleInput& input, std::string_view code) {
    const std::string_view file_name = unit_file_name(input.context);
    if (file_name == "pipeline_assets.py" || file_name == "pipeline_constants.py") return {new_path_finding(code)};
    if (file_name != "assets.py") return {};
    if (is_asset_factory_module(input.facts, split_lines(input.facts.source()))) return {};
    if (project_has_module(input.modules, sibling_path(input.context.unit_path, "main.py"))) return {};
    return {new_path_finding(code)};
}

NativeFindings check_assets_module_shape(const NativeRuleInput& input, std::string_view code) {
    if (unit_file_name(input.context) != "assets.py") return {};
    const Lines lines = split_lines(input.facts.source());
    NativeFindings findings;
    if (is_asset_factory_module(input.facts, lines)) {
        collect_non_asset_statement_findings(findings, python::module_declarations(input.facts), code);
        return findings;
    }
    const FunctionTable table = read_functions(input.facts);
    const std::vector<FunctionRecord> top_level = top_level_functions(table);
    collect_private_function_findings(findings, top_level, code);
    const std::vector<FunctionRecord> public_functions = filter_public_functions(top_level);
    // Zero or several public functions become one path finding, and the early return keeps front()
    // below from meeting an empty list.
    if (public_functions.size() != 1) {
        findings.push_back(new_path_finding(code));
        return findings;
    }
    // Searches the full table rather than the top level, because an asset declared by a factory
    // function is nested inside it.
    const std::vector<FunctionRecord> assets = collect_asset_functions(lines, table.functions);
    if (!is_acceptable_assets_function(lines, public_functions.front(), assets)) {
        findings.push_back(finding_at(code, public_functions.front()));
    }
    return findings;
}

NativeFindings check_assets_delegate_to_main(const NativeRuleInput& input, std::string_view code) {
    if (unit_file_name(input.context) != "assets.py") return {};
    const Lines lines = split_lines(input.facts.source());
    if (is_asset_factory_module(input.facts, lines)) return {};
    const std::string module = unit_module_name(input.context);
    const std::size_t dot = module.rfind('.');
    // Swaps the last segment: `pkg.defs.assets.sales.assets` expects `pkg.defs.assets.sales.main`.
    const std::string expected = (dot == std::string::npos ? std::string() : module.substr(0, dot)) + ".main";
    NativeFindings findings;
    if (!imports_sibling_main(read_imports(input.facts), expected)) findings.push_back(new_path_finding(code));
    for (const FunctionRecord& asset : collect_asset_functions(lines, read_functions(input.facts).functions)) {
        if (!delegates_to_main(lines, asset)) findings.push_back(finding_at(code, asset));
    }
    return findings;
}

NativeFindings check_main_module_shape(const NativeRuleInput& input, std::string_view code) {
    const std::string& unit_path = input.context.unit_path;
    // The path is tested as well as the file name, because the subtraction below relies on the
    // seven characters of "main.py" being at its end: "a/b/main.py" is cut to "a/b/" and becomes
    // "a/b/assets.py".
    if (unit_file_name(input.context) != "main.py" || !unit_path.ends_with("main.py")) return {};
    const std::string sibling =
        unit_path.substr(0, unit_path.size() - std::string_view("main.py").size()) + "assets.py";
    if (!project_has_module(input.modules, sibling)) return {};
    const Lines lines = split_lines(input.facts.source());
    NativeFindings findings;
    collect_non_main_statement_findings(findings, python::module_declarations(input.facts), code);
    const FunctionTable table = read_functions(input.facts);
    const std::vector<FunctionRecord> top_level = top_level_functions(table);
    const std::vector<FunctionRecord> mains = filter_main_functions(top_level);
    // No `main`, or several, gives a path finding without ending the check, so duplicates are each
    // examined below.
    if (mains.size() != 1) findings.push_back(new_path_finding(code));
    for (const FunctionRecord& main : mains) {
        if (!has_approved_result(lines, main)) findings.push_back(finding_at(code, main));
        collect_nested_main_findings(findings, lines, table, top_level, main, code);
    }
    return findings;
}

NativeFindings check_asset_callback_signature(const NativeRuleInput& input, std::string_view code) {
    if (unit_file_name(input.context) != "assets.py") return {};
    const Lines lines = split_lines(input.facts.source());
    NativeFindings findings;
    // The whole function table is searched and factory modules get no exemption here, so assets
    // nested in a factory function are checked too.
    for (const FunctionRecord& asset : collect_asset_functions(lines, read_functions(input.facts).functions)) {
        if (has_non_context_parameters(lines, asset)) findings.push_back(finding_at(code, asset));
    }
    return findings;
}

NativeFindings check_asset_import_boundaries(const NativeRuleInput& input, std::string_view code) {
    const std::vector<std::string>& segments = input.context.relative_parts;
    if (segments.size() < 2 || segments[0] != "defs" || segments[1] != "assets") return {};
    const std::optional<std::string> directory = asset_package_directory(input.modules, input.context.unit_path);
    if (!directory) return {};
    std::string package = *directory;
    std::ranges::replace(package, '/', '.');
    // The package itself comes first, then its enclosing packages: for "pkg/defs/assets/sales/eu"
    // the owners are `pkg.defs.assets.sales.eu` and `pkg.defs.assets.sales`. This lets a package
    // use the constants or models of one that encloses it.
    std::vector<std::string> owners{package};
    std::ranges::move(owner_package_prefixes(package), std::back_inserter(owners));
    const std::string_view root = input.context.source_root_name;
    NativeFindings findings;
    for (const ImportRecord& record : read_imports(input.facts)) {
        // One import record can yield several module names; each refused name gives its own
        // finding, all at the record's position.
        for (const std::string& name : imported_module_names(record)) {
            if (!is_project_module(name, root)) continue;
            if (is_allowed_asset_import(name, root, record, package, owners)) continue;
            findings.push_back(new_coded_finding(code, record.line, record.column));
        }
    }
    return findings;
}

}  // namespace quorv::python_rules::dagster
