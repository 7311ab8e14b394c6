/*
 * Judges a Python unit by its path: the file name, the directories above it and the kind of root
 * it belongs to. run_role_path_rules finds the function for a code in a table, and that function
 * returns its findings, or an empty list when the unit passes. Some rules depend on facts about
 * the repository, which they read through the context. The plan functions queue the matching
 * queries from the same context, so a rule and its planner have to build the same kind, subject
 * and last value, and have to skip under compatible conditions.
 */
#include "python_rules/placement/role_path_rules.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/placement/import_subjects.hpp"
#include "python_rules/placement/role_names.hpp"
#include "python_rules/placement/role_path_checks.hpp"
#include "support/name_sets.hpp"

namespace quorv::python_rules {
namespace {

using support::is_one_of;

using RolePathRule = NativeFindings (*)(const NativeRuleInput& input, std::string_view code);

// Ties a rule code to the function that answers it. The code is a view of a string literal, so it
// needs no owner.
struct RolePathEntry {
    std::string_view code;
    RolePathRule rule;
};

// Wraps one message as a complete answer, for rules that report a unit at most once. Rules that
// can report several findings build their own list.
NativeFindings one_finding(std::string_view code, std::string message) {
    return {new_native_finding(code, 0, 0, message)};
}

// All segments but the file name.
std::span<const std::string> unit_directories(const NativeRuleContext& context) {
    // The span views the context's own strings, so it must not outlive the context. The empty
    // check matters because size() - 1 would wrap around on zero segments.
    std::span<const std::string> segments = context.relative_parts;
    return segments.empty() ? segments : segments.first(segments.size() - 1);
}

// The two unit_directories calls give separate spans over the same storage, so their iterators can
// be compared. Searching a temporary span is fine here because a span's iterators do not depend on
// the span object.
bool has_directory(const NativeRuleContext& context, std::string_view name) {
    return std::ranges::find(unit_directories(context), name) != unit_directories(context).end();
}

bool has_role_directory(const NativeRuleContext& context) {
    return std::ranges::any_of(unit_directories(context),
                               [](const std::string& name) { return is_role_directory_name(name); });
}

// Compares the whole name, so misc_tools.py passes. Units of test roots are exempt.
NativeFindings generic_file_name(const NativeRuleInput& input, std::string_view code) {
    std::string_view file_name = unit_file_name(input.context);
    if (input.context.root_kind == configuration::RootKind::Test || file_name != "misc.py") return {};
    return one_finding(code, fmt::format("{} hides the module's purpose", file_name));
}

// Looks at the file name alone, whatever the root kind, so a helpers.py in a test root is reported
// too.
NativeFindings flat_helpers_module(const NativeRuleInput& input, std::string_view code) {
    if (unit_file_name(input.context) != "helpers.py") return {};
    return one_finding(code, "use an _helpers/ package");
}

NativeFindings flat_classes_module(const NativeRuleInput& input, std::string_view code) {
    if (unit_file_name(input.context) != "classes.py") return {};
    return one_finding(code, "use a classes/ package");
}

// Reported once per package: only at the file that anchors it.
NativeFindings generic_package_names(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    NativeFindings findings;
    if (context.root_kind != configuration::RootKind::Runtime) return findings;
    std::span<const std::string> directories = unit_directories(context);
    // Each generic directory on the path is judged separately, so one unit can yield several
    // findings. For a directory at index 1 the subject is built with a count of 2, which takes in
    // the directory itself.
    for (std::size_t index = 0; index < directories.size(); ++index) {
        if (!is_generic_package_name(directories[index])) continue;
        std::string package = root_relative_subject(context, index + 1);
        // Other units below the same package get a false answer here and stay silent, which keeps
        // the finding from repeating for each file.
        if (!repository_fact_is_true(context, RepositoryQueryKind::PackageAnchor, package, context.unit_path)) continue;
        findings.push_back(
            new_native_finding(code, 0, 0,
                               fmt::format("{}/ does not identify an owner; name the business or technical capability",
                                           directories[index])));
    }
    return findings;
}

// The _helpers directory may sit at any depth above the file, not just directly above it.
NativeFindings helpers_reserved_files(const NativeRuleInput& input, std::string_view code) {
    std::string_view file_name = unit_file_name(input.context);
    if (!has_directory(input.context, "_helpers")) return {};
    if (!is_one_of(file_name, {"types.py", "models.py", "constants.py", "exceptions.py"})) return {};
    return one_finding(code,
                       fmt::format("reserved role filename '{}' cannot be nested beneath {}/", file_name, "_helpers"));
}

// Reports a plain module that lies at least one directory below its domain with no role directory
// on its path. With the domain at index 0, billing/tax.py has two segments and passes, while
// billing/invoices/tax.py has three and is reported unless a role name excuses it.
NativeFindings nested_direct_modules(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!context.domain_index || context.root_kind == configuration::RootKind::Tooling) return {};
    if (context.relative_parts.size() < *context.domain_index + 3) return {};
    if (has_role_directory(context)) return {};
    std::string_view file_name = unit_file_name(context);
    if (is_role_file_name(file_name) || file_name == "__init__.py") return {};
    return one_finding(code, "nested packages must move support code under _helpers/");
}

// Looks below the domain for two directories in a row that are both not role directories. Paths
// through _helpers or main are exempt as a whole.
NativeFindings nested_role_boundaries(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!context.domain_index || context.root_kind == configuration::RootKind::Tooling) return {};
    const std::size_t domain = *context.domain_index;
    // Two directories below the domain plus the file name need domain + 4 segments, so shorter
    // paths cannot hold such a pair.
    if (context.relative_parts.size() < domain + 4) return {};
    if (has_directory(context, "_helpers") || has_directory(context, "main")) return {};
    std::span<const std::string> directories = unit_directories(context);
    for (std::size_t index = domain + 1; index + 1 < directories.size(); ++index) {
        if (!is_role_directory_name(directories[index]) && !is_role_directory_name(directories[index + 1])) {
            return one_finding(code, "nested packages must use explicit role boundaries");
        }
    }
    return {};
}

NativeFindings helpers_orchestration(const NativeRuleInput& input, std::string_view code) {
    if (!has_directory(input.context, "_helpers") || unit_file_name(input.context) != "main.py") return {};
    return one_finding(code, "_helpers/ packages must not contain main.py orchestration");
}

// Returns an owned copy, and leaves a path without the suffix unchanged. It serves both whole unit
// paths and bare file names.
std::string without_py_suffix(std::string_view path) {
    if (path.ends_with(".py")) path.remove_suffix(3);
    return std::string(path);
}

// For a main module at app/main.py the question is whether app/main is a directory. The subject
// must match the one plan_main_entry_collision_queries queues.
NativeFindings main_entry_collision(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!context.main_module_file) return {};
    if (!repository_fact_is_true(context, RepositoryQueryKind::IsDir, without_py_suffix(context.unit_path), ""))
        return {};
    return one_finding(code, "main entry name collides with package");
}

// Checks the second segment of a tooling path, which is either a file directly in the tool package
// or a child directory of it. Files directly in the tooling root have one segment and are not
// judged.
NativeFindings tool_package_layout(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    const std::vector<std::string>& segments = context.relative_parts;
    if (context.root_kind != configuration::RootKind::Tooling || segments.size() < 2) return {};
    // With two segments the second is the file itself, so its name decides and no repository fact
    // is needed.
    if (segments.size() == 2) {
        if (is_one_of(segments[1], {"types.py", "models.py", "constants.py", "exceptions.py", "__init__.py"}))
            return {};
        return one_finding(code, "tool packages may contain only role files and role directories");
    }
    const std::string& child = segments[1];
    if (is_one_of(child, {"main", "rules", "classes", "_helpers"})) return {};
    // The child is not an approved role, but it is reported only at the unit that anchors it, so a
    // package with many files gives one finding.
    if (!repository_fact_is_true(context, RepositoryQueryKind::PackageAnchor, root_relative_subject(context, 2),
                                 context.unit_path)) {
        return {};
    }
    return one_finding(code, fmt::format("tool package child '{}/' is not an approved role", child));
}

NativeFindings rule_code_module_names(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (context.role_name != analysis::ModuleRole::Rules) return {};
    std::string stem = without_py_suffix(unit_file_name(context));
    // Upper-cases ASCII letters by hand, independent of the locale, so that qfr201.py is tested as
    // QFR201. Other characters stay as they are.
    std::ranges::transform(stem, stem.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    if (!is_rule_code(stem)) return {};
    return one_finding(code, "rule module filenames must describe their policy, not repeat a rule code");
}

// Compares each custom rule's static test cases with the configured minimum and reports every rule
// that falls short, so one unit can carry many findings.
NativeFindings custom_rule_test_coverage(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    auto minimum = context.thresholds.find("min_custom_rule_test_cases");
    // A missing or zero minimum turns the rule off. The planner applies the same three conditions,
    // so the answers are read only when they were asked for.
    if (minimum == context.thresholds.end() || minimum->second == 0 || context.custom_rule_sources.empty()) return {};
    // One query with an empty subject covers all custom rules; the loop then picks each rule's
    // share out of the same answers.
    const std::vector<std::string>& answers =
        repository_fact_values(context, RepositoryQueryKind::CustomRuleCoverage, "", "");
    NativeFindings findings;
    for (const std::string& rule : context.custom_rule_sources) {
        CustomRuleCoverage coverage = find_custom_rule_coverage(answers, rule);
        // Reaching the minimum exactly is enough: with a minimum of 3, three cases pass and two
        // are reported.
        if (coverage.static_cases >= minimum->second) continue;
        findings.push_back(
            new_native_finding(code, 0, 0, custom_rule_coverage_message(rule, coverage, minimum->second)));
    }
    return findings;
}

// The codes are distinct, so the order of entries does not affect the lookup. A new rule needs an
// entry here to be reachable, and a planner as well if it reads repository facts.
constexpr auto role_path_rules = std::to_array<RolePathEntry>({
    {"QFR201", generic_file_name},
    {"QFR202", flat_helpers_module},
    {"QFR203", flat_classes_module},
    {"QFR204", generic_package_names},
    {"QFR303", helpers_reserved_files},
    {"QFR304", nested_direct_modules},
    {"QFR305", nested_role_boundaries},
    {"QFR307", root_level_direct_modules},
    {"QFR310", public_facade_imports},
    {"QFR502", helpers_orchestration},
    {"QFR405", main_entry_collision},
    {"QFR705", tool_package_layout},
    {"QFR706", rule_code_module_names},
    {"QFR707", custom_rule_test_coverage},
});

}  // namespace

FamilyAnswer run_role_path_rules(const NativeRuleInput& input, std::string_view code) {
    for (const RolePathEntry& entry : role_path_rules) {
        if (entry.code == code) return entry.rule(input, code);
    }
    // Tells the caller that the code belongs to another set of rules. This differs from an empty
    // list of findings, which means the rule ran and had nothing to report.
    return NotMine{};
}

void plan_public_facade_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                const NativeRuleContext& context) {
    if (context.root_kind != configuration::RootKind::Runtime) return;
    for (const std::vector<std::string>& parts : collect_import_targets(facts, context)) {
        // Keeps imports of exactly two parts that start at the source root. With a source root
        // named app, app.billing is queued, while app and app.billing.api are not.
        if (parts.size() != 2 || parts.front() != context.source_root_name) continue;
        queries.push_back({RepositoryQueryKind::PublicFacade, public_facade_subject(context, parts.back()),
                           context.source_root_name});
    }
}

void plan_generic_package_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                                  const NativeRuleContext& context) {
    if (context.root_kind != configuration::RootKind::Runtime) return;
    const std::vector<std::string>& segments = context.relative_parts;
    // Writing the bound as index + 1 leaves out the file name and also copes with an empty path,
    // where size() - 1 would wrap. It covers the same directories that generic_package_names
    // visits.
    for (std::size_t index = 0; index + 1 < segments.size(); ++index) {
        if (!is_generic_package_name(segments[index])) continue;
        queries.push_back(
            {RepositoryQueryKind::PackageAnchor, root_relative_subject(context, index + 1), context.unit_path});
    }
}

// Queues one query per main module file, with the .py ending cut off and an empty last value, just
// as main_entry_collision reads it.
void plan_main_entry_collision_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                                       const NativeRuleContext& context) {
    if (!context.main_module_file) return;
    std::string_view subject = context.unit_path;
    if (subject.ends_with(".py")) subject.remove_suffix(3);
    queries.push_back({RepositoryQueryKind::IsDir, std::string(subject), ""});
}

void plan_tool_package_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                               const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    // Paths of one or two segments need no query, because tool_package_layout settles them without
    // the repository.
    if (context.root_kind != configuration::RootKind::Tooling || segments.size() < 3) return;
    if (is_one_of(segments[1],
                  {"main", "rules", "classes", "_helpers", "types.py", "models.py", "constants.py", "exceptions.py"})) {
        return;
    }
    queries.push_back({RepositoryQueryKind::PackageAnchor, root_relative_subject(context, 2), context.unit_path});
}

// Asks once for the unit, however many custom rules there are, and not at all when the rule is
// turned off.
void plan_custom_rule_coverage_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                                       const NativeRuleContext& context) {
    auto minimum = context.thresholds.find("min_custom_rule_test_cases");
    if (context.custom_rule_sources.empty() || minimum == context.thresholds.end() || minimum->second == 0) return;
    queries.push_back({RepositoryQueryKind::CustomRuleCoverage, "", ""});
}

}  // namespace quorv::python_rules
