/*
 * Turns options and detection into an InitPlan by taking the first route that fits: preset,
 * detected web targets, existing codebase, empty repository. A plan carries either target blocks
 * or the top-level keys, and the report relies on that to pick its wording. The preset and
 * empty-repository routes also create directories or files under the root, while the other two
 * only compute. The configuration itself is not written here.
 */
#include "configuration/init_planning.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "configuration/scaffold_files.hpp"
#include "model/analyzer.hpp"

namespace quorv::configuration {

namespace {

using reporting::InitOptions;

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The directory is created before the plan is built, so a failure returns the error and no plan.
support::Result<InitPlan> plan_preset(const std::filesystem::path& root) {
    if (auto made = create_directory_below(root, "src"); !made) return std::unexpected(made.error());
    InitPlan plan;
    plan.targets.push_back(sveltekit_target_block("web", ".", {}));
    return plan;
}

// Keeps the order of detection and copies the blocks, since the detection is read-only and the
// caller moves from the result.
std::vector<TargetBlock> kept_web_targets(const InitOptions& options, const InitDetection& detection) {
    std::vector<TargetBlock> kept;
    for (const TargetBlock& target : detection.web_targets)
        if (!contains(options.exclude_targets, target.name)) kept.push_back(target);
    return kept;
}

// Expects at least one web target, which keeps `targets` filled even when no Python target is
// added.
InitPlan plan_detected_targets(const InitDetection& detection, std::vector<TargetBlock> web_targets) {
    InitPlan plan;
    std::vector<std::string> tests = proposed_test_roots(detection);
    std::vector<std::string> python_roots = runtime_package_directories(detection, tests);
    // Test roots alone do not make a Python target; without runtime packages they are dropped.
    // `tests` may be moved from here because the runtime packages were already worked out from it.
    if (!python_roots.empty())
        plan.targets.push_back(TargetBlock{"python",
                                           ".",
                                           std::move(python_roots),
                                           std::move(tests),
                                           {},
                                           {},
                                           {"QF"},
                                           TestLayout::Mirrored,
                                           model::default_analyzer});
    for (TargetBlock& target : web_targets) plan.targets.push_back(std::move(target));
    return plan;
}

// Options given on the command line replace the detected proposal for their key and are not merged
// with it.
InitPlan plan_existing_codebase(const InitOptions& options, const InitDetection& detection) {
    InitPlan plan;
    plan.tests = options.tests;
    if (plan.tests.empty()) {
        // A root named on the command line is runtime code, even when it is
        // a package named tests.
        for (std::string& test_root : proposed_test_roots(detection))
            if (!contains(options.roots, test_root)) plan.tests.push_back(std::move(test_root));
    }
    // `plan.tests` has to be final by now, since detected packages at or beneath a test root are
    // left out of the roots. With packages "pkg" and "tests" and no options, tests become "tests"
    // and roots "pkg".
    plan.roots = options.roots.empty() ? runtime_package_directories(detection, plan.tests) : options.roots;
    plan.tooling = options.tooling;
    return plan;
}

// Plain range comparisons do not depend on the locale and are well defined for negative `char`
// values, unlike the functions of <cctype>.
bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// "My Cool-App" becomes "my_cool_app"; "--2Fast!" becomes "_2fast_", then "2fast" once stripped,
// and finally "_2fast".
support::Result<std::string> normalize_project_identifier(std::string_view name) {
    std::string identifier;
    // Bytes of a non-ASCII character all map to the same one "_".
    for (char c : name) {
        // A "_" from the input is appended unconditionally, whereas a replacement is added only
        // when the text does not already end in "_". So "a__b" keeps both, and "a - b" gives
        // "a_b".
        if (is_ascii_letter_or_digit(c) || c == '_')
            identifier += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        else if (identifier.empty() || identifier.back() != '_')
            identifier += '_';
    }
    const std::size_t first = identifier.find_first_not_of('_');
    // An empty name and one like "---" both end here. Past this point the identifier has at least
    // one other character, which `front()` below needs.
    if (first == std::string::npos)
        return support::fail(fmt::format("Project name cannot be normalized to a Python identifier: {}.", name));
    identifier = identifier.substr(first, identifier.find_last_not_of('_') - first + 1);
    if (identifier.front() >= '0' && identifier.front() <= '9') identifier.insert(identifier.begin(), '_');
    return identifier;
}

// The name is checked and normalized before the first directory is made, so an unusable name
// leaves the repository untouched.
support::Result<InitPlan> initialize_empty_repository(const std::filesystem::path& root, const InitOptions& options) {
    if (!options.name) return support::fail("Empty repository initialization requires --name NAME.");
    auto identifier = normalize_project_identifier(*options.name);
    if (!identifier) return std::unexpected(identifier.error());
    const std::string package = fmt::format("src/{}", *identifier);
    if (auto made = create_directory_below(root, package); !made) return std::unexpected(made.error());
    if (auto made = create_empty_file_below(root, package + "/__init__.py"); !made)
        return std::unexpected(made.error());
    if (auto made = create_directory_below(root, "tests"); !made) return std::unexpected(made.error());
    if (auto made = create_empty_file_below(root, "tests/.gitkeep"); !made) return std::unexpected(made.error());
    InitPlan plan;
    plan.roots = {package};
    plan.tests = {"tests"};
    // Moved last, after `package` was built from it. Its presence makes the report describe a new
    // scaffold.
    plan.package_identifier = std::move(*identifier);
    return plan;
}

// The order of the tests matters. A preset wins over anything detected, and an absent preset
// compares unequal. If all web targets were excluded, the repository still is not empty, so the
// existing-codebase route is taken and no scaffold is created.
support::Result<InitPlan> plan_init_configuration(const std::filesystem::path& root, const InitOptions& options,
                                                  const InitDetection& detection) {
    if (options.preset == "sveltekit") return plan_preset(root);
    std::vector<TargetBlock> web_targets = kept_web_targets(options, detection);
    if (!web_targets.empty()) return plan_detected_targets(detection, std::move(web_targets));
    if (!detection.empty_repository) return plan_existing_codebase(options, detection);
    return initialize_empty_repository(root, options);
}

}  // namespace quorv::configuration
