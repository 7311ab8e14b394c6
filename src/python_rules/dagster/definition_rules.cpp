/*
 * Checks where modules below `defs` may stand, what they may be called and what they may declare.
 * Jobs, schedules and sensors are recognised through definition_role, while resources and their
 * asset_configs branch are told apart by the leading path segments. Apart from the import check,
 * each check tests the unit's relative path first and returns no findings outside its area. A
 * misplaced or misnamed file gets a path finding; a refused statement, import, call or class gets
 * one at its own line and column. The checks share no changing state, just the name lists at the
 * top.
 */
#include "python_rules/dagster/definition_rules.hpp"

#include <algorithm>
#include <array>

#include "python/tables/module_declarations.hpp"
#include "python_rules/dagster/dagster_facts.hpp"
#include "support/name_sets.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules::dagster {
namespace {

using support::is_one_of;

using Names = std::span<const std::string_view>;

// One row per role tree: the decorators and annotation types that mark a definition there. The
// count tells how many entries of `definition_types` are in use, since jobs has two and the other
// roles have one; comparisons must stay within it.
struct RoleNames {
    std::string_view role;
    std::array<std::string_view, 2> decorators;
    std::array<std::string_view, 2> definition_types;
    std::size_t definition_type_count;
};

// Sensors is the role of every tree that is neither jobs nor schedules.
constexpr std::array<RoleNames, 3> definition_role_names{{
    {"jobs", {"job", "definitions"}, {"JobDefinition", "UnresolvedAssetJobDefinition"}, 2},
    {"schedules", {"schedule", "definitions"}, {"ScheduleDefinition", ""}, 1},
    {"sensors", {"sensor", "definitions"}, {"SensorDefinition", ""}, 1},
}};

// Stems too general to name a definition module. The list serves modules directly in a domain
// directory and those in its `_helpers` directory.
constexpr std::array<std::string_view, 11> generic_definition_module_names{
    "common", "config", "definitions", "helpers", "job", "main", "processing", "schedule", "sensor", "shared", "utils"};
// Full file names, matched against the unit's own path. `private_support_stems` holds the same
// names without ".py" for matching dotted imports, so a change to one list needs the same change
// in the other.
constexpr std::array<std::string_view, 4> definition_support_files{"_types.py", "_models.py", "_constants.py",
                                                                   "_exceptions.py"};
// Decides which directories below `defs` count as role trees, both for the unit's own path and for
// the modules it imports. A name added here without a row in `definition_role_names` would get the
// rules of the last row.
constexpr std::array<std::string_view, 3> definition_role_directories{"jobs", "schedules", "sensors"};
constexpr std::array<std::string_view, 4> private_support_stems{"_types", "_models", "_constants", "_exceptions"};

// Stems accepted directly in a resource's directory, besides `resource` itself, which must also
// pass a test of its contents.
constexpr std::array<std::string_view, 4> resource_public_roles{"types", "models", "constants", "exceptions"};
// The refused stems differ by directory: `processing` is refused among helpers but not among
// classes, and `classes` the other way round.
constexpr std::array<std::string_view, 7> resource_helper_refused{"types",      "models",     "resource",   "constants",
                                                                  "exceptions", "processing", "definitions"};
constexpr std::array<std::string_view, 7> resource_class_refused{"types",     "models",     "classes",    "resource",
                                                                 "constants", "exceptions", "definitions"};
constexpr std::array<std::string_view, 4> config_helper_refused{"utils", "helpers", "common", "shared"};
// Stems refused for an asset configuration module. The support stems in the next list are accepted
// without a look at their classes.
constexpr std::array<std::string_view, 7> config_generic_stems{"utils",   "common",      "config",     "shared",
                                                               "helpers", "base_config", "definitions"};
constexpr std::array<std::string_view, 2> config_support_stems{"models", "exceptions"};

bool is_private_name(std::string_view name) { return name.starts_with('_'); }

const RoleNames& role_names_of(std::string_view role) {
    for (const RoleNames& names : definition_role_names) {
        if (names.role == role) return names;
    }
    // The fallback takes the last row, so sensors must stay at the end of the table.
    return definition_role_names.back();
}

std::string_view last_dotted_part(std::string_view text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// An assignment passes only under an annotation naming one of the role's
// definition types.
bool is_public_assignment(std::string_view line, const RoleNames& names) {
    // The cut at the first "=" keeps a colon in the value, as in a dictionary, from being read as
    // an annotation. For `nightly: dg.JobDefinition = build()` the annotation shortens to
    // `JobDefinition`, which the jobs role accepts. Without an annotation the assignment is
    // reported, whatever its value.
    const std::string_view target = line.substr(0, line.find('='));
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view annotation = last_dotted_part(trim_text(target.substr(colon + 1)));
    const auto types = std::span(names.definition_types).first(names.definition_type_count);
    return !is_one_of(annotation, types);
}

bool is_public_function(const Lines& lines, const python::StatementDeclaration& statement, const RoleNames& names) {
    // The function name is read without a test, so callers must pass a statement that defines a
    // function.
    if (is_private_name(*statement.function_name)) return false;
    const std::vector<std::string> decorators = decorator_names_above(lines, statement.line);
    // Decorators are matched by suffix here, so `asset_sensor` and `run_status_sensor` pass as
    // well as `sensor`. This does not depend on the role: such a function is also accepted in a
    // jobs or schedules tree.
    if (std::ranges::any_of(decorators,
                            [](const std::string& name) { return name.size() >= 6 && name.ends_with("sensor"); })) {
        return false;
    }
    return !has_decorator_named(lines, statement.line, names.decorators);
}

// True means the statement is to be reported. Each kind of statement is ruled on once, in order,
// and a statement of no listed kind passes.
bool is_public_non_definition_declaration(const Lines& lines, const RoleNames& names,
                                          const python::StatementDeclaration& statement) {
    if (statement.is_import || statement.is_string_statement) return false;
    const auto& bound = statement.assigned_names;
    // One public name is enough to go on: `_a, _b = f()` passes here, while `_a, b = f()` is
    // judged as an assignment. The test for an empty list matters because all_of is true on one,
    // which would let functions and classes through if they bind no names.
    if (!bound.empty() && std::ranges::all_of(bound, [](const std::string& name) { return is_private_name(name); })) {
        return false;
    }
    if (statement.is_assignment) return is_public_assignment(line_at(lines, statement.line), names);
    if (statement.function_name) return is_public_function(lines, statement, names);
    if (statement.class_name) return !is_private_name(*statement.class_name);
    return false;
}

bool has_lowercase_letter(std::string_view name) {
    std::size_t offset = 0;
    while (offset < name.size()) {
        const char32_t code_point = support::unicode::next_code_point(name, offset);
        // The ASCII range is compared directly, and the Unicode table is asked for code points
        // from 0x80 up. So `MAX_Size` is caught by its `i`, while `MAX_2` has no lowercase letter.
        if (code_point >= 'a' && code_point <= 'z') return true;
        if (code_point >= 0x80 && support::unicode::is_lowercase(code_point)) return true;
    }
    return false;
}

bool has_lowercase_name_part(const python::StatementDeclaration& statement) {
    if (statement.is_import || statement.assigned_names.empty()) return false;
    return std::ranges::any_of(statement.assigned_names,
                               [](const std::string& name) { return name.empty() || has_lowercase_letter(name); });
}

// Yields one finding per statement, even if it binds several lowercase names. Imports are exempt,
// as are statements that bind no name.
NativeFindings constants_findings(const python::PythonModuleFacts& facts, std::string_view code) {
    NativeFindings findings;
    for (const python::StatementDeclaration& statement : python::module_declarations(facts).statements) {
        if (has_lowercase_name_part(statement))
            findings.push_back(new_coded_finding(code, statement.line, statement.column));
    }
    return findings;
}

// A module directly in a domain directory: defs/<role>/<domain>/<module>.py.
NativeFindings domain_module_findings(const NativeRuleInput& input, std::string_view file_name, std::string_view code) {
    // Tested in order: `utils.py` is refused as generic, `nightly.py` passes as a public name,
    // `_cache.py` is refused because it is private but no known support file, and `_types.py`
    // passes. Among the support files, `_constants.py` also has its contents checked.
    const std::string_view stem = file_stem(file_name);
    if (is_one_of(stem, generic_definition_module_names)) return {new_path_finding(code)};
    if (!is_private_name(stem)) return {};
    if (!is_one_of(file_name, definition_support_files)) return {new_path_finding(code)};
    if (file_name == "_constants.py") return constants_findings(input.facts, code);
    return {};
}

// The package that owns a private support module of a role tree, if the
// module is one.
std::optional<std::string> private_support_owner(std::span<const std::string> module_parts) {
    const std::vector<std::string> parts = split_text(join_parts(module_parts, "."), '.');
    // The size test comes first because it makes the two index reads valid. It also asks for at
    // least one part below the role directory.
    if (parts.size() <= 3 || parts[1] != "defs" || !is_one_of(parts[2], definition_role_directories)) {
        return std::nullopt;
    }
    const auto helpers = std::ranges::find(parts, "_helpers");
    if (helpers != parts.end()) {
        // The owner is what stands before the first `_helpers`:
        // `app.defs.jobs.sales._helpers.dates` belongs to `app.defs.jobs.sales`.
        return join_parts(std::span(parts).first(static_cast<std::size_t>(helpers - parts.begin())), ".");
    }
    if (is_one_of(parts.back(), private_support_stems)) {
        // Without a helpers directory the owner is the parent package, so
        // `app.defs.jobs.sales._types` also belongs to `app.defs.jobs.sales`.
        return join_parts(std::span(parts).first(parts.size() - 1), ".");
    }
    return std::nullopt;
}

std::optional<NativeFinding> private_support_import_finding(std::string_view importer_package, std::string_view code,
                                                            const ImportRecord& record) {
    const std::optional<std::string> owner = private_support_owner(record.module_parts);
    // Support code may be used from the owning package itself and from its helpers. With owner
    // `app.defs.jobs.sales`, an importer in `app.defs.jobs.sales._helpers` passes, and one in
    // `app.defs.jobs.orders` gets a finding at the import.
    if (!owner || importer_package == *owner || importer_package.starts_with(*owner + "._helpers")) {
        return std::nullopt;
    }
    return new_coded_finding(code, record.line, record.column);
}

bool has_single_resource_provider(const NativeRuleInput& input) {
    const Lines lines = split_lines(input.facts.source());
    const std::vector<FunctionRecord> providers =
        filter_definitions_providers(lines, top_level_functions(read_functions(input.facts)));
    // The count is tested first because front() needs an element. The search for `resources=`
    // covers the provider's header and body as plain text.
    return providers.size() == 1 &&
           definition_text(lines, providers.front().line).find("resources=") != std::string::npos;
}

NativeFindings resource_module_findings(const NativeRuleInput& input, std::span<const std::string> segments,
                                        std::string_view code) {
    // The count includes `defs`, `resources` and the file name. So 3 is a file directly in
    // `defs/resources`, 4 one in a resource's directory, and 5 one in a directory below that.
    const std::size_t count = segments.size();
    const std::string_view file_name = segments.back();
    const std::string_view stem = file_stem(file_name);
    if (file_name == "__init__.py") {
        // Package files are accepted for the resources tree and for each resource, and one level
        // deeper just for `_classes` and `_helpers`.
        if (count == 3 || count == 4) return {};
        if (count == 5 && (segments[3] == "_classes" || segments[3] == "_helpers")) return {};
        return {new_path_finding(code)};
    }
    if (count == 4) {
        if (is_one_of(stem, resource_public_roles)) return {};
        // The name alone does not qualify `resource.py`: without exactly one provider that passes
        // `resources=`, it is refused like an unknown stem.
        if (stem == "resource" && has_single_resource_provider(input)) return {};
        return {new_path_finding(code)};
    }
    if (count == 5 && segments[3] == "_helpers") {
        return is_one_of(stem, resource_helper_refused) ? NativeFindings{new_path_finding(code)} : NativeFindings{};
    }
    if (count == 5 && segments[3] == "_classes") {
        return is_one_of(stem, resource_class_refused) ? NativeFindings{new_path_finding(code)} : NativeFindings{};
    }
    // Reached by other depths and directories, such as `defs/resources/db.py` with 3 segments.
    return {new_path_finding(code)};
}

bool line_calls_definitions(const Lines& lines, const CallRecord& call) {
    // Looks at the line where the call starts, so the text must stand on that line, as in `return
    // cast(Any, Definitions(jobs=[]))`. Both spellings are searched because the match is
    // case-sensitive.
    const std::string_view line = line_at(lines, call.line);
    return line.find("definitions(") != std::string_view::npos || line.find("Definitions(") != std::string_view::npos;
}

std::vector<ClassRecord> filter_public_module_classes(std::span<const ClassRecord> classes) {
    std::vector<ClassRecord> kept;
    for (const ClassRecord& record : classes) {
        // Classes nested in functions or other classes do not count towards the one public class a
        // configuration module may have.
        if (record.in_module_body && !is_private_name(record.name)) kept.push_back(record);
    }
    return kept;
}

std::vector<ClassRecord> filter_config_classes(std::span<const ClassRecord> classes) {
    std::vector<ClassRecord> kept;
    for (const ClassRecord& record : classes) {
        if (record.name.ends_with("Config")) kept.push_back(record);
    }
    return kept;
}

bool has_helpers_segment(std::span<const std::string> segments) {
    return std::ranges::find(segments, "_helpers") != segments.end();
}

bool has_configurable_resource_base(const ClassRecord& record) {
    return std::ranges::find(record.bases, "ConfigurableResource") != record.bases.end();
}

NativeFindings config_helper_findings(std::span<const std::string> segments, std::string_view stem,
                                      std::string_view code) {
    // The helper must stand directly in `_helpers`; a directory below it is refused. Reading the
    // segment before the last needs at least two segments, and the caller has made sure of three.
    if (segments[segments.size() - 2] != "_helpers") return {new_path_finding(code)};
    if (stem.empty()) return {};
    if (is_private_name(stem) || is_one_of(stem, config_helper_refused)) return {new_path_finding(code)};
    return {};
}

// One public config class bound by the module's one provider.
NativeFindings config_class_findings(const NativeRuleInput& input, std::string_view stem, std::string_view code) {
    const Lines lines = split_lines(input.facts.source());
    const std::vector<ClassRecord> public_classes = filter_public_module_classes(read_classes(input.facts));
    const std::vector<ClassRecord> config_classes = filter_config_classes(public_classes);
    // Just top-level functions are considered, so a decorated method or nested function does not
    // count as a provider.
    const std::vector<FunctionRecord> providers =
        filter_definitions_providers(lines, top_level_functions(read_functions(input.facts)));
    NativeFindings findings;
    // A wrong number of classes or providers gives one finding for the file. The loop below still
    // runs, so findings for single classes can follow it.
    if (public_classes.size() != 1 || config_classes.size() != 1 || providers.size() != 1) {
        findings.push_back(new_path_finding(code));
    }
    // The text is taken when there is exactly one provider; the loop tests the same condition
    // before searching it, so a missing provider is not reported again for each class.
    const std::string provider_text = providers.size() == 1 ? definition_text(lines, providers.front().line) : "";
    for (const ClassRecord& config : config_classes) {
        // The two naming tests form one chain, so a class gets at most one finding for its name or
        // base. In the module `pipeline`, a class must end in `PipelineConfig` and list
        // `ConfigurableResource` among its bases.
        if (config.name.find("BaseConfig") != std::string::npos) {
            findings.push_back(new_coded_finding(code, config.line, config.column));
        } else if (stem == "pipeline" &&
                   (!config.name.ends_with("PipelineConfig") || !has_configurable_resource_base(config))) {
            findings.push_back(new_coded_finding(code, config.line, config.column));
        }
        // The opening bracket asks for a construction, not a mere mention: for class `SalesConfig`
        // the provider must contain `SalesConfig(`. The finding points at the provider, since that
        // is where the call is absent.
        if (providers.size() == 1 && provider_text.find(config.name + "(") == std::string::npos) {
            findings.push_back(new_coded_finding(code, providers.front().line, providers.front().column));
        }
    }
    return findings;
}

}  // namespace

// For `defs/jobs/sales/nightly.py` the role is `jobs` and the rest is `sales`, `nightly.py`. The
// rest is a span over the context's own parts, so the context must outlive the result, and it is
// empty when the path has just two parts.
std::optional<DefinitionRole> definition_role(const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    if (segments.size() < 2 || segments[0] != "defs" || !is_one_of(segments[1], definition_role_directories)) {
        return std::nullopt;
    }
    return DefinitionRole{segments[1], std::span(segments).subspan(2)};
}

bool is_private_support_module(const NativeRuleContext& context) {
    if (context.relative_parts.empty()) return false;
    // Either the file name or a `_helpers` directory at any depth is enough. The unit need not lie
    // in a role tree, so callers that care must test the role themselves.
    return is_one_of(context.relative_parts.back(), definition_support_files) ||
           has_helpers_segment(context.relative_parts);
}

NativeFindings check_definition_role_public_surface(const NativeRuleInput& input, std::string_view code) {
    const std::optional<DefinitionRole> role = definition_role(input.context);
    // Support modules exist to declare types, constants and helpers, so the rule on public
    // declarations does not apply to them.
    if (!role || is_private_support_module(input.context)) return {};
    const RoleNames& names = role_names_of(role->role);
    const Lines lines = split_lines(input.facts.source());
    NativeFindings findings;
    for (const python::StatementDeclaration& statement : python::module_declarations(input.facts).statements) {
        if (is_public_non_definition_declaration(lines, names, statement)) {
            findings.push_back(new_coded_finding(code, statement.line, statement.column));
        }
    }
    return findings;
}

NativeFindings check_definition_role_layout(const NativeRuleInput& input, std::string_view code) {
    const std::optional<DefinitionRole> role = definition_role(input.context);
    if (!role) return {};
    const std::span<const std::string> rest = role->rest;
    // Counted below the role directory and including the file name: `defs/jobs/nightly.py` gives
    // 1, `defs/jobs/sales/nightly.py` gives 2.
    const std::size_t count = rest.size();
    const std::string_view file_name = unit_file_name(input.context);
    if (file_name == "__init__.py") {
        // Package files are accepted for the role and for each domain, and one level deeper just
        // for `_helpers`.
        if (count <= 2 || (count == 3 && rest[1] == "_helpers")) return {};
        return {new_path_finding(code)};
    }
    // Package files have been dealt with above, so the name tests for domain modules do not see
    // `__init__.py`, which would fail there as an unknown private name.
    if (count == 2) return domain_module_findings(input, file_name, code);
    if (count == 3 && rest[1] == "_helpers") {
        const std::string_view stem = file_stem(file_name);
        if (stem.empty()) return {};
        // Modules in `_helpers` are private through their directory, so a leading underscore on
        // the file itself is refused along with the generic names.
        if (is_private_name(stem) || is_one_of(stem, generic_definition_module_names)) return {new_path_finding(code)};
        return {};
    }
    // Other depths end here, for example `defs/jobs/nightly.py`, which has no domain directory.
    return {new_path_finding(code)};
}

NativeFindings check_private_support_imports(const NativeRuleInput& input, std::string_view code) {
    const std::string module = unit_module_name(input.context);
    const std::size_t dot = module.rfind('.');
    // The importer's package is its module name without the last part:
    // `app.defs.jobs.sales.nightly` gives `app.defs.jobs.sales`. A name without a dot gives an
    // empty package, which equals no owner.
    const std::string importer = dot == std::string::npos ? std::string() : module.substr(0, dot);
    NativeFindings findings;
    for (const ImportRecord& record : read_imports(input.facts)) {
        // A plain import has no module parts, so there would be nothing to find an owner from.
        if (!record.is_from) continue;
        if (auto finding = private_support_import_finding(importer, code, record))
            findings.push_back(std::move(*finding));
    }
    return findings;
}

NativeFindings check_operational_resource_layout(const NativeRuleInput& input, std::string_view code) {
    const std::vector<std::string>& segments = input.context.relative_parts;
    if (segments.size() < 2 || segments[0] != "defs" || segments[1] != "resources") return {};
    // Asset configurations have their own rule.
    if (segments.size() >= 3 && segments[2] == "asset_configs") return {};
    return resource_module_findings(input, segments, code);
}

NativeFindings check_definition_provider_casts(const NativeRuleInput& input, std::string_view code) {
    if (!definition_role(input.context)) return {};
    const Lines lines = split_lines(input.facts.source());
    NativeFindings findings;
    for (const CallRecord& call : read_calls(input.facts)) {
        // The callee must be written as plain `cast`. A call without a dotted name compares
        // unequal and is passed over.
        if (call.dotted == "cast" && line_calls_definitions(lines, call)) {
            findings.push_back(new_coded_finding(code, call.line, call.column));
        }
    }
    return findings;
}

NativeFindings check_asset_config_module_shape(const NativeRuleInput& input, std::string_view code) {
    const std::vector<std::string>& segments = input.context.relative_parts;
    // The size test comes first so that the three segments can be read. This branch of the
    // resources tree is the one that check_operational_resource_layout leaves out.
    if (segments.size() < 3 || segments[0] != "defs" || segments[1] != "resources" || segments[2] != "asset_configs") {
        return {};
    }
    const std::string_view file_name = segments.back();
    if (file_name == "__init__.py") return {};
    const std::string_view stem = file_stem(file_name);
    // Helpers are judged before the stem lists because they have a refusal list of their own;
    // `models.py` in `_helpers` goes through that one. After this, `config.py` is refused,
    // `models.py` passes unread, and a name such as `sales.py` must hold a configuration class and
    // its provider.
    if (has_helpers_segment(segments)) return config_helper_findings(segments, stem, code);
    if (is_one_of(stem, config_generic_stems)) return {new_path_finding(code)};
    if (is_one_of(stem, config_support_stems)) return {};
    return config_class_findings(input, stem, code);
}

}  // namespace quorv::python_rules::dagster
