/*
 * Checks where declarations, imports and directories may stand in the source tree, one function
 * per rule. Most rules look at the current unit: they return nothing when its root kind or path is
 * out of scope, then test its statements, imports or path segments. The type, model and exception
 * rules share declaration_placement_findings and differ in the role and the declarations they
 * pass. Two rules judge whole source roots instead and run only from defs/__init__.py, collecting
 * paths in a set. No state is kept between calls.
 */
#include "python_rules/dagster/placement_rules.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "python/tables/module_declarations.hpp"
#include "support/name_sets.hpp"

namespace quorv::python_rules::dagster {
namespace {

using support::is_one_of;

using Statement = python::StatementDeclaration;

// The second path segment an owner alias module must have, as in defs/jobs/nightly/_types.py.
constexpr std::array<std::string_view, 3> definition_role_directories{"jobs", "schedules", "sensors"};
// "utils" is missing on purpose: is_generic_owner_name treats it apart, as it is allowed in first
// position.
constexpr std::array<std::string_view, 7> generic_owner_names{"base", "common", "helpers", "lib",
                                                              "misc", "shared", "util"};
// Names allowed directly below the runtime root; check_source_root_paths reports other entries
// once per name.
constexpr std::array<std::string_view, 3> source_root_directories{"defs", "utils", "__pycache__"};
constexpr std::array<std::string_view, 2> source_root_files{"__init__.py", "definitions.py"};
constexpr std::array<std::string_view, 5> test_root_directories{"unit", "integration", "e2e", "dbt", "__pycache__"};
constexpr std::array<std::string_view, 2> dynamic_import_callees{"import_module", "__import__"};

bool is_runtime_unit(const NativeRuleContext& context) { return context.root_kind == configuration::RootKind::Runtime; }

// Compares whole segments, the file name included, so "_helpers" matches a directory of that name
// but not "_helpers.py".
bool has_segment(const NativeRuleContext& context, std::string_view segment) {
    return std::ranges::find(context.relative_parts, segment) != context.relative_parts.end();
}

// Anchor for the two rules about whole source roots. Tied to this one file, they don't repeat the
// same stray path for each unit checked.
bool is_defs_package_file(const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    return segments.size() == 2 && segments[0] == "defs" && segments[1] == "__init__.py";
}

// An empty name counts as public; one leading underscore is enough to make a name private.
bool is_public_name(std::string_view name) { return name.empty() || !name.starts_with('_'); }

NativeFinding finding_at(std::string_view code, const Statement& statement) {
    return new_coded_finding(code, statement.line, statement.column);
}

// A template because the placement rules pass lists of different declaration types, of which only
// line and column are used.
template <class Positions>
NativeFindings position_findings(const Positions& positions, std::string_view code) {
    NativeFindings findings;
    for (const auto& position : positions) findings.push_back(new_coded_finding(code, position.line, position.column));
    return findings;
}

// Pairs a role with the test for its own alias module, so that the three placement rules can share
// one procedure.
struct DeclarationRole {
    ModuleRole role;
    // Besides imports, what an owner alias module of the role may hold.
    bool (*allowed)(const Statement&);
};

// The types role takes in more than classes: type statements and blocks of type-checking imports
// may stand beside them.
bool allowed_in_types(const Statement& statement) {
    return statement.is_type_class || statement.is_type_statement || statement.is_type_checking_imports;
}
bool allowed_in_models(const Statement& statement) { return statement.is_model_class; }
bool allowed_in_exceptions(const Statement& statement) { return statement.is_exception_class; }

// Nothing for tooling and tests, nor for the role's own module; an owner
// alias may hold only its kind, and every other runtime module none of it.
template <class Positions>
NativeFindings declaration_placement_findings(const NativeRuleInput& input, const DeclarationRole& role,
                                              const Positions& elsewhere, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!is_runtime_unit(context) || context.role_name == role.role) return {};
    // Outside the alias module the declarations in elsewhere are themselves the offence. Inside it
    // the test is reversed: statements are checked one by one, and whatever is neither an import
    // nor of the role's kind is reported.
    if (!is_owner_alias_module(context, module_role_name(role.role))) return position_findings(elsewhere, code);
    NativeFindings findings;
    for (const Statement& statement : python::module_declarations(input.facts).statements) {
        if (!statement.is_import && !role.allowed(statement)) findings.push_back(finding_at(code, statement));
    }
    return findings;
}

// The declarations table also lists type assignments among its type
// declarations; the placement rule is about classes only.
std::vector<python::TypeDeclaration> type_layer_classes(const python::PythonModuleFacts& facts) {
    const Lines lines = split_lines(facts.source());
    std::vector<python::TypeDeclaration> classes;
    for (const python::TypeDeclaration& declaration : python::module_declarations(facts).type_declarations) {
        const std::string_view line = line_at(lines, declaration.line);
        // substr throws for a start past the end, so a column beyond the line yields an empty
        // text, which the next test rejects.
        const std::string_view text = declaration.column <= line.size() ? line.substr(declaration.column) : "";
        // Wants the keyword followed by a blank: "class Row" passes, while "classes = ..." fails
        // on its sixth character. The size is tested first so that text[5] exists.
        if (text.starts_with("class") && text.size() > 5 && (text[5] == ' ' || text[5] == '\t')) {
            classes.push_back(declaration);
        }
    }
    return classes;
}

// The first imported name that reaches a private package of another owner.
bool crosses_private_boundary(std::string_view importer, std::string_view name) {
    const std::vector<std::string> parts = split_text(name, '.');
    // The first marker decides, so in a path with nested private packages the outermost one sets
    // the owner.
    const auto marker =
        std::ranges::find_if(parts, [](const std::string& part) { return part == "_helpers" || part == "_classes"; });
    if (marker == parts.end()) return false;
    const std::string owner = join_parts(std::span(parts).first(static_cast<std::size_t>(marker - parts.begin())), ".");
    // For acme.defs.jobs._helpers.io the owner is acme.defs.jobs. The importer
    // acme.defs.jobs.daily lies below it and may use the helper; acme.defs.sensors.poll may not.
    // The added dot keeps acme.defs.jobs_old from passing as part of the owner.
    return importer != owner && !importer.starts_with(owner + ".");
}

bool has_public_declaration(const Statement& statement) {
    // One public name among several targets is enough, as in "_a, b = 1, 2".
    if (std::ranges::any_of(statement.assigned_names, [](const std::string& name) { return is_public_name(name); })) {
        return true;
    }
    // class_name is optional and has to be present before it is read; a statement that neither
    // assigns a public name nor declares a public class isn't reported.
    return statement.class_name && is_public_name(*statement.class_name);
}

bool is_allowed_in_classes_module(const Statement& statement) {
    // Bare string statements are let through, which covers a module docstring.
    if (statement.is_import || statement.is_type_checking_imports || statement.is_string_statement) return true;
    // What remains has to be a class with a leading underscore. Statements without a class name,
    // such as assignments, end up false.
    return statement.class_name && statement.class_name->starts_with('_');
}

// The set has already removed repeats and put the paths in order, so the findings need no sorting.
NativeFindings sorted_path_findings(std::set<std::string> paths, std::string_view code) {
    NativeFindings findings;
    for (const std::string& path : paths) findings.push_back(new_path_finding(code, path));
    return findings;
}

// A string counts when it refers to a module below the project's own root, below "tests" or below
// one of the configured tooling names.
bool counts_as_module_reference(std::string_view contents, const NativeRuleContext& context) {
    if (is_module_reference_string(contents, context.source_root_name)) return true;
    if (is_module_reference_string(contents, "tests")) return true;
    return std::ranges::any_of(context.tooling_names,
                               [&](const std::string& name) { return is_module_reference_string(contents, name); });
}

}  // namespace

bool is_owner_alias_module(const NativeRuleContext& context, std::string_view role) {
    const std::vector<std::string>& segments = context.relative_parts;
    // Exactly four segments: defs/jobs/nightly/_types.py fits the role "types", while
    // defs/jobs/_types.py and deeper files don't. The size test also protects the indexing after
    // it.
    return segments.size() == 4 && segments[0] == "defs" && is_one_of(segments[1], definition_role_directories) &&
           segments[3] == "_" + std::string(role) + ".py";
}

bool is_generic_owner_name(std::size_t index, std::string_view name) {
    // A "utils" directory may stand first, in line with source_root_directories, but not below
    // another owner: utils/ passes, defs/utils/ doesn't.
    return is_one_of(name, generic_owner_names) || (name == "utils" && index != 0);
}

bool imports_tooling_module(const NativeRuleContext& context, const ImportRecord& record) {
    return std::ranges::any_of(imported_module_names(record), [&](const std::string& module) {
        return std::ranges::any_of(context.tooling_names, [&](const std::string& tooling) {
            // For the tooling name "tools" both "tools" and "tools.lint" match, but "toolset"
            // doesn't, since the next character has to be a dot. The size test makes that
            // character exist.
            return module == tooling ||
                   (module.starts_with(tooling) && module.size() > tooling.size() && module[tooling.size()] == '.');
        });
    });
}

NativeFindings check_type_placement(const NativeRuleInput& input, std::string_view code) {
    // The shared procedure tests this again, but type_layer_classes is evaluated before that call
    // and would scan the source of every other unit for nothing.
    if (!is_runtime_unit(input.context)) return {};
    return declaration_placement_findings(input, {ModuleRole::Types, allowed_in_types}, type_layer_classes(input.facts),
                                          code);
}

NativeFindings check_model_placement(const NativeRuleInput& input, std::string_view code) {
    return declaration_placement_findings(input, {ModuleRole::Models, allowed_in_models},
                                          python::module_declarations(input.facts).model_classes, code);
}

NativeFindings check_exception_placement(const NativeRuleInput& input, std::string_view code) {
    return declaration_placement_findings(input, {ModuleRole::Exceptions, allowed_in_exceptions},
                                          python::module_declarations(input.facts).exception_classes, code);
}

NativeFindings check_private_helper_boundary(const NativeRuleInput& input, std::string_view code) {
    if (!is_runtime_unit(input.context)) return {};
    const std::string importer = unit_module_name(input.context);
    NativeFindings findings;
    for (const ImportRecord& record : read_imports(input.facts)) {
        const std::vector<std::string> names = imported_module_names(record);
        // One finding per import statement, placed at the statement, however many of its names
        // cross the boundary.
        if (std::ranges::any_of(names,
                                [&](const std::string& name) { return crosses_private_boundary(importer, name); })) {
            findings.push_back(new_coded_finding(code, record.line, record.column));
        }
    }
    // The import test above holds for every runtime unit; the statement test below is only for
    // files inside a _helpers directory, whose own names must be private.
    if (!has_segment(input.context, "_helpers")) return findings;
    for (const Statement& statement : python::module_declarations(input.facts).statements) {
        if (has_public_declaration(statement)) findings.push_back(finding_at(code, statement));
    }
    return findings;
}

NativeFindings check_private_classes_shape(const NativeRuleInput& input, std::string_view code) {
    if (!is_runtime_unit(input.context) || !has_segment(input.context, "_classes")) return {};
    NativeFindings findings;
    for (const Statement& statement : python::module_declarations(input.facts).statements) {
        if (!is_allowed_in_classes_module(statement)) findings.push_back(finding_at(code, statement));
    }
    return findings;
}

NativeFindings check_source_root_paths(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!is_runtime_unit(context) || !is_defs_package_file(context)) return {};
    // Takes the first runtime root of the list; modules outside it are skipped by the prefix test
    // below.
    const auto root = std::ranges::find(context.source_roots, configuration::RootKind::Runtime, &SourceRootEntry::kind);
    if (root == context.source_roots.end()) return {};
    // The slash keeps a sibling such as src/acme_old from matching the root src/acme.
    const std::string prefix = root->path + "/";
    std::set<std::string> collected;
    for (const PythonModuleHandle& module : input.modules) {
        if (module.root_kind != configuration::RootKind::Runtime || !module.path.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(module.path).substr(prefix.size());
        const std::size_t slash = rest.find('/');
        // No slash means a file directly in the root, which is reported by its own path. Below the
        // root only the first directory matters: src/acme/jobs/a.py and src/acme/jobs/b.py both
        // yield src/acme/jobs, which the set holds once.
        if (slash == std::string_view::npos) {
            if (!is_one_of(rest, source_root_files)) collected.insert(module.path);
            continue;
        }
        const std::string_view directory = rest.substr(0, slash);
        if (!is_one_of(directory, source_root_directories)) collected.insert(prefix + std::string(directory));
    }
    return sorted_path_findings(std::move(collected), code);
}

NativeFindings check_tooling_imports(const NativeRuleInput& input, std::string_view code) {
    if (!is_runtime_unit(input.context)) return {};
    NativeFindings findings;
    for (const ImportRecord& record : read_imports(input.facts)) {
        if (imports_tooling_module(input.context, record)) {
            findings.push_back(new_coded_finding(code, record.line, record.column));
        }
    }
    return findings;
}

NativeFindings check_owner_names(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (context.root_kind != configuration::RootKind::Runtime && context.root_kind != configuration::RootKind::Test)
        return {};
    // Without this test the size minus one below would wrap around.
    if (context.relative_parts.empty()) return {};
    // The file name is dropped, so a module called helpers.py isn't reported by this rule.
    std::span<const std::string> directories =
        std::span(context.relative_parts).first(context.relative_parts.size() - 1);
    if (context.root_kind == configuration::RootKind::Test) {
        // Test paths lose a leading scope, when they have one, and then one more directory. With
        // "unit" as a scope, unit/acme/defs/helpers/test_a.py leaves defs and helpers, and helpers
        // is reported. Both steps check for an empty span, as subspan(1) on one is undefined.
        if (!directories.empty() &&
            std::ranges::find(context.test_scopes, directories.front()) != context.test_scopes.end()) {
            directories = directories.subspan(1);
        }
        if (!directories.empty()) directories = directories.subspan(1);
    }
    NativeFindings findings;
    for (std::size_t index = 0; index < directories.size(); ++index) {
        // The index counts within the shortened list, so for tests the exemption of "utils"
        // applies to the first directory left after the cuts.
        if (is_generic_owner_name(index, directories[index])) findings.push_back(new_path_finding(code));
    }
    return findings;
}

NativeFindings check_test_root_directories(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!is_runtime_unit(context) || !is_defs_package_file(context)) return {};
    std::set<std::string> collected;
    // The module list holds no test modules, so the test sources come
    // separately.
    for (const std::string& path : input.test_source_paths) {
        for (const SourceRootEntry& root : context.source_roots) {
            if (root.kind != configuration::RootKind::Test) continue;
            const std::string prefix = root.path + "/";
            if (!path.starts_with(prefix)) continue;
            const std::string_view rest = std::string_view(path).substr(prefix.size());
            // Without a slash find returns npos and first becomes the whole file name, so a file
            // directly below the test root is held against the same list.
            const std::string_view first = rest.substr(0, rest.find('/'));
            if (!is_one_of(first, test_root_directories)) collected.insert(prefix + std::string(first));
        }
    }
    return sorted_path_findings(std::move(collected), code);
}

NativeFindings check_module_references(const NativeRuleInput& input, std::string_view code) {
    if (!is_runtime_unit(input.context)) return {};
    NativeFindings findings;
    // Lines that already carry a dynamic import finding. A module string on such a line is usually
    // the argument of that call and would report the same import twice.
    std::set<std::uint32_t> dynamic_lines;
    for (const CallRecord& call : read_calls(input.facts)) {
        if (!call.dotted || !is_one_of(*call.dotted, dynamic_import_callees)) continue;
        findings.push_back(new_coded_finding(code, call.line, call.column));
        dynamic_lines.insert(call.line);
    }
    const std::string_view source = input.facts.source();
    // Literals come in text order, so the line count only moves forward.
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    std::size_t scanned = 0;
    for (const QuotedString& literal : quoted_strings(source)) {
        for (; scanned < literal.offset; ++scanned) {
            if (source[scanned] == '\n') {
                ++line;
                line_start = scanned + 1;
            }
        }
        if (!counts_as_module_reference(literal.contents, input.context) || dynamic_lines.contains(line)) continue;
        findings.push_back(new_coded_finding(code, line, static_cast<std::uint32_t>(literal.offset - line_start)));
    }
    // Call findings were added first and literal findings after them, so the two groups have to be
    // merged into text order; the removal of repeats below relies on it too.
    std::ranges::stable_sort(findings, [](const NativeFinding& left, const NativeFinding& right) {
        return std::tie(left.line, left.column) < std::tie(right.line, right.column);
    });
    const auto duplicates = std::ranges::unique(findings, [](const NativeFinding& left, const NativeFinding& right) {
        return left.line == right.line && left.column == right.column;
    });
    findings.erase(duplicates.begin(), duplicates.end());
    return findings;
}

}  // namespace quorv::python_rules::dagster
