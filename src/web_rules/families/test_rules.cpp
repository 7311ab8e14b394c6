/*
 * Checks one test module and appends a finding for each broken test rule that is selected. A
 * TestRules object lives for a single call: it leaves setup files alone, then looks at placement,
 * skipped tests, titles and parameterized cases. Placement follows the configured layout, either a
 * known tested module beside the test or a source directory that the test path mirrors. The case
 * checks rest on resolve_case_type, which searches the module's own models first and then follows
 * its imports into `_test` directories of the same ownership.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/import_targets.hpp"
#include "web_rules/module_classification.hpp"
#include "web_rules/source_text.hpp"

namespace quorv::web_rules {
namespace {

// The opening parenthesis is part of the marker, so naming `test.skip` without calling it does not
// match.
constexpr std::array<std::string_view, 5> skipped_test_markers{"test.skip(", "test.todo(", "it.skip(", "it.todo(",
                                                               "describe.skip("};

bool is_colocated(const configuration::Configuration& configuration) {
    return configuration.test_layout == configuration::TestLayout::Colocated;
}

// "lib/auth/a.test.ts" gives "lib/auth"; a path without a slash gives an empty view.
std::string_view parent_directory(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// "src" and "lib/auth" give "src/lib/auth"; the root "." adds nothing.
std::string joined_path(std::string_view root, std::string_view below) {
    if (root == ".") return std::string(below);
    if (below.empty()) return std::string(root);
    return fmt::format("{}/{}", root, below);
}

// Compares whole segments, the file name included, so "src/_tests/a.ts" does not hold "_test".
bool has_path_segment(std::string_view path, std::string_view segment) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // On the last segment `slash` is npos and the length is huge; substr cuts it at the end of
        // the path.
        if (path.substr(start, slash - start) == segment) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// The tests root the module lies directly in, when its stem is setup.
bool is_setup_file(const ModuleRuleInput& input) {
    const configuration::Configuration& configuration = input.context.configuration;
    const std::string_view path = input.module.path;
    if (input.stem == "setup") {
        // With the root "tests", "tests/setup.ts" qualifies and "tests/unit/setup.ts" does not,
        // because a slash is left below the root.
        for (const std::string& root : configuration.tests) {
            const auto below = path_below_root(path, root);
            if (below && !below->empty() && below->find('/') == std::string_view::npos) return true;
        }
    }
    // In the colocated layout the directory does not matter; a test file whose subject stem is
    // setup counts wherever it lies.
    return is_colocated(configuration) && web_test_subject_stem(input.module.file_name) == "setup";
}

// Needs the paths in ascending byte order. Those that start with the prefix then form one run
// beginning at the lower bound, so looking at a single element settles the question. An empty
// prefix matches as soon as there is one path.
bool any_path_beneath(std::span<const std::string_view> sorted_paths, std::string_view prefix) {
    const auto found = std::lower_bound(sorted_paths.begin(), sorted_paths.end(), prefix);
    return found != sorted_paths.end() && found->starts_with(prefix);
}

// The test's directory below its tests root, "_test" directories dropped,
// must hold source of a runtime root or tooling root.
bool mirrors_a_source_directory(const ModuleRuleInput& input) {
    const configuration::Configuration& configuration = input.context.configuration;
    std::optional<std::string_view> relative;
    // The first configured root that contains the module wins, so their order matters when roots
    // are nested.
    for (const std::string& root : configuration.tests) {
        relative = path_below_root(input.module.path, root);
        if (relative) break;
    }
    if (!relative) return false;
    std::string_view want = parent_directory(*relative);
    while (want.ends_with("/_test")) want.remove_suffix(6);
    const std::span<const std::string_view> sources = input.non_test_paths;
    // A test lying directly in the tests root has no directory to mirror under a runtime root;
    // only a tooling root can accept it.
    if (!want.empty()) {
        for (const std::string& root : configuration.roots)
            if (any_path_beneath(sources, joined_path(root, want) + "/")) return true;
    }
    // The test path may repeat the tooling root's name or leave it out. With the root "scripts",
    // both "scripts/db" and "db" lead to the prefix "scripts/db/".
    for (const std::string& root : configuration.tooling) {
        std::string_view below = want;
        if (want == root) {
            below = {};
        } else if (want.starts_with(root + "/")) {
            below.remove_prefix(root.size() + 1);
        }
        std::string directory = joined_path(root, below);
        while (directory.ends_with('/')) directory.pop_back();
        // The added slash keeps "scripts" from matching "scripts-old/a.ts". The root "." with
        // nothing below it leaves an empty directory, and the empty prefix then accepts any source
        // path.
        if (any_path_beneath(sources, directory.empty() ? directory : directory + "/")) return true;
    }
    return false;
}

// Keeps references to the input and the findings, so both must outlive the object;
// check_test_rules uses it as a temporary within one call.
class TestRules {
public:
    TestRules(const ModuleRuleInput& input, Findings& findings)
        : input_(input), findings_(findings), configuration_(input.context.configuration) {}

    void run() {
        // Setup files hold no subject of their own to mirror, so they leave before the layout
        // check and skip all the rules that follow.
        if (is_setup_file(input_)) return;
        check_layout();
        if (selected("QWT001")) check_skipped();
        if (selected("QWT302")) check_titles();
        for (const web::WebModuleFacts* facts : input_.facts)
            for (const web::WebTestCaseFact& test_case : facts->test_cases) check_case(test_case);
    }

private:
    bool selected(std::string_view code) const { return is_selected(input_.context, code); }

    void check_layout() {
        if (!selected("QWT002")) return;
        const bool misplaced =
            is_colocated(configuration_) ? !input_.module.tested_module_path : !mirrors_a_source_directory(input_);
        if (misplaced)
            push_file_finding(findings_, "QWT002", input_.module, "test is outside its configured source owner");
    }

    void check_skipped() {
        // Blanking keeps markers inside comments and strings from counting. The offset found here
        // is later read against the original text, so the blanked copy must line up with it byte
        // for byte.
        const std::string blanked = blank_comments_and_strings(input_.module.text);
        std::size_t first = std::string::npos;
        // npos is the largest size_t, so a marker that is not found cannot displace one that is.
        // The module gets one finding, at its earliest marker.
        for (std::string_view marker : skipped_test_markers) first = std::min(first, blanked.find(marker));
        if (first != std::string::npos)
            push_offset_finding(findings_, "QWT001", input_.module, first, "committed test is skipped or pending");
    }

    void check_titles() {
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::WebTestTitleFact& title : facts->test_titles) {
                const std::string_view text = title.title;
                // Plain case-sensitive substrings, accepted in any order; a title needs all three.
                const bool stated = text.find("given") != std::string_view::npos &&
                                    text.find("when") != std::string_view::npos &&
                                    text.find("then") != std::string_view::npos;
                if (!stated)
                    push_located_finding(findings_, "QWT302", input_.module, title.location,
                                         fmt::format("test name '{}' does not express given/when/then", title.title));
            }
        }
    }

    void check_case(const web::WebTestCaseFact& test_case) {
        // Null when the case names no type or the type cannot be resolved; the checks below handle
        // both alike.
        const web::WebModelFact* model =
            resolve_case_type(input_.module, test_case.case_type_name, configuration_, input_.module_index);
        // Dereferences `model` without a test, so each use must stand behind `model &&`, which
        // short-circuits when the type is unresolved.
        const auto has_property = [model](auto matches) {
            return std::any_of(model->property_names.begin(), model->property_names.end(), matches);
        };
        // `due` is worked out before the call, whether or not the code is selected; selection only
        // decides if the finding is pushed.
        const auto report = [&](std::string_view code, bool due, std::string_view message) {
            if (due && selected(code))
                push_located_finding(findings_, code, input_.module, test_case.location, std::string(message));
        };
        // An unresolved type stays silent here and under QWT202, since its fields are unknown.
        // QWT403 reports it instead.
        report("QWT201", model && !has_property([](const std::string& name) { return name == "description"; }),
               "parameterized case type lacks a description field");
        report("QWT202", model && !has_property([](const std::string& name) { return name.starts_with("expected"); }),
               "parameterized case type lacks an expected field");
        report("QWT401", !test_case.has_case_type || !test_case.has_inline_cases,
               "parameterized cases are not an inline typed array");
        report("QWT402", test_case.callback_parameter != "testCase", "parameterized callback does not accept testCase");
        // A resolved type without properties is reported too, even if it is marked readonly.
        report("QWT403", !model || !model->readonly_properties || model->property_names.empty(),
               "parameterized case type is not a local readonly interface");
        report("QWT404", test_case.body_calls_expect && !test_case.body_reads_expected,
               "parameterized assertion does not use a testCase.expected field");
        report("QWT405", test_case.body_branches, "test body contains outcome-dependent control flow");
        report("QWT406", !test_case.title_uses_description, "parameterized title does not use $description");
        report("QWT410", test_case.body_mutates_case, "parameterized test mutates testCase data");
        // Emptiness and element kind are judged for inline arrays alone; cases that are not inline
        // are already due under QWT401.
        report("QWT411", test_case.has_inline_cases && !test_case.cases_nonempty, "parameterized case array is empty");
        report("QWT412", test_case.has_inline_cases && !test_case.cases_all_objects,
               "parameterized cases are not object values");
    }

    const ModuleRuleInput& input_;
    Findings& findings_;
    const configuration::Configuration& configuration_;
};

// Takes the first model of that name in fact order. The pointer leads into the module's facts and
// is valid only as long as they are.
const web::WebModelFact* find_model(const WebModule& module, std::string_view name) {
    for (const web::WebModuleFacts* facts : module_facts(module)) {
        const auto found = std::find_if(facts->models.begin(), facts->models.end(),
                                        [name](const web::WebModelFact& model) { return model.name == name; });
        if (found != facts->models.end()) return &*found;
    }
    return nullptr;
}

}  // namespace

const web::WebModelFact* resolve_case_type(const WebModule& module, const std::optional<std::string>& name,
                                           const configuration::Configuration& configuration,
                                           const ModuleIndex& module_index) {
    if (!name) return nullptr;
    // A type declared in the module itself wins over an import of the same name.
    if (const web::WebModelFact* own = find_model(module, *name)) return own;
    const std::optional<ModuleOwnership> ownership = module_ownership(module, configuration);
    for (const web::WebModuleFacts* facts : module_facts(module)) {
        for (const web::WebImportFact& fact : facts->imports) {
            // Matches the name used in this module, while the lookup in the target uses the
            // exported one. For `import { Case as Row }`, the case type `Row` is found here and
            // `Case` is searched for in the target.
            const auto binding =
                std::find_if(fact.bindings.begin(), fact.bindings.end(),
                             [&](const web::WebImportBinding& entry) { return entry.local_name == *name; });
            if (binding == fact.bindings.end()) continue;
            const WebModule* target = import_target(module, fact.specifier, module_index);
            // A shared case type is accepted only from a path with a `_test` segment and under the
            // same ownership; otherwise the search moves on to the next import.
            if (!target || !has_path_segment(target->path, "_test") ||
                module_ownership(*target, configuration) != ownership)
                continue;
            // Only the target's own models are searched, not its imports, so the search goes one
            // step deep and cannot loop.
            if (const web::WebModelFact* imported = find_model(*target, binding->imported_name)) return imported;
        }
    }
    return nullptr;
}

// Tests sit where their subject lives, run every time, say what they check
// and keep their case tables typed, inline and branch-free.
void check_test_rules(const ModuleRuleInput& input, Findings& findings) { TestRules(input, findings).run(); }

}  // namespace quorv::web_rules
